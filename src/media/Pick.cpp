#include "media/Pick.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QLibrary>
#include <QPointer>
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

#include "media/PhotoRead.h"
#include "media/videofile/VideoProbe.h"
#include "platform/Picker.h"
#include "platform/TempFiles.h"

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

QStringList dropped(const platform::Picker::Request& r, const QStringList& paths,
                    const std::function<void(const QString&)>& say) {
  QStringList out;
  for (const QString& p : paths)
    if (platform::Picker::takes(r, p)) out << p;
  if (out.size() < paths.size() && say) {
    const bool img = r.images && !r.audio, vid = r.videos && !r.audio;
    say(r.audio  ? QStringLiteral("Подойдут только аудиофайлы")
        : img && vid ? QStringLiteral("Подойдут только фото и видео")
        : vid        ? QStringLiteral("Подойдут только видео")
                     : QStringLiteral("Подойдут только фото"));
  }
  return out;
}

QStringList dropped(const QStringList& paths, const std::function<void(const QString&)>& say) {
  return dropped(request(1), paths, say);
}
}  // namespace Picker

namespace MediaPrep {

namespace {
constexpr qint64 kMaxVideo = 50'331'648;  // 48 × 1024 × 1024: exactly this passes
const QString kTooBig = QStringLiteral("Видео больше 48 МБ — выбери короче");
const QString kNoVideo = QStringLiteral("Не удалось прочитать видео");
const QString kNoPhoto = QStringLiteral("Не удалось прочитать фото");
const QString kNotVideo = QStringLiteral("Здесь нужно видео, а не фото");

// Removes its files on every way out of the video step; failures ignored.
struct Scratch {
  QStringList paths;
  ~Scratch() {
    for (const QString& p : paths) platform::TempFiles::remove(p);
  }
};

// The picked file copied into a private file of ours; false when it cannot be.
bool copyInto(const QString& from, const QString& to) {
  QFile in(from), out(to);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QByteArray chunk;
  while (!(chunk = in.read(1 << 20)).isEmpty())
    if (out.write(chunk) != chunk.size()) return false;
  return in.error() == QFileDevice::NoError && out.flush();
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

// Whether a length of `secs` whole seconds is taken where `rules` hold;
// tells `say` why not.
bool fits(qint64 secs, const Rules& rules, const std::function<void(const QString&)>& say) {
  if (rules.minSecs > 0 && secs < rules.minSecs) {
    say(rules.tooShort.isEmpty() ? kNoVideo : rules.tooShort);
    return false;
  }
  if (rules.maxSecs > 0 && secs > rules.maxSecs) {
    say(rules.tooLong.isEmpty() ? kNoVideo : rules.tooLong);
    return false;
  }
  return true;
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

std::function<void(const QString&)> sayOnMain(std::function<void(const QString&)> say) {
  QPointer<QCoreApplication> app(QCoreApplication::instance());
  return [app, say = std::move(say)](const QString& t) {
    if (app) QMetaObject::invokeMethod(app, [say, t] { say(t); }, Qt::QueuedConnection);
  };
}

Rules shortVideo() {
  return Rules{.videoOnly = true,
               .minSecs = 1,
               .maxSecs = 60,
               .tooShort = QStringLiteral("Не удалось определить длину ролика"),
               .tooLong = QStringLiteral("Ролик длиннее минуты")};
}

VideoInfo probeVideo(const QString& path) {
  // Loading an already loaded library only counts it again, so there is
  // nothing to keep between calls; the module is never unloaded.
  QString lib = qEnvironmentVariable("KELVO_VIDEOPROBE");
  if (lib.isEmpty()) lib = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libkelvo_videoprobe.so"));
  QLibrary l(lib);
  using Probe = void (*)(const QString*, videofile::Probe*);
  auto fn = l.load() ? reinterpret_cast<Probe>(l.resolve("kelvo_videoprobe")) : nullptr;
  if (!fn) {
    qWarning("picked videos cannot be read: %s", qPrintable(l.errorString()));
    return {};
  }
  videofile::Probe p;
  fn(&path, &p);
  VideoInfo info;
  if (!p.video) return info;
  info.video = true;
  info.w = p.w;
  info.h = p.h;
  info.dur = qint64(std::round(p.secs));  // halves away from zero
  return info;
}

std::optional<core::Outgoing> video(const QString& picked, const std::function<void(const QString&)>& say,
                                    const Rules& rules) {
  // What is sent must be what it claims: a file that yields no picture is
  // refused before anything is copied, re-encoded or uploaded, and so is a
  // length the destination does not take.
  const VideoInfo info = probeVideo(picked);
  if (!info.video) {
    const bool photo = rules.videoOnly && !QImageReader::imageFormat(picked).isEmpty();
    say(photo ? kNotVideo : kNoVideo);
    return std::nullopt;
  }
  if (!fits(info.dur, rules, say)) return std::nullopt;
  Scratch temps;
  const QString ext = QFileInfo(picked).suffix().isEmpty() ? QStringLiteral("mov") : QFileInfo(picked).suffix();
  const QString copy = platform::TempFiles::create(QStringLiteral("pick_"), ext);
  if (copy.isEmpty()) {
    say(kNoVideo);
    return std::nullopt;
  }
  const QString out = platform::TempFiles::create(QStringLiteral("export_"), QStringLiteral("mp4"));
  temps.paths = {out, copy};  // the export first, then the copy
  if (out.isEmpty() || !copyInto(picked, copy)) {
    say(kNoVideo);
    return std::nullopt;
  }
  std::optional<QByteArray> bytes;
  qint64 secs = info.dur;
  if (transcode(copy, out, info)) {
    bytes = readAll(out);
    // The length is that of what was decoded: a file cut short whose index
    // up front still tells the whole length re-encodes to the part that is
    // there, and is sent with that. An export that shows no picture is no
    // video to send.
    if (bytes && !bytes->isEmpty()) {
      const VideoInfo sent = probeVideo(out);
      if (!sent.video) {
        say(kNoVideo);
        return std::nullopt;
      }
      secs = sent.dur;
      if (!fits(secs, rules, say)) return std::nullopt;
    }
  }
  if (!bytes) {
    // The picked file itself, when it is small enough to go as it is: it
    // plays, as the probe above has shown.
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
  return core::Outgoing{*bytes, QStringLiteral("video/mp4"), info.w, info.h, int(secs)};
}

namespace {
// A decoded photo as the JPEG that is sent: at most 1600 pixels on its long side.
std::optional<core::Outgoing> photoJpeg(const QImage& img) {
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

// A picked photo, decoded from the file as it is read: never more of it
// than the cap, and a large one straight at the size it is sent at.
std::optional<core::Outgoing> photoFile(const QString& path) {
  const QFileInfo fi(path);
  if (!fi.isFile() || fi.size() <= 0 || fi.size() > kMaxPickedPhoto) return std::nullopt;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return photoJpeg(decodePhoto(f, {.longSide = 1600}));
}
}  // namespace

std::optional<core::Outgoing> photo(const QByteArray& bytes) { return photoJpeg(decodePhoto(bytes, {.longSide = 1600})); }

QList<core::Outgoing> prepare(const QStringList& paths, const std::function<void(const QString&)>& say,
                              const Rules& rules) {
  QList<core::Outgoing> out;
  for (const QString& path : paths) {
    if (platform::Picker::isVideoPath(path)) {
      if (auto v = video(path, say, rules)) out.append(*v);
      continue;
    }
    if (rules.videoOnly) {
      say(kNotVideo);
      continue;
    }
    auto p = photoFile(path);
    if (!p) {
      say(kNoPhoto);
      continue;
    }
    out.append(*p);
  }
  return out;
}

}  // namespace MediaPrep
}  // namespace media
