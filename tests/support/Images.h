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

// The most two pictures' channels differ by (256: not the same size).
inline int mostApart(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 256;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  int most = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const quint32*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const quint32*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col)
      for (int shift : {0, 8, 16, 24}) {
        const int d = int((p[col] >> shift) & 255) - int((q[col] >> shift) & 255);
        most = d > most ? d : (-d > most ? -d : most);
      }
  }
  return most;
}

// How many pixels of two pictures differ (-1: not the same size).
inline int differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  int n = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const quint32*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const quint32*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) n += p[col] != q[col];
  }
  return n;
}

}  // namespace testimg
