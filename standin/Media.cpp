/*
 * Loads ready-made MP4 clips with their JPEG posters from compiled-in Qt resources: the key's hash
 * picks one of two round videos, and the orientation alone picks the attachment.
 */
#include "Media.h"

#include <QFile>
#include <QHash>

// The files live in a static library's resources, which need this once.
static void initResources() { Q_INIT_RESOURCE(media); }

namespace standin::media {

namespace {

QByteArray read(const QString& name) {
  // Registers the resources once, before the first file is opened.
  static const bool ready = (initResources(), true);
  (void)ready;
  QFile f(QStringLiteral(":/standin-media/") + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Clip load(const QString& base) { return Clip{read(base + ".mp4"), read(base + ".jpg")}; }

}  // namespace

Clip circle(const QString& key) {
  return load(qHash(key, 7) % 2 ? QStringLiteral("circle-b") : QStringLiteral("circle-a"));
}

Clip video(const QString&, bool portrait) {
  return load(portrait ? QStringLiteral("video-portrait") : QStringLiteral("video-landscape"));
}

}  // namespace standin::media
