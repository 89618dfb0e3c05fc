#pragma once
// The process-wide bus for internal notifications (a notification was tapped,
// the music changed ...). Delivery is synchronous, on the main thread.
#include <QString>
#include <QVariant>
#include <unordered_map>

#include "async/Signal.h"

namespace async {

class Bus {
 public:
  static Bus& shared();

  [[nodiscard]] Subscription on(const QString& name, std::function<void(const QVariant&)> fn);
  void post(const QString& name, const QVariant& payload = {});

 private:
  std::unordered_map<QString, std::unique_ptr<Signal<QVariant>>> topics_;
  Signal<QVariant>& topic(const QString& name);
};

}  // namespace async
