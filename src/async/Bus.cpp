/*
 * Keeps one signal per name, created on first subscription; posting only looks the name up, so a
 * name nobody subscribed to is ignored.
 */
#include "async/Bus.h"

namespace async {

Signal<QVariant>& Bus::topic(const QString& name) {
  auto& slot = topics_[name];
  if (!slot) slot = std::make_unique<Signal<QVariant>>();
  return *slot;
}

Subscription Bus::on(const QString& name, std::function<void(const QVariant&)> fn) {
  return topic(name).connect(std::move(fn));
}

void Bus::post(const QString& name, const QVariant& payload) {
  auto it = topics_.find(name);
  if (it != topics_.end()) it->second->fire(payload);
}

}  // namespace async
