#include "media/PhotoRead.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cmath>

#include "shell/RemoteImage.h"

namespace media {

namespace {
// The most one decoded picture may take before it is scaled: a 8192 × 8192
// photo in 32 bits. Formats that decode scaled (JPEG) need far less; others
// (PNG) are decoded whole first.
constexpr int kAllocationMb = 256;

// Whether a picture of this stored size may be decoded, judged from its
// header before a row is read. Qt's allocation limit alone does not hold a
// PNG back: asked for a smaller size, it decodes row by row into the small
// picture, so a 30000 × 30000 one of 2.6 MB took 10 s of processor time and
// came out black. JPEG is decoded at down to an eighth of each side when it
// is sent smaller, so a phone's 108 MP photo is fine.
bool decodable(QSize stored, bool scaled, const QByteArray& format) {
  const int k = scaled && format == "jpeg" ? 8 : 1;
  const qint64 w = (qint64(stored.width()) + k - 1) / k, h = (qint64(stored.height()) + k - 1) / k;
  return w * h * 4 <= qint64(kAllocationMb) * 1024 * 1024;
}
}  // namespace

std::optional<QByteArray> readPicked(const QString& path, qint64 cap) {
  const QFileInfo fi(path);
  if (!fi.isFile() || fi.size() <= 0 || fi.size() > cap) return std::nullopt;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  // The file may have grown since it was measured.
  QByteArray data = f.read(cap + 1);
  if (data.isEmpty() || data.size() > cap) return std::nullopt;
  return data;
}

QImage decodePhoto(QIODevice& in, PhotoFit fit) {
  QImageReader reader(&in);
  reader.setAllocationLimit(kAllocationMb);
  reader.setAutoTransform(true);
  // Turning a picture keeps its long and short sides, so the factor taken
  // from the stored size holds after the orientation is applied.
  const QSize stored = reader.size();
  if (stored.isValid() && !stored.isEmpty()) {
    double k = 1;
    if (fit.longSide > 0) k = std::min(k, double(fit.longSide) / std::max(stored.width(), stored.height()));
    if (fit.shortSide > 0) k = std::min(k, double(fit.shortSide) / std::min(stored.width(), stored.height()));
    if (!decodable(stored, k < 1, reader.format())) return {};
    if (k < 1)
      reader.setScaledSize(QSize(std::max(1, int(std::lround(stored.width() * k))),
                                 std::max(1, int(std::lround(stored.height() * k)))));
  }
  QImage img;
  if (!reader.read(&img) || img.isNull() || img.width() <= 0 || img.height() <= 0) return {};
  return img;
}

QImage decodePhoto(const QByteArray& bytes, PhotoFit fit) {
  if (bytes.isEmpty()) return {};
  QBuffer buf;
  buf.setData(bytes);
  if (!buf.open(QIODevice::ReadOnly)) return {};
  return decodePhoto(buf, fit);
}

bool wholePicture(const QByteArray& bytes) { return shell::wholePicture(bytes); }

}  // namespace media
