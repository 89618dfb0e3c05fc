// What the subscribers sheet does: the list for what is typed, and the
// administrator switch of a subscriber.
#include "async/Clock.h"
#include "async/Task.h"
#include "channels/SubsSheet.h"
#include "core/Pct.h"
#include "core/Trim.h"
#include "shell/Forms.h"

namespace channels {

async::Task<void> SubsSheet::load(Cx cx, core::AppVm& vm, QString base, QString q) {
  if (!q.isEmpty()) {
    const bool waited = co_await async::sleep(kQuietMs);
    if (!waited) co_return;
  }
  if (base.isEmpty()) co_return;
  auto call = vm.call(base + QStringLiteral("/subs?q=") + core::pct(core::trimSpaceTab(q)), std::nullopt,
                      [cx, &vm](const QString& why) { shell::tellLoadFailure(vm, cx, &State::failed, cx->loaded, why); });
  std::optional<core::Rec> r = co_await call;
  if (!r) co_return;
  // A list given as nothing is no channel without subscribers; a row
  // without the subscriber's key would name and change nobody.
  if (r->type(u"items") != QJsonValue::Array) {
    shell::tellLoadFailure(vm, cx, &State::failed, cx->loaded, core::unreadableText());
    co_return;
  }
  QList<core::Rec> list = r->arr(u"items");
  list.removeIf([](const core::Rec& x) { return x.type(u"pub") != QJsonValue::String || x.str(u"pub").isEmpty(); });
  cx.update([&](State& s) {
    s.loaded = true;
    s.failed.clear();
    s.list = std::move(list);
    s.canAdm = r->bool_(u"can_adm");
    s.total = r->int_(u"total");
  });
}

void SubsSheet::setAdmin(Cx cx, core::AppVm& vm, const QString& base, const QString& pub, bool on) {
  const QJsonObject body{{"act", on ? "addadm" : "rmadm"}, {"pub", pub}};
  async::spawn([cx, &vm, base, body]() -> async::Task<void> {
    auto call = vm.call(base + QStringLiteral("/act"), body);
    std::optional<core::Rec> r = co_await call;
    if (r) cx.update([](State& s) { ++s.tick; });
  });
}

}  // namespace channels
