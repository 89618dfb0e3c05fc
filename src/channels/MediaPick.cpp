/*
 * Lets the user choose media files and reads them into memory for upload. picker returns the
 * installed chooser or the zenity one; the paths it delivers are then meant for prepare, which
 * handles them one by one and keeps going past a file that fails.
 */
#include "channels/MediaPick.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace channels {

namespace {

// The freedesktop file chooser through zenity; nothing when it is missing.
void desktopPick(int max, std::function<void(QStringList)> done) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("zenity"));
  // done is still called, so a caller waiting for the answer isn't left hanging.
  if (tool.isEmpty()) {
    done({});
    return;
  }
  // Lives on the heap because the chooser outlasts this call. The finished handler releases it
  // with deleteLater, since an object shouldn't be deleted inside its own signal.
  auto* proc = new QProcess;
  QObject::connect(proc, &QProcess::finished, proc, [proc, max, done](int, QProcess::ExitStatus) {
    QStringList paths = QString::fromUtf8(proc->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    proc->deleteLater();
    // The chooser isn't told the limit, so the surplus is cut here: with a max of 10, twelve
    // picked files leave the first ten.
    done(paths.mid(0, max));
  });
  proc->start(tool, {QStringLiteral("--file-selection"), QStringLiteral("--multiple"), QStringLiteral("--separator=\n"),
                     QStringLiteral("--title=Фото и видео"),
                     QStringLiteral("--file-filter=Фото и видео | *.jpg *.jpeg *.png *.webp *.heic *.gif *.mp4 *.m4v")});
}

// A static inside the function is built on first use, so it is ready even for calls made during
// start-up.
PickFn& installed() {
  static PickFn fn;
  return fn;
}

}  // namespace

void setPicker(PickFn fn) { installed() = std::move(fn); }

const PickFn& picker() {
  static const PickFn desktop = desktopPick;
  return installed() ? installed() : desktop;
}

QList<core::Outgoing> prepare(const QStringList& paths, const std::function<void(const QString&)>& say) {
  QList<core::Outgoing> out;
  QMimeDatabase db;
  for (const auto& path : paths) {
    const QString mime = db.mimeTypeForFile(path).name();
    if (mime.startsWith(u"video/")) {
      QFile f(path);
      // The type is tested first, so a video of another format is refused without being opened.
      if (mime != u"video/mp4" || !f.open(QIODevice::ReadOnly)) {
        if (say) say(QStringLiteral("Не удалось прочитать видео"));
        continue;
      }
      // The size fields stay zero, as the video isn't decoded.
      out.append(core::Outgoing{f.readAll(), QStringLiteral("video/mp4"), 0, 0, 0});
      continue;
    }
    QImageReader reader(path);
    // Must precede read: it applies the stored orientation, so a 4000 by 3000 photo marked as
    // turned a quarter is saved, and measured, as 3000 by 4000.
    reader.setAutoTransform(true);
    const QImage img = reader.read();
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.setQuality(85);
    // The null test comes first, so a failed read never reaches the writer. JPEG has no alpha
    // channel, hence the conversion to RGB32.
    if (img.isNull() || !writer.write(img.convertToFormat(QImage::Format_RGB32))) {
      if (say) say(QStringLiteral("Не удалось прочитать фото"));
      continue;
    }
    out.append(core::Outgoing{jpeg, QStringLiteral("image/jpeg"), img.width(), img.height(), 0});
  }
  return out;
}

}  // namespace channels
