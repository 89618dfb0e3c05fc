#pragma once
// Picture bytes for tests that serve images.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace testimg {

inline QByteArray pngOf(const QImage& img) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return out;
}

// A w × h PNG of one colour.
inline QByteArray png(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return pngOf(img);
}

}  // namespace testimg
