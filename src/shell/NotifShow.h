#pragma once
// The showing side of local notifications: turns an item of the service's
// notification feed into a desktop notification, and a click on one into the
// app-wide "open" notification whose link the app entry opens.
//
// The feed itself (what is asked and when, and the stored position) lives in
// core/NotifierFetch.h; a Presenter, owned by the application entry, reads it
// and shows what it brings.
#include <QString>
#include <functional>
#include <optional>

#include "async/Bus.h"
#include "async/Task.h"
#include "core/Json.h"
#include "core/NotifierFetch.h"
#include "platform/NotificationSink.h"

namespace shell::Notif {

// The service's reverse-domain identifier prefix (a setting, "app.kelvo"
// unless the entry says otherwise); the refresh task and the open
// notification are named after it.
QString defaultPrefix();
QString refreshId(const QString& prefix = defaultPrefix());  // prefix + ".refresh"
// prefix + ".open": posted on the app's async::Bus with {"url": link}
QString openName(const QString& prefix = defaultPrefix());

// The notification for one feed item; nothing for a kind that is not shown.
// Message kinds ("dm", "grp", "chat") are grouped by their link (or by their
// kind when the link is empty), one notification per group; "gift" and
// "notice" items each keep their own, named by their number.
std::optional<platform::LocalNotification> build(const core::Rec& item);

// The link a click hands on: deep-link fragments and http(s) addresses as
// they are; anything naming another scheme (file:, javascript: ...) becomes
// empty, so nothing opens.
QString tapLink(const QString& url);

// Shows item through sink, unless the app is in front (its chats are on
// screen and its window has focus).
void show(const core::Rec& item, platform::NotificationSink& sink, bool inFront);

// Whether the application is the active one (its window has focus).
bool appIsActive();

// The app's showing of the feed: reads it with its own show function and
// routes clicks on sink's notifications to `bus` as openName(). One is
// owned by the application entry (tests make their own); sink and bus must
// outlive it, and its destruction unplugs the clicks. appActive defaults to
// appIsActive.
class Presenter {
 public:
  Presenter(platform::NotificationSink& sink, async::Bus& bus, QString prefix = defaultPrefix(),
            std::function<bool()> appActive = nullptr);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  const QString& prefix() const { return prefix_; }
  QString refreshId() const { return Notif::refreshId(prefix_); }
  QString openName() const { return Notif::openName(prefix_); }
  // Where clicks are posted.
  async::Bus& bus() const { return bus_; }

  // Shows one feed item (as show() above, through this sink); chatVisible:
  // the app's chats are on screen.
  void show(const core::Rec& item, bool chatVisible) const;
  // One read of the feed through `net` that shows its new items here
  // (core::Notifier::fetch with this show function); chatVisible is asked
  // as each item comes (none: the app is hidden).
  async::Task<bool> fetch(core::Net& net, int wait, core::Prefs& prefs, std::function<bool()> chatVisible = nullptr) const;

 private:
  platform::NotificationSink& sink_;
  async::Bus& bus_;
  QString prefix_;
  std::function<bool()> appActive_;
};

}  // namespace shell::Notif
