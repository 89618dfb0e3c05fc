#include "media/SquareJpeg.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "media/PhotoRead.h"

namespace media {

namespace {
constexpr int kSide = 512;
constexpr int kQuality = 86;
}  // namespace

std::optional<QByteArray> squareJpeg(const QByteArray& bytes) {
  // A portrait photo stored sideways with an orientation mark comes out
  // upright, so its shorter side is measured the way people see it; a large
  // photo is decoded straight at the size it will be cut from.
  const QImage img = decodePhoto(bytes, {.shortSide = 2 * kSide});
  if (img.isNull()) return std::nullopt;
  const int side = std::min(img.width(), img.height());
  const int out = std::min(side, kSide);
  QImage sq(out, out, QImage::Format_RGB32);
  sq.fill(Qt::white);  // transparent areas come out white, not black
  {
    QPainter p(&sq);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect src((img.width() - side) / 2, (img.height() - side) / 2, side, side);
    p.drawImage(QRect(0, 0, out, out), img, src);
  }
  QByteArray jpeg;
  QBuffer buf(&jpeg);
  buf.open(QIODevice::WriteOnly);
  QImageWriter w(&buf, "jpeg");
  w.setQuality(kQuality);
  if (!w.write(sq) || jpeg.isEmpty()) return std::nullopt;
  return jpeg;
}

std::optional<QByteArray> squareJpegFile(const QString& path) {
  const std::optional<QByteArray> data = readPicked(path);
  return data ? squareJpeg(*data) : std::nullopt;
}

}  // namespace media
