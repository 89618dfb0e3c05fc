// What the subscribers sheet does: the list for what is typed, and the
// administrator switch of a subscriber, sent once and settled by the list
// read back.
#include "async/Clock.h"
#include "async/Task.h"
#include "channels/SubsSheet.h"
#include "core/Pct.h"
#include "core/Settle.h"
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
  // A list given as nothing is no channel without subscribers.
  if (!r->isList(u"items")) {
    shell::tellLoadFailure(vm, cx, &State::failed, cx->loaded, core::unreadableText());
    co_return;
  }
  cx.update([&](State& s) { take(s, *r); });
}

void SubsSheet::take(State& s, const core::Rec& r) {
  s.loaded = true;
  s.failed.clear();
  s.list = r.arr(u"items");
  // A row without the subscriber's key would name and change nobody.
  s.list.removeIf([](const core::Rec& x) { return x.type(u"pub") != QJsonValue::String || x.str(u"pub").isEmpty(); });
  s.canAdm = r.bool_(u"can_adm");
  s.total = r.int_(u"total");
}

void SubsSheet::setAdmin(Cx cx, core::AppVm& vm, const QString& base, const QString& pub, bool on) {
  const QJsonObject body{{"act", on ? "addadm" : "rmadm"}, {"pub", pub}};
  async::spawn([cx, &vm, base, pub, on, body]() -> async::Task<void> {
    // The list as the service holds it now, with the search typed; the row
    // of this subscriber says whether the change is done.
    auto reload = [cx, &vm, base, pub, on]() -> async::Task<bool> {
      auto call = vm.call(base + QStringLiteral("/subs?q=") + core::pct(core::trimSpaceTab(cx->q)), std::nullopt,
                          [](const QString&) {});
      std::optional<core::Rec> r = co_await call;
      if (!r || !r->isList(u"items")) co_return false;
      cx.update([&](State& s) { take(s, *r); });
      for (const core::Rec& row : r->arr(u"items"))
        if (row.str(u"pub") == pub) co_return row.bool_(u"adm") == on;
      co_return false;
    };
    // Administrator or not is one thing of the subscriber: the other
    // choice never brings back this one's request id.
    auto call = core::changeOnce(vm, base + QStringLiteral("/act"), body, reload, nullptr,
                                 QStringLiteral("ch/adm\n") + base + u'\n' + pub);
    const core::Once o = co_await call;
    if (o.rec) cx.update([](State& s) { ++s.tick; });
  });
}

}  // namespace channels
