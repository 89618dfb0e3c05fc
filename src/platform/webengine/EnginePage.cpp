#include "EnginePage.h"

#include <QColor>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

namespace webengine {

bool allowed(const QUrl& url, const QUrl& origin) {
  const QString scheme = url.scheme();
  if (scheme == u"data" || scheme == u"blob" || url.toString() == u"about:blank") return true;
  return origin.isValid() && scheme == origin.scheme() && url.host() == origin.host() &&
         url.port(scheme == u"https" ? 443 : 80) == origin.port(origin.scheme() == u"https" ? 443 : 80);
}

void Guard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (!allowed(info.requestUrl(), origin_)) info.block(true);
}

bool HeldPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) { return allowed(url, origin_); }

EnginePage::EnginePage(const platform::WebPageOptions& o) : o_(o) {
  // A profile without a storage name is off the record: nothing of the page
  // (cookies, storage, cache) reaches the disk or another page.
  profile_ = std::make_unique<QWebEngineProfile>();
  profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  guard_ = std::make_unique<Guard>(o.origin);
  profile_->setUrlRequestInterceptor(guard_.get());
  page_ = std::make_unique<HeldPage>(profile_.get(), o.origin);
  QWebEngineSettings* s = page_->settings();
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::WebGLEnabled, true);
  s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
  page_->setBackgroundColor(Qt::transparent);
  std::weak_ptr<bool> alive = alive_;
  QObject::connect(page_.get(), &QWebEnginePage::loadFinished, [this, alive](bool ok) {
    if (auto a = alive.lock(); a && *a && loaded) loaded(ok);
  });
}

EnginePage::~EnginePage() {
  *alive_ = false;
  page_.reset();  // before its profile
  profile_.reset();
}

void EnginePage::load(const QString& html, const QUrl& base) { page_->setHtml(html, base); }

void EnginePage::run(const QString& js, std::function<void(const QVariant&)> done) {
  std::weak_ptr<bool> alive = alive_;
  page_->runJavaScript(js, [alive, done = std::move(done)](const QVariant& v) {
    if (auto a = alive.lock(); a && *a && done) done(v);
  });
}

}  // namespace webengine
