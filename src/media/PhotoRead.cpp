#include "media/PhotoRead.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace media {

namespace {
// The most one decoded picture may take before it is scaled: a 8192 × 8192
// photo in 32 bits. Formats that decode scaled (JPEG) need far less; others
// (PNG) are decoded whole first.
constexpr int kAllocationMb = 256;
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

namespace {
bool wholeJpeg(const uchar* d, qsizetype n) {
  qsizetype i = 2;  // past the start mark
  while (i + 1 < n) {
    if (d[i] != 0xFF) {  // stray bytes between segments: decoders pass over them
      ++i;
      continue;
    }
    const uchar m = d[i + 1];
    if (m == 0xFF) {  // fill
      ++i;
      continue;
    }
    if (m == 0xD9) return true;  // the end mark
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {  // marks without a length
      i += 2;
      continue;
    }
    if (i + 3 >= n) return false;
    const int len = (d[i + 2] << 8) | d[i + 3];
    if (len < 2) return false;
    i += 2 + len;
    if (m != 0xDA) continue;
    // A scan's coded data runs to the next mark that is neither a stuffed
    // 0xFF nor a restart mark.
    while (i + 1 < n && !(d[i] == 0xFF && d[i + 1] != 0x00 && !(d[i + 1] >= 0xD0 && d[i + 1] <= 0xD7))) ++i;
  }
  return false;
}
}  // namespace

bool wholePicture(const QByteArray& bytes) {
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype n = bytes.size();
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return wholeJpeg(d, n);
  if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
    // The end chunk: its length (0), its type, its check.
    const qsizetype at = bytes.lastIndexOf("IEND");
    return at >= 12 && at + 8 <= n;
  }
  return true;
}

}  // namespace media
