#pragma once
// Local notifications: what the app hands to the desktop's notification
// service, behind an interface so that tests and machines without one work.
// The real sink speaks the freedesktop notification protocol over D-Bus
// (NotificationDbus.h); MemNotificationSink records for tests; without a
// session bus the system sink drops everything.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

struct LocalNotification {
  QString id;      // a later notification with the same id takes this one's place
  QString thread;  // notifications of one conversation share it
  QString title;
  QString body;
  QString url;     // handed back when the notification is tapped
  bool sound = true;
  friend bool operator==(const LocalNotification&, const LocalNotification&) = default;
};

class NotificationSink {
 public:
  using TapFn = std::function<void(const QString& url)>;
  virtual ~NotificationSink() = default;

  // Shows n at once; failures are dropped.
  virtual void post(const LocalNotification& n) = 0;
  // Asks for permission to notify where the system has such a thing.
  virtual void requestAuth() {}

  // fn runs on the main thread with the url of a tapped notification (empty
  // when it had none).
  void onTap(TapFn fn) { tap_ = std::move(fn); }

 protected:
  void tapped(const QString& url) const {
    if (tap_) tap_(url);
  }

 private:
  TapFn tap_;
};

// Shows nothing: the sink of a machine without a notification service.
class NullNotificationSink final : public NotificationSink {
 public:
  void post(const LocalNotification&) override {}
};

// Records what would be on screen, for tests.
class MemNotificationSink final : public NotificationSink {
 public:
  void post(const LocalNotification& n) override;
  void requestAuth() override { ++authRequests; }

  // Every post, in order.
  std::vector<LocalNotification> posts;
  // What is on screen now: a post with the id of an earlier one removes that
  // one and shows the new one last.
  std::vector<LocalNotification> shown;
  int authRequests = 0;

  // Taps the shown notification with this id; false when there is none.
  bool tap(const QString& id);
};

// The freedesktop notification service on the session bus when there is a
// session bus; otherwise a sink that drops everything.
std::unique_ptr<NotificationSink> systemNotificationSink();

}  // namespace platform
