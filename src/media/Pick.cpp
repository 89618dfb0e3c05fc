#include "media/Pick.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cmath>

#include "platform/Picker.h"

namespace media {

namespace Picker {
namespace {
// Photos and videos, several at once.
platform::Picker::Request request(int max) {
  return {.images = true, .videos = true, .max = max, .title = QStringLiteral("Фото и видео")};
}
}  // namespace
void pick(const platform::Services& s, int max, std::function<void(QStringList)> done) {
  // Where no chooser can be shown, nothing is picked and `done` is not called.
  if (s.picker) s.picker->pick(request(max), std::move(done));
}
bool takes(const QString& path) { return platform::Picker::takes(request(1), path); }
}  // namespace Picker

namespace MediaPrep {

namespace {
constexpr qint64 kMaxVideo = 50'331'648;  // 48 × 1024 × 1024: exactly this passes
const QString kTooBig = QStringLiteral("Видео больше 48 МБ — выбери короче");
const QString kNoVideo = QStringLiteral("Не удалось прочитать видео");

QString tempName(const QString& ext) {
  return QDir::temp().filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' + ext);
}

// Removes its files on every way out of the video step; failures ignored.
struct TempFiles {
  QStringList paths;
  ~TempFiles() {
    for (const QString& p : paths) QFile::remove(p);
  }
};

// The source's length and displayed size through ffprobe; zeros for what it
// cannot tell.
VideoInfo probe(const QString& path) {
  VideoInfo info;
  const QString exe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
  if (exe.isEmpty()) return info;
  QProcess p;
  p.start(exe, {"-v", "error", "-print_format", "json", "-show_entries",
                "format=duration:stream=codec_type,width,height:stream_tags=rotate:stream_side_data=rotation", path});
  if (!p.waitForFinished(30'000) || p.exitCode() != 0) return info;
  return parseProbe(p.readAllStandardOutput());
}

// Re-encodes to H.264/AAC MPEG-4 within 1280×720 with the index up front;
// false when ffmpeg is missing or fails.
bool transcode(const QString& in, const QString& out, const VideoInfo& info) {
  const QString exe = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  if (exe.isEmpty()) return false;
  const QSize box = exportSize(info.w, info.h);
  const QString scale = box.isEmpty()
                            ? QStringLiteral("scale=1280:720:force_original_aspect_ratio=decrease:force_divisible_by=2")
                            : QStringLiteral("scale=%1:%2").arg(box.width()).arg(box.height());
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(exe, {"-nostdin", "-y", "-v", "error", "-i", in, "-map", "0:v:0?", "-map", "0:a:0?", "-vf", scale, "-c:v",
                "libx264", "-preset", "veryfast", "-crf", "23", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k",
                "-movflags", "+faststart", "-f", "mp4", out});
  if (!p.waitForStarted(10'000)) return false;
  if (!p.waitForFinished(10 * 60'000)) {
    p.kill();
    p.waitForFinished(2'000);
    return false;
  }
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::optional<QByteArray> readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}
}  // namespace

VideoInfo parseProbe(const QByteArray& json) {
  VideoInfo info;
  const QJsonObject o = QJsonDocument::fromJson(json).object();
  const double secs = o.value(u"format").toObject().value(u"duration").toString().toDouble();
  if (std::isfinite(secs) && secs > 0) info.dur = qint64(std::round(secs));  // halves away from zero
  for (const QJsonValue& sv : o.value(u"streams").toArray()) {
    const QJsonObject st = sv.toObject();
    if (st.value(u"codec_type").toString() != u"video") continue;
    int w = st.value(u"width").toInt(), h = st.value(u"height").toInt();
    int rot = st.value(u"tags").toObject().value(u"rotate").toString().toInt();
    for (const QJsonValue& sd : st.value(u"side_data_list").toArray())
      if (sd.toObject().contains(u"rotation")) rot = sd.toObject().value(u"rotation").toInt();
    if (std::abs(rot) % 180 == 90) std::swap(w, h);
    info.video = true;
    info.w = std::max(w, 0);
    info.h = std::max(h, 0);
    break;  // the first video track only
  }
  return info;
}

QSize exportSize(int w, int h) {
  if (w <= 0 || h <= 0) return {};
  const int lng = std::max(w, h), shrt = std::min(w, h);
  const double s = std::min({1.0, 1280.0 / lng, 720.0 / shrt});
  auto even = [](double v) { return std::max(2, int(std::round(v / 2)) * 2); };
  return {even(w * s), even(h * s)};
}

std::optional<core::Outgoing> video(const QString& picked, const std::function<void(const QString&)>& say) {
  TempFiles temps;
  const QString ext = QFileInfo(picked).suffix().isEmpty() ? QStringLiteral("mov") : QFileInfo(picked).suffix();
  const QString copy = tempName(ext);
  if (!QFile::copy(picked, copy)) {
    QFile::remove(copy);
    say(kNoVideo);
    return std::nullopt;
  }
  const QString out = tempName(QStringLiteral("mp4"));
  temps.paths = {out, copy};  // the export first, then the copy
  const VideoInfo info = probe(copy);
  std::optional<QByteArray> bytes;
  // Only what has a picture is re-encoded: ffmpeg guesses a format for
  // anything (noise reads as ADPCM audio) and would "succeed" on it.
  if (info.video && transcode(copy, out, info)) bytes = readAll(out);
  if (!bytes) {
    // The picked file itself, when it is small enough to go as it is.
    const QFileInfo fi(copy);
    if (fi.exists() && fi.size() > kMaxVideo) {
      say(kTooBig);
      return std::nullopt;
    }
    bytes = readAll(copy);
  }
  if (!bytes || bytes->isEmpty()) {
    say(kNoVideo);
    return std::nullopt;
  }
  if (bytes->size() > kMaxVideo) {
    say(kTooBig);
    return std::nullopt;
  }
  return core::Outgoing{*bytes, QStringLiteral("video/mp4"), info.w, info.h, int(info.dur)};
}

std::optional<core::Outgoing> photo(const QByteArray& bytes) {
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader r(&buf);
  r.setAutoTransform(true);  // the size as shown, after the orientation tag
  const QImage img = r.read();
  if (img.isNull() || img.width() <= 0 || img.height() <= 0) return std::nullopt;
  const double s = std::min(1600.0 / std::max(img.width(), img.height()), 1.0);
  const int w = std::max(int(std::round(img.width() * s)), 1);
  const int h = std::max(int(std::round(img.height() * s)), 1);
  QImage out(w, h, QImage::Format_RGB32);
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
    if (platform::Picker::isVideoPath(path)) {
      if (auto v = video(path, say)) out.append(*v);
      continue;
    }
    QFile f(path);
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
}  // namespace media
