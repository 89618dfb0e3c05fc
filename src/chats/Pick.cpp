/*
 * Passes file picking to one process-wide installed function and turns the chosen paths into
 * uploads. Files are handled one at a time in the order given: a video's bytes go through
 * unchanged, anything else must decode as an image and is re-encoded as JPEG. A file that fails is
 * reported through the callback and skipped, so the rest still go out.
 */
#include "chats/Pick.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cmath>

namespace chats {

namespace Picker {
namespace {
Fn& hook() {
  static Fn f;
  return f;
}
}  // namespace
void install(Fn fn) { hook() = std::move(fn); }
bool installed() { return bool(hook()); }
void pick(int max, std::function<void(QStringList)> done) {
  // Calls a copy, so the running function survives an install() made meanwhile. With nothing
  // installed, `done` is never called.
  if (auto f = hook()) f(max, std::move(done));
}
}  // namespace Picker

namespace MediaPrep {

namespace {
// 48 * 1024 * 1024 bytes; a file of exactly this size still passes.
constexpr qint64 kMaxVideo = 50'331'648;

bool isVideo(const QString& path) {
  static const QStringList kinds{"mp4", "mov", "m4v", "webm", "mkv", "avi", "3gp"};
  return kinds.contains(QFileInfo(path).suffix().toLower());
}
}  // namespace

std::optional<core::Outgoing> photo(const QByteArray& bytes) {
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader r(&buf);
  r.setAutoTransform(true);  // the size as shown, after the orientation tag
  const QImage img = r.read();
  if (img.isNull() || img.width() <= 0 || img.height() <= 0) return std::nullopt;
  // Capped at 1 so small photos are never enlarged: 4000x3000 gives 0.4 and 1600x1200, while
  // 800x600 stays.
  const double s = std::min(1600.0 / std::max(img.width(), img.height()), 1.0);
  // A very thin picture would round to zero: 5000x1 scales to a height of 0.32, kept at 1.
  const int w = std::max(int(std::round(img.width() * s)), 1);
  const int h = std::max(int(std::round(img.height() * s)), 1);
  QImage out(w, h, QImage::Format_RGB32);
  // JPEG has no alpha, so transparent parts come out black.
  out.fill(Qt::black);
  {
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, w, h), img);
  }
  QByteArray jpeg;
  QBuffer ob(&jpeg);
  ob.open(QIODevice::WriteOnly);
  QImageWriter wr(&ob, "jpeg");
  wr.setQuality(86);
  if (!wr.write(out) || jpeg.isEmpty()) return std::nullopt;
  return core::Outgoing{jpeg, QStringLiteral("image/jpeg"), w, h, 0};
}

QList<core::Outgoing> prepare(const QStringList& paths, const std::function<void(const QString&)>& say) {
  QList<core::Outgoing> out;
  for (const QString& path : paths) {
    QFile f(path);
    const bool video = isVideo(path);
    // Checked before reading, so an oversized video is never loaded into memory.
    if (video && f.size() > kMaxVideo) {
      say(QStringLiteral("Видео больше 48 МБ — выбери короче"));
      continue;
    }
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    if (video) {
      if (bytes.isEmpty()) {
        say(QStringLiteral("Не удалось прочитать видео"));
        continue;
      }
      out.append(core::Outgoing{bytes, QStringLiteral("video/mp4"), 0, 0, 0});
      continue;
    }
    auto p = bytes.isEmpty() ? std::nullopt : photo(bytes);
    if (!p) {
      say(QStringLiteral("Не удалось прочитать фото"));
      continue;
    }
    out.append(*p);
  }
  return out;
}

}  // namespace MediaPrep
}  // namespace chats
