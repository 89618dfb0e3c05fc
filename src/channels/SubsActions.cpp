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
  cx.update([&](State& s) {
    s.loaded = true;
    s.failed.clear();
    s.list = r->arr(u"items");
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
