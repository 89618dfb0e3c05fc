/*
 * Maps feed items to desktop notifications and clicks back to links on the bus. Presenter ties the
 * two ways together: fetch hands each new item to show, which builds and posts it, and the tap
 * handler filters the link before posting it under the open name.
 */
#include "shell/NotifShow.h"

#include <QGuiApplication>
#include <QUrl>
#include <QVariantMap>

#include "async/Bus.h"
#include "core/NotifierFetch.h"

namespace shell::Notif {

namespace {
bool messageKind(const QString& k) { return k == u"dm" || k == u"grp" || k == u"chat"; }
}  // namespace

QString defaultPrefix() { return QStringLiteral("app.kelvo"); }
QString refreshId(const QString& prefix) { return prefix + QStringLiteral(".refresh"); }
QString openName(const QString& prefix) { return prefix + QStringLiteral(".open"); }

std::optional<platform::LocalNotification> build(const core::Rec& item) {
  const QString kind = item.str(u"kind");
  const bool message = messageKind(kind);
  if (!message && kind != u"gift" && kind != u"notice") return std::nullopt;
  platform::LocalNotification n;
  n.title = item.str(u"title");
  n.body = item.str(u"text");
  n.url = item.str(u"url");
  n.thread = n.url.isEmpty() ? kind : n.url;
  // A message from "#dm=a" gets "n-#dm=a", so a second one from there has the same id; a gift
  // numbered 42 gets "n-42".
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

void show(const core::Rec& item, platform::NotificationSink& sink, bool inFront) {
  auto n = build(item);
  if (!n || inFront) return;
  sink.post(*n);
}

bool appIsActive() {
  // Without an application object the answer is false, so items are shown.
  return qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

Presenter::Presenter(platform::NotificationSink& sink, async::Bus& bus, QString prefix, std::function<bool()> appActive)
    : sink_(sink), bus_(bus), prefix_(std::move(prefix)), appActive_(appActive ? std::move(appActive) : &appIsActive) {
  // Captures the bus pointer and a copy of the name instead of this; openName() already needs
  // prefix_, which the initialiser list has set.
  sink_.onTap([bus = &bus_, name = openName()](const QString& url) {
    bus->post(name, QVariantMap{{QStringLiteral("url"), tapLink(url)}});
  });
}

Presenter::~Presenter() { sink_.onTap(nullptr); }

// Holds an item back only when the chats are on screen and the app is active; either alone is not
// enough.
void Presenter::show(const core::Rec& item, bool chatVisible) const {
  Notif::show(item, sink_, chatVisible && appActive_());
}

// The show function captures this, so the Presenter must outlive the returned task.
async::Task<bool> Presenter::fetch(core::Net& net, int wait, core::Prefs& prefs, std::function<bool()> chatVisible) const {
  return core::Notifier::fetch(
      net, wait, [this, chatVisible](const core::Rec& item) { show(item, chatVisible && chatVisible()); }, prefs);
}

}  // namespace shell::Notif
