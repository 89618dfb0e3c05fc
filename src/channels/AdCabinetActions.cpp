// What the ad cabinet does, apart from drawing: loading, the campaign
// actions sent once, the top-up.
#include "async/Task.h"
#include "channels/AdCabinetSheet.h"
#include "channels/AdParts.h"
#include "channels/Records.h"
#include "core/Settle.h"
#include "shell/Forms.h"

namespace channels {

namespace {

const QString kAds = QStringLiteral("/api/mod/ads");

}  // namespace

namespace {

// The campaign `id` of a cabinet document, when it is there.
std::optional<Campaign> campaignIn(const core::Rec& d, const QString& id) {
  for (const core::Rec& it : AdCabinet::parse(d).items)
    if (const Campaign c = Campaign::parse(it); c.id == id) return c;
  return std::nullopt;
}

}  // namespace

void AdCabinetSheet::act(Cx c, core::AppVm& vm, QJsonObject body, QString ok) {
  const QString camp = body.value(u"id").toString();
  if (c->acting.contains(camp)) return;
  c.update([&](State& s) { s.acting.insert(camp); });
  const QString act = body.value(u"act").toString();
  // A top-up shows as the budget it adds to the one shown when it was asked for.
  const std::optional<Campaign> was = c->data ? campaignIn(*c->data, camp) : std::nullopt;
  const qint64 amt = body.value(u"amt").toInteger();
  auto t = async::spawn([c, &vm, body, ok, camp, act, was, amt]() -> async::Task<void> {
    // Sent once: a top-up (or a stop) tried again after a lost answer is
    // made once. The cabinet and the balance are read back before the user
    // hears what came of it; the campaign there says whether it is done.
    auto reload = [c, &vm, camp, act, was, amt]() -> async::Task<bool> {
      auto call = vm.call(kAds, std::nullopt, [](const QString&) {});
      std::optional<core::Rec> d = co_await call;
      if (d) c.set(&State::data, d);
      vm.reloadMe();
      const std::optional<Campaign> now = d ? campaignIn(*d, camp) : std::nullopt;
      if (!now) co_return false;
      if (act == u"pause") co_return now->st == u"pause";
      if (act == u"resume") co_return now->st == u"on";
      if (act == u"stop") co_return now->st == u"stop";
      co_return act == u"topup" && was && now->bud == was->bud + amt;
    };
    // Pausing and resuming a campaign are two choices of one thing.
    const QString slot = act == u"pause" || act == u"resume" ? QStringLiteral("ads/run\n") + camp : QString();
    core::Once o;
    if (act == u"topup") {
      // Each top-up adds to the budget: a refusal is never one already made.
      auto call = vm.callOnce(kAds, body, nullptr, reload, slot);
      o = co_await call;
    } else {
      // A refusal of what is already so ("not paused", "already over")
      // after a try whose answer was lost is read back too (core/Settle.h).
      auto call = core::changeOnce(vm, kAds, body, reload, nullptr, slot);
      o = co_await call;
    }
    c.update([&](State& s) { s.acting.remove(camp); });
    if (!o.ok()) co_return;
    if (!ok.isEmpty()) vm.say(ok);
    vm.reloadMe();
    c.update([](State& s) { ++s.tick; });
  });
}

void AdCabinetSheet::topUp(Cx c, core::AppVm& vm, const core::Rec& camp) {
  const TopUp t = readTopUp(c->topAmt);
  c.set(&State::topAmt, QString());
  // A number past the 64-bit range is no slip of the finger worth ignoring:
  // the user learns why nothing was sent.
  if (t.kind == TopUp::TooBig) {
    vm.say(QStringLiteral("Слишком большая сумма"));
    return;
  }
  if (t.kind != TopUp::Amount || t.amt < 10) return;
  act(c, vm, {{"act", "topup"}, {"id", Campaign::parse(camp).id}, {"amt", t.amt}}, QStringLiteral("Бюджет пополнен"));
}

async::Task<void> AdCabinetSheet::load(Cx c, core::AppVm& vm, std::optional<QString> pre) {
  auto call = vm.call(kAds, std::nullopt, [c, &vm](const QString& why) {
    shell::tellLoadFailure(vm, c, &State::failed, c->data.has_value(), why);
  });
  std::optional<core::Rec> r = co_await call;
  if (!r) co_return;
  c.update([&](State& s) {
    s.data = *r;
    s.failed.clear();
    if (pre && !s.autoOpened) {
      s.autoOpened = true;
      s.form = true;
    }
  });
}

void AdCabinetSheet::pause(Cx c, core::AppVm& vm, const QString& id) { act(c, vm, {{"act", "pause"}, {"id", id}}); }

void AdCabinetSheet::resume(Cx c, core::AppVm& vm, const QString& id) { act(c, vm, {{"act", "resume"}, {"id", id}}); }

void AdCabinetSheet::stop(Cx c, core::AppVm& vm, const QString& id) {
  act(c, vm, {{"act", "stop"}, {"id", id}}, QStringLiteral("Остановлено, остаток возвращён"));
}

}  // namespace channels
