// What the ad cabinet does, apart from drawing: loading, the campaign
// actions sent once, the top-up.
#include "async/Task.h"
#include "channels/AdCabinetSheet.h"
#include "channels/AdParts.h"
#include "channels/Records.h"
#include "shell/Forms.h"

namespace channels {

namespace {

const QString kAds = QStringLiteral("/api/mod/ads");

}  // namespace

void AdCabinetSheet::act(Cx c, core::AppVm& vm, QJsonObject body, QString ok) {
  const QString camp = body.value(u"id").toString();
  if (c->acting.contains(camp)) return;
  c.update([&](State& s) { s.acting.insert(camp); });
  auto t = async::spawn([c, &vm, body, ok, camp]() -> async::Task<void> {
    // Sent once: a top-up (or a stop) tried again after a lost answer is
    // made once. The cabinet and the balance are reloaded before the user
    // hears that it may have gone through.
    auto reload = [c, &vm]() -> async::Task<bool> {
      auto call = vm.call(kAds, std::nullopt, [](const QString&) {});
      std::optional<core::Rec> d = co_await call;
      if (d) c.set(&State::data, d);
      vm.reloadMe();
      co_return false;
    };
    // Pausing and resuming a campaign are two choices of one thing.
    const QString act = body.value(u"act").toString();
    const QString slot = act == u"pause" || act == u"resume" ? QStringLiteral("ads/run\n") + camp : QString();
    auto call = vm.callOnce(kAds, body, nullptr, reload, slot);
    core::Once o = co_await call;
    c.update([&](State& s) { s.acting.remove(camp); });
    const std::optional<core::Rec> r = o.rec;
    if (!r) co_return;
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
