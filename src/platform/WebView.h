#pragma once
// A web page the app runs: the gift renderer page, for still snapshots and
// for the frames of the live 3D model. Pages are never shown as windows of
// their own: the app's window is one painted surface, and a native view laid
// over it would sit above its sheets, menus and toasts; what a page draws
// comes back through run() and is painted by the view layer. The real one
// is Qt WebEngine, run in a helper process of our own (kelvo-web, beside the
// executable; platform/webengine/) that starts with the first page and ends
// when the last one goes: the engine never loads into the app, whose memory
// it would keep for the rest of the run. Tests use a fake
// (tests/support/FakeWeb.h).
//
// Every page runs in an off-the-record profile of its own: no disk storage,
// no JavaScript bridge, no file access, no windows, and every navigation and
// sub-request held to `origin` (the service's web address), so a page text
// the server supplies can reach nothing else. No token ever goes to it.
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

namespace platform {

struct WebPageOptions {
  QUrl origin;       // the only origin the page may load from
  QSize size{8, 8};  // the page's viewport in points
};

class WebView {
 public:
  virtual ~WebView() = default;
  // Loads an HTML text with `base` as its address; `loaded` follows.
  virtual void load(const QString& html, const QUrl& base) = 0;
  // Runs a script; `done` gets its value (an invalid QVariant for none or an
  // error) on the main thread, and is never called after the view is gone.
  virtual void run(const QString& js, std::function<void(const QVariant&)> done) = 0;
  // After every finished load, with its success.
  std::function<void(bool ok)> loaded;

  // The engine's page, in a helper of its own; null (and `why` says why)
  // when the helper is not there or the engine will not run on this machine.
  // A helper that ends early (or cannot start) fails its pages' loads and
  // leaves their scripts without values.
  static std::unique_ptr<WebView> real(const WebPageOptions& o, QString* why = nullptr);
  static std::function<std::unique_ptr<WebView>(const WebPageOptions&)> realFactory();
};

// realFactory(): its pages share one helper while any of them is open.
using WebViewFactory = std::function<std::unique_ptr<WebView>(const WebPageOptions&)>;

}  // namespace platform
