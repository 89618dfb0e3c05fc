#pragma once
// The showing side of local notifications: turns an item of the service's
// notification feed into a desktop notification, and a click on one into the
// app-wide "open" notification whose link the app entry opens.
//
// The feed itself (what is asked and when, and the stored position) lives in
// core/NotifierFetch.h; install() plugs the showing into it.
#include <QString>
#include <functional>
#include <optional>

#include "core/Json.h"
#include "platform/NotificationSink.h"

namespace shell::Notif {

// The service's reverse-domain identifier prefix (a setting); the refresh
// task and the open notification are named after it.
QString prefix();
void setPrefix(const QString& p);
QString refreshId();  // prefix + ".refresh"
QString openName();   // prefix + ".open": posted on async::Bus with {"url": link}

// The notification for one feed item; nothing for a kind that is not shown.
// Message kinds ("dm", "grp", "chat") are grouped by their link (or by their
// kind when the link is empty), one notification per group; "gift" and
// "notice" items each keep their own, named by their number.
std::optional<platform::LocalNotification> build(const core::Rec& item);

// The link a click hands on: deep-link fragments and http(s) addresses as
// they are; anything naming another scheme (file:, javascript: ...) becomes
// empty, so nothing opens.
QString tapLink(const QString& url);

// Shows item through sink, unless the app is in the foreground (the feed's
// visible flag is on and appActive() says so).
void show(const core::Rec& item, platform::NotificationSink& sink, const std::function<bool()>& appActive);

// Whether the application is the active one (its window has focus).
bool appIsActive();

// Plugs the showing into the feed (core::Notifier::setShow) and routes clicks
// on sink's notifications to the bus as openName(). sink must outlive the
// feed's use of it; appActive defaults to appIsActive. install(nullptr)
// unplugs.
void install(platform::NotificationSink* sink, std::function<bool()> appActive = nullptr);

}  // namespace shell::Notif
