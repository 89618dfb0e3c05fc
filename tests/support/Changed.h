#pragma once
// Where two pictures of one screen differ.
#include <QImage>
#include <QRect>

namespace testimg {

// The smallest rectangle holding every pixel that differs, in window points
// (pixels over the pictures' device pixel ratio); empty when none does or
// the sizes differ.
inline QRectF changedArea(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return {};
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QRect r;
  for (int j = 0; j < x.height(); ++j) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(j));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(j));
    for (int i = 0; i < x.width(); ++i)
      if (p[i] != q[i]) r |= QRect(i, j, 1, 1);
  }
  const double k = a.devicePixelRatio();
  return QRectF(r.x() / k, r.y() / k, r.width() / k, r.height() / k);
}

}  // namespace testimg
