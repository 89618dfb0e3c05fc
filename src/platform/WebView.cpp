#include "platform/WebView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QOpenGLContext>

// Qt's own (QtGui exports them for Qt WebEngine and Qt Quick): the context
// every GL context of the process shares with.
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace platform {

namespace {

// The web engine shares its GL context with the application's. Qt makes that
// shared context at start-up when the app asks for it, which loads the whole
// GL stack into every run (~110 ms and ~80 MB); it is made here instead, the
// first time a web page is wanted, before the engine's library loads.
void shareGlContexts() {
  if (qt_gl_global_share_context()) return;
  auto* ctx = new QOpenGLContext(qApp);
  ctx->create();
  qt_gl_set_global_share_context(ctx);
}

}  // namespace

std::unique_ptr<WebView> WebView::real(const WebPageOptions& o, QString* why) {
  QString path = qEnvironmentVariable("KELVO_WEBPLUGIN");
  if (path.isEmpty()) path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libkelvo_web.so"));
  // Loading an already loaded library only counts it again; a QLibrary going
  // out of scope does not unload, so views made from it stay valid.
  QLibrary lib(path);
  if (!lib.isLoaded() && QFile::exists(path)) shareGlContexts();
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
