#pragma once
// A picture as the bytes of a PNG file, for the photo pickers of the tests.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace channels::testing {

inline QByteArray pngBytes(int w, int h, QColor fill) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(fill);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return out;
}

}  // namespace channels::testing
