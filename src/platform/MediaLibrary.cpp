#include "platform/MediaLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace platform {

MediaLibrary::~MediaLibrary() = default;

std::unique_ptr<MediaLibrary> MediaLibrary::load(const QString& path, QString* why) {
  // A QLibrary going out of scope does not unload: what was made from it
  // stays valid for the rest of the run.
  QLibrary lib(path);
  if (!lib.load()) {
    if (why) *why = lib.errorString();
    return nullptr;
  }
  using Get = const MediaApi* (*)();
  auto get = reinterpret_cast<Get>(lib.resolve("kelvo_qtmedia_api"));
  const MediaApi* api = get ? get() : nullptr;
  if (!api || api->version != kMediaApi) {
    if (why) *why = QStringLiteral("%1: not a media library of this build").arg(path);
    return nullptr;
  }
  return std::unique_ptr<MediaLibrary>(new MediaLibrary(api));
}

const MediaLibrary* MediaLibrary::shared(QString* why) {
  static QString failure;
  static const std::unique_ptr<MediaLibrary> lib = [] {
    QString path = qEnvironmentVariable("KELVO_QTMEDIA");
    if (path.isEmpty()) path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libkelvo_qtmedia.so"));
    auto l = load(path, &failure);
    if (!l) qWarning("media devices unavailable: %s", qPrintable(failure));
    return l;
  }();
  if (!lib && why) *why = failure;
  return lib.get();
}

}  // namespace platform
