#include "platform/WebView.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace platform {

std::unique_ptr<WebView> WebView::real(const WebPageOptions& o, QString* why) {
  QString path = qEnvironmentVariable("KELVO_WEBPLUGIN");
  if (path.isEmpty()) path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libkelvo_web.so"));
  // Loading an already loaded library only counts it again; a QLibrary going
  // out of scope does not unload, so views made from it stay valid.
  QLibrary lib(path);
  if (!lib.load()) {
    if (why) *why = lib.errorString();
    return nullptr;
  }
  using Get = const WebApi* (*)();
  auto get = reinterpret_cast<Get>(lib.resolve("kelvo_web_api"));
  const WebApi* a = get ? get() : nullptr;
  if (!a || a->version != kWebApi) {
    if (why) *why = QStringLiteral("%1: not a web plugin of this build").arg(path);
    return nullptr;
  }
  WebView* v = a->make(o);
  if (!v && why) *why = QStringLiteral("the web engine will not run here (as root it needs its sandbox turned off)");
  return std::unique_ptr<WebView>(v);
}

}  // namespace platform
