#include "media/SquareJpeg.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace media {

namespace {
constexpr int kSide = 512;
constexpr int kQuality = 86;
}  // namespace

std::optional<QByteArray> squareJpeg(const QByteArray& bytes) {
  if (bytes.isEmpty()) return std::nullopt;
  QBuffer in;
  in.setData(bytes);
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&in);
  // A portrait photo stored sideways with an orientation mark comes out
  // upright, so its shorter side is measured the way people see it.
  reader.setAutoTransform(true);
  // A large photo is decoded straight at the size it will be cut from: the
  // shorter side does not change when the picture is turned, so the factor
  // taken from the stored size holds after the orientation is applied.
  const QSize stored = reader.size();
  if (stored.isValid() && std::min(stored.width(), stored.height()) > 2 * kSide) {
    const double k = double(2 * kSide) / std::min(stored.width(), stored.height());
    reader.setScaledSize(QSize(std::max(1, int(std::lround(stored.width() * k))),
                               std::max(1, int(std::lround(stored.height() * k)))));
  }
  QImage img;
  if (!reader.read(&img) || img.isNull() || img.width() <= 0 || img.height() <= 0) return std::nullopt;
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

}  // namespace media
