#include "EnginePage.h"

#include <QColor>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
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

// Peer connections send UDP and TCP to any host a page names, past the
// request interceptor. The page's own world loses their constructors before
// any of its scripts runs. A frame the page makes brings a fresh set: frames
// load nothing (see acceptNavigationRequest), and the empty document every
// new frame starts with is stripped the moment it joins the page, whichever
// way it joins, before the page's next statement can reach it. The engine's
// WebRTC policy (Entry.cpp) is the second wall: no UDP leaves at all.
const char* const kNoPeerConnections = R"JS((function () {
  var RTC = /^(webkit|moz)?RTC/;
  function strip(w) {
    var names = w.Object.getOwnPropertyNames(w);
    for (var i = 0; i < names.length; i++) {
      if (!RTC.test(names[i])) continue;
      try { delete w[names[i]]; } catch (e) {}
      try {
        if (names[i] in w) w.Object.defineProperty(w, names[i], {value: undefined, writable: false, configurable: false});
      } catch (e) {}
    }
  }
  function guard(w) {
    try {
      if (!w || w.__kelvoSealed) return;
      w.Object.defineProperty(w, '__kelvoSealed', {value: true});
    } catch (e) { return; }
    strip(w);
    var busy = false;
    function scrub() {
      if (busy) return;
      busy = true;
      try {
        for (var k = 0; k < w.length; k++) {
          try { guard(w[k]); } catch (e) {}
        }
      } catch (e) {}
      busy = false;
    }
    function after(proto, name) {
      if (!proto) return;
      var d = w.Object.getOwnPropertyDescriptor(proto, name);
      if (!d) return;
      if (typeof d.value === 'function') {
        var f = d.value;
        d.value = function () { try { return f.apply(this, arguments); } finally { scrub(); } };
      } else if (d.set) {
        var set = d.set;
        d.set = function (v) { try { set.call(this, v); } finally { scrub(); } };
      } else {
        return;
      }
      try { w.Object.defineProperty(proto, name, d); } catch (e) {}
    }
    function getter(proto, name) {
      if (!proto) return;
      var d = w.Object.getOwnPropertyDescriptor(proto, name);
      if (!d || !d.get) return;
      var get = d.get;
      d.get = function () { var r = get.call(this); scrub(); return r; };
      try { w.Object.defineProperty(proto, name, d); } catch (e) {}
    }
    var P = {
      Node: ['appendChild', 'insertBefore', 'replaceChild'],
      Element: ['append', 'prepend', 'before', 'after', 'replaceWith', 'insertAdjacentElement', 'insertAdjacentHTML',
                'innerHTML', 'outerHTML', 'setHTML'],
      CharacterData: ['before', 'after', 'replaceWith'],
      DocumentType: ['before', 'after', 'replaceWith'],
      Document: ['append', 'prepend', 'write', 'writeln', 'open', 'close', 'replaceChildren'],
      DocumentFragment: ['append', 'prepend', 'replaceChildren'],
      ShadowRoot: ['innerHTML'],
      Range: ['insertNode', 'surroundContents'],
      HTMLIFrameElement: ['src', 'srcdoc'],
      HTMLElement: ['innerText', 'outerText']
    };
    for (var cls in P) {
      var c = w[cls];
      for (var j = 0; j < P[cls].length; j++) after(c && c.prototype, P[cls][j]);
    }
    after(w.Element && w.Element.prototype, 'replaceChildren');
    getter(w.HTMLIFrameElement && w.HTMLIFrameElement.prototype, 'contentWindow');
    getter(w.HTMLIFrameElement && w.HTMLIFrameElement.prototype, 'contentDocument');
    getter(w.HTMLObjectElement && w.HTMLObjectElement.prototype, 'contentWindow');
    getter(w.HTMLObjectElement && w.HTMLObjectElement.prototype, 'contentDocument');
    // Frames the parser makes join without any of the calls above.
    try {
      new w.MutationObserver(scrub).observe(w.document, {childList: true, subtree: true});
    } catch (e) {}
    scrub();
  }
  guard(window);
})();)JS";

// A frame inside the page loads nothing: the renderer draws in its own
// document, and a frame would be a fresh window of its own.
bool HeldPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  return isMainFrame && allowed(url, origin_);
}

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
  s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
  QWebEngineScript closeRtc;
  closeRtc.setName(QStringLiteral("kelvo-no-rtc"));
  closeRtc.setInjectionPoint(QWebEngineScript::DocumentCreation);
  closeRtc.setWorldId(QWebEngineScript::MainWorld);
  closeRtc.setRunsOnSubFrames(true);
  closeRtc.setSourceCode(QString::fromLatin1(kNoPeerConnections));
  page_->scripts().insert(closeRtc);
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
