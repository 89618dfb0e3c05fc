#include "platform/MediaLibrary.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QThreadPool>
#include <utility>
#include <vector>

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

namespace {

bool g_settled = false;

QString libraryPath() {
  QString path = qEnvironmentVariable("KELVO_QTMEDIA");
  if (path.isEmpty()) path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libkelvo_qtmedia.so"));
  return path;
}

// The file of the Qt Multimedia backend the first player will load (the one
// QT_MEDIA_BACKEND names, from Qt's own plugin folder); empty when that is
// not known for sure.
QString backendPath() {
  const QString backend = qEnvironmentVariable("QT_MEDIA_BACKEND");
  static const QRegularExpression plainName(QStringLiteral("^[a-z0-9_]+$"));
  if (!plainName.match(backend).hasMatch() || !qEnvironmentVariableIsEmpty("QT_PLUGIN_PATH")) return {};
  const QString path = QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath))
                           .filePath(QStringLiteral("multimedia/lib%1mediaplugin.so").arg(backend));
  return QFileInfo(path).isFile() ? path : QString();
}

}  // namespace

const MediaLibrary* MediaLibrary::shared(QString* why) {
  static QString failure;
  static const std::unique_ptr<MediaLibrary> lib = [] {
    auto l = load(libraryPath(), &failure);
    if (!l) qWarning("media devices unavailable: %s", qPrintable(failure));
    return l;
  }();
  g_settled = true;
  if (!lib && why) *why = failure;
  return lib.get();
}

bool MediaLibrary::settled() { return g_settled; }

void MediaLibrary::loadBeside(std::function<void()> done) {
  static std::vector<std::function<void()>> waiting;
  static bool started = false;
  auto* app = QCoreApplication::instance();
  if (g_settled || !app) {
    shared();
    if (done) done();
    return;
  }
  waiting.push_back(std::move(done));
  if (started) return;
  started = true;
  // The loader maps and relocates them here; what shared() and Qt's plugin
  // loader then open is already in (the same files, so the same objects,
  // loaded in the same order as without this). Never closed: a loaded
  // library stays for the run, as QLibrary leaves it.
  QThreadPool::globalInstance()->start([app, files = QStringList{libraryPath(), backendPath()}] {
    for (const QString& f : files)
      if (!f.isEmpty()) (void)dlopen(QFile::encodeName(f).constData(), RTLD_LAZY | RTLD_LOCAL);
    QMetaObject::invokeMethod(
        app,
        [] {
          shared();
          for (auto& f : std::exchange(waiting, {}))
            if (f) f();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace platform
