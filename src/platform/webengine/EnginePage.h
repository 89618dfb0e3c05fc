#pragma once
// platform::WebView on Qt WebEngine. Each page gets an off-the-record profile
// of its own and is held to one origin (see platform/WebView.h).
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <memory>

#include "platform/WebView.h"

namespace webengine {

// Same scheme, host and port as the page's origin; data: and blob: URLs the
// page makes itself; nothing else.
bool allowed(const QUrl& url, const QUrl& origin);

class Guard final : public QWebEngineUrlRequestInterceptor {
 public:
  explicit Guard(QUrl origin) : origin_(std::move(origin)) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  QUrl origin_;
};

class HeldPage final : public QWebEnginePage {
 public:
  HeldPage(QWebEngineProfile* profile, QUrl origin) : QWebEnginePage(profile), origin_(std::move(origin)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  // The page's console is its own business, not the app's log.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

 private:
  QUrl origin_;
};

class EnginePage final : public platform::WebView {
 public:
  explicit EnginePage(const platform::WebPageOptions& o);
  ~EnginePage() override;
  void load(const QString& html, const QUrl& base) override;
  void run(const QString& js, std::function<void(const QVariant&)> done) override;

 private:
  platform::WebPageOptions o_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<Guard> guard_;
  std::unique_ptr<HeldPage> page_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace webengine
