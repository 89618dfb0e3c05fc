/*
 * Sends a channel change through callOnce and gives it a read-back of the channel's document to
 * judge by. The document read reaches the caller through a shared holder, even when it does not
 * show the change done.
 */
#include "channels/ChChange.h"

#include <memory>

namespace channels {

async::Task<std::optional<core::Rec>> readChannel(core::AppVm& vm, QString base) {
  auto call = vm.call(base + QStringLiteral("?rev=0"), std::nullopt, [](const QString&) {});
  std::optional<core::Rec> d = co_await call;
  // An answer without a "ch" record counts as no document, so the read-back fails instead of
  // judging by it.
  if (d && !d->obj(u"ch")) d.reset();
  co_return d;
}

async::Task<ChChanged> changeChannel(core::AppVm& vm, QString base, QJsonObject body,
                                     std::function<bool(const core::Rec& doc)> through,
                                     std::function<void(const core::Rec& doc)> seen, QString slot) {
  auto doc = std::make_shared<std::optional<core::Rec>>();
  auto reload = [&vm, base, through, seen, doc]() -> async::Task<bool> {
    auto read = readChannel(vm, base);
    *doc = co_await read;
    if (!*doc) co_return false;
    if (seen) seen(**doc);
    co_return through && through(**doc);
  };
  auto call = vm.callOnce(base + QStringLiteral("/act"), body, nullptr, reload, slot);
  const core::Once o = co_await call;
  co_return ChChanged{.answer = o.rec, .doc = *doc, .done = o.through};
}

}  // namespace channels
