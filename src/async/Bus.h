#pragma once
// A hub for internal notifications (a notification was clicked, the music
// changed ...), by name. Delivery is synchronous, on the main thread. The
// app owns one and hands it down (shell::bus(c) in views); tests make their
// own. There is no process-wide one.
#include <QString>
#include <QVariant>
#include <unordered_map>

#include "async/Signal.h"

namespace async {

class Bus {
 public:
  Bus() = default;
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  [[nodiscard]] Subscription on(const QString& name, std::function<void(const QVariant&)> fn);
  void post(const QString& name, const QVariant& payload = {});

 private:
  std::unordered_map<QString, std::unique_ptr<Signal<QVariant>>> topics_;
  Signal<QVariant>& topic(const QString& name);
};

}  // namespace async
