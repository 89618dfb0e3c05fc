#pragma once
// Local notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on a D-Bus connection.
//
// - A notification with the id of one still on screen replaces it (the
//   service's replaces_id), so a conversation keeps one notification.
// - Clicking a notification (its "default" action) reports its url.
// - Titles and bodies come from the service's server and are shown as
//   received: when the notification service reads markup in bodies, the
//   text is escaped so that it cannot turn into links or images.
// - Every call is asynchronous; a missing or failing service drops posts.
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/NotificationSink.h"

class QDBusPendingCallWatcher;

namespace platform {

class DbusNotificationSink final : public QObject, public NotificationSink {
  Q_OBJECT
 public:
  explicit DbusNotificationSink(QDBusConnection bus, QString appName = QStringLiteral("Kelvo"),
                                QObject* parent = nullptr);
  ~DbusNotificationSink() override;

  void post(const LocalNotification& n) override;

  // The capabilities the service reported (empty until it answered).
  const QStringList& capabilities() const { return capList_; }
  // Whether the service has answered (or failed to answer) the question of
  // its capabilities.
  bool ready() const { return caps_ != Caps::Asking; }

  static constexpr const char* kService = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";
  static constexpr const char* kInterface = "org.freedesktop.Notifications";

 private Q_SLOTS:
  void onAction(uint id, const QString& key);
  void onClosed(uint id, uint reason);

 private:
  enum class Caps { Asking, Known, Failed };
  void askCaps();
  void sendOrQueue(const LocalNotification& n);
  void send(const LocalNotification& n);

  QDBusConnection bus_;
  QString app_;
  Caps caps_ = Caps::Asking;
  QStringList capList_;
  bool markup_ = false;
  std::vector<LocalNotification> early_;        // posted before the capabilities came
  QHash<QString, uint> serverId_;               // our id -> the service's id
  QHash<uint, QString> ourId_;                  // the service's id -> our id
  QHash<uint, QString> url_;                    // the service's id -> url
  QHash<QString, bool> inFlight_;               // ids whose Notify has not answered yet
  QHash<QString, LocalNotification> queued_;    // the newest post of an id in flight
};

// Escapes the characters that the notification body markup reads.
QString escapeNotificationMarkup(const QString& text);

}  // namespace platform
