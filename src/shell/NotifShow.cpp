#include "shell/NotifShow.h"

#include <QGuiApplication>
#include <QUrl>
#include <QVariantMap>

#include "async/Bus.h"
#include "core/NotifierFetch.h"

namespace shell::Notif {

namespace {
QString& prefixRef() {
  static QString p = QStringLiteral("app.kelvo");
  return p;
}

bool messageKind(const QString& k) { return k == u"dm" || k == u"grp" || k == u"chat"; }
}  // namespace

QString prefix() { return prefixRef(); }
void setPrefix(const QString& p) { prefixRef() = p; }
QString refreshId() { return prefix() + QStringLiteral(".refresh"); }
QString openName() { return prefix() + QStringLiteral(".open"); }

std::optional<platform::LocalNotification> build(const core::Rec& item) {
  const QString kind = item.str(u"kind");
  const bool message = messageKind(kind);
  if (!message && kind != u"gift" && kind != u"notice") return std::nullopt;
  platform::LocalNotification n;
  n.title = item.str(u"title");
  n.body = item.str(u"text");
  n.url = item.str(u"url");
  n.thread = n.url.isEmpty() ? kind : n.url;
  n.id = QStringLiteral("n-") + (message ? n.thread : QString::number(item.i64(u"id")));
  n.sound = true;
  return n;
}

QString tapLink(const QString& url) {
  // Deep links ("#dm=…", "dm=…", "general", "@handle") carry no scheme; a
  // link with one is opened only when it is a web address.
  const QUrl u(url);
  const QString scheme = u.scheme();
  if (scheme.isEmpty()) return url;
  const QString s = scheme.toLower();
  if ((s == u"http" || s == u"https") && u.isValid()) return url;
  return {};
}

void show(const core::Rec& item, platform::NotificationSink& sink, const std::function<bool()>& appActive) {
  auto n = build(item);
  if (!n) return;
  if (core::Notifier::chatVisible() && (!appActive || appActive())) return;
  sink.post(*n);
}

bool appIsActive() {
  return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void install(platform::NotificationSink* sink, std::function<bool()> appActive) {
  if (!sink) {
    core::Notifier::setShow(nullptr);
    return;
  }
  if (!appActive) appActive = &appIsActive;
  core::Notifier::setShow([sink, appActive](const core::Rec& item) { show(item, *sink, appActive); });
  sink->onTap([](const QString& url) {
    async::Bus::shared().post(openName(), QVariantMap{{QStringLiteral("url"), tapLink(url)}});
  });
}

}  // namespace shell::Notif
