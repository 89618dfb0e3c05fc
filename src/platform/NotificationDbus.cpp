/*
 * Turns posts into Notify calls and keeps the tables that link our ids to the service's numbers. A
 * post goes from post() through sendOrQueue() to send(); it is held first until the capabilities
 * query ends, then while an earlier Notify for the same id is unanswered. Replies and the
 * service's signals arrive later and update the same tables, which is how a click finds its url.
 */
#include "platform/NotificationDbus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace platform {

// A single pass over the input, so the ampersands it writes are not escaped again: "a<b" becomes
// "a&lt;b".
QString escapeNotificationMarkup(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar ch : text) {
    switch (ch.unicode()) {
      case '&': out += QStringLiteral("&amp;"); break;
      case '<': out += QStringLiteral("&lt;"); break;
      case '>': out += QStringLiteral("&gt;"); break;
      default: out += ch;
    }
  }
  return out;
}

DbusNotificationSink::DbusNotificationSink(QDBusConnection bus, QString appName, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), app_(std::move(appName)) {
  bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
               QStringLiteral("ActionInvoked"), this, SLOT(onAction(uint, QString)));
  bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
               QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));

  askCaps();
}

void DbusNotificationSink::askCaps() {
  caps_ = Caps::Asking;
  auto msg = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                            QString::fromLatin1(kInterface), QStringLiteral("GetCapabilities"));
  auto* w = new QDBusPendingCallWatcher(bus_.asyncCall(msg, 5000), this);
  connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<QStringList> r = *w;
    w->deleteLater();
    // Without an answer (no service yet) the next post asks again.
    caps_ = r.isError() ? Caps::Failed : Caps::Known;
    capList_ = r.isError() ? QStringList() : r.value();
    // Not knowing, escape: a plain-text service then shows an entity, but a
    // markup one never reads the server's text as markup.
    markup_ = r.isError() || capList_.contains(QStringLiteral("body-markup"));
    // After a failed query these are still sent, with escaped bodies, rather than held for the
    // next one.
    auto early = std::move(early_);
    early_.clear();
    for (const auto& n : early) sendOrQueue(n);
  });
}

DbusNotificationSink::~DbusNotificationSink() = default;

void DbusNotificationSink::post(const LocalNotification& n) {
  if (caps_ != Caps::Known) {
    // Whether bodies are read as markup decides how they are written.
    std::erase_if(early_, [&](const LocalNotification& e) { return e.id == n.id; });
    // The newest post of an id goes to the back: posts A, B, A leave B and the later A.
    early_.push_back(n);
    // Only a failed query is repeated; while one is running, its reply will send early_.
    if (caps_ == Caps::Failed) askCaps();
    return;
  }
  sendOrQueue(n);
}

void DbusNotificationSink::sendOrQueue(const LocalNotification& n) {
  if (inFlight_.value(n.id)) {
    // The service has not told us the number of the one to replace yet.
    queued_.insert(n.id, n);
    return;
  }
  send(n);
}

void DbusNotificationSink::send(const LocalNotification& n) {
  // 0 asks the service for a new notification instead of a replacement.
  const uint replaces = serverId_.value(n.id, 0);
  QVariantMap hints;
  if (n.sound)
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
  else
    hints.insert(QStringLiteral("suppress-sound"), true);
  const QString body = markup_ ? escapeNotificationMarkup(n.body) : n.body;
  // Clicking the notification invokes its "default" action.
  const QStringList actions{QStringLiteral("default"), QStringLiteral("Открыть")};

  auto msg = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                            QString::fromLatin1(kInterface), QStringLiteral("Notify"));
  // The final -1 leaves the expiry time to the service.
  msg << app_ << replaces << QString() << n.title << body << actions << hints << int(-1);
  inFlight_.insert(n.id, true);
  // A click on the one being replaced already belongs to the new one.
  if (replaces != 0) url_.insert(replaces, n.url);
  auto* w = new QDBusPendingCallWatcher(bus_.asyncCall(msg, 5000), this);
  const QString id = n.id;
  const QString url = n.url;
  connect(w, &QDBusPendingCallWatcher::finished, this, [this, id, url](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<uint> r = *w;
    w->deleteLater();
    inFlight_.remove(id);
    if (!r.isError()) {
      const uint sid = r.value();
      const uint old = serverId_.value(id, 0);
      // The service may answer with another number, say 7 where 5 was to be replaced. The entries
      // of 5 are dropped, so a late click on it is ignored.
      if (old != 0 && old != sid) {
        ourId_.remove(old);
        url_.remove(old);
      }
      serverId_.insert(id, sid);
      ourId_.insert(sid, id);
      url_.insert(sid, url);
    }
    // Runs after an error too, so a queued post is not stuck. inFlight_ must be cleared before
    // this, since send() sets it again for the same id.
    if (queued_.contains(id)) send(queued_.take(id));
  });
}

void DbusNotificationSink::onAction(uint sid, const QString& key) {
  if (key != u"default" || !ourId_.contains(sid)) return;
  tapped(url_.value(sid));
}

void DbusNotificationSink::onClosed(uint sid, uint) {
  // An unknown number gives an empty id and leaves serverId_ alone. For a known one, dropping its
  // entry makes the next post of that id a new notification.
  const QString id = ourId_.take(sid);
  url_.remove(sid);
  if (!id.isEmpty() && serverId_.value(id) == sid) serverId_.remove(id);
}

}  // namespace platform
