/*
 * Provides an in-memory sink that records posts and simulates clicks, and picks the D-Bus sink or
 * a null one by whether the session bus is connected.
 */
#include "platform/NotificationSink.h"

#include <QDBusConnection>
#include <algorithm>

#include "platform/NotificationDbus.h"

namespace platform {

void MemNotificationSink::post(const LocalNotification& n) {
  posts.push_back(n);
  std::erase_if(shown, [&](const LocalNotification& s) { return s.id == n.id; });
  shown.push_back(n);
}

bool MemNotificationSink::tap(const QString& id) {
  auto it = std::find_if(shown.begin(), shown.end(), [&](const LocalNotification& s) { return s.id == id; });
  if (it == shown.end()) return false;
  // Copied first, because erase() destroys the element that holds it.
  const QString url = it->url;
  shown.erase(it);
  tapped(url);
  return true;
}

std::unique_ptr<NotificationSink> systemNotificationSink() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::make_unique<NullNotificationSink>();
  return std::make_unique<DbusNotificationSink>(bus);
}

}  // namespace platform
