// What the address check and the new-channel sheet do, apart from drawing:
// asking whether an address is free, and creating the channel once.
#include "async/Clock.h"
#include "async/Task.h"
#include "channels/CreateChannelSheet.h"
#include "channels/Records.h"
#include "core/AppVm.h"
#include "core/Pct.h"
#include "core/Trim.h"

namespace channels {

namespace {
constexpr qint64 kCheckWaitMs = 350;
const QString kMine = QStringLiteral("/api/mod/ch");
const QString kNew = QStringLiteral("/api/mod/ch/new");
const QString kCheck = QStringLiteral("/api/mod/ch/check");
}  // namespace

async::Task<void> HandleStatus::check(ui::Ctx<State> c, core::AppVm& vm, HandleStatus self) {
  if (self.onOk) self.onOk(false);
  c.set(&State::good, false);
  const QString addr = cleanHandle(self.h);
  if (addr.isEmpty()) {
    c.set(&State::st, QString());
    co_return;
  }
  c.set(&State::st, QStringLiteral("Проверяю…"));
  bool slept = co_await async::sleep(kCheckWaitMs);
  if (!slept) co_return;
  bool gone = co_await async::cancelled{};
  if (gone) co_return;
  QString path = kCheck + QStringLiteral("?h=") + core::pct(addr);
  if (!self.cid.isEmpty()) path += QStringLiteral("&id=") + core::pct(self.cid);
  auto call = vm.call(path, std::nullopt, [c](const QString& text) { c.set(&State::st, text); });
  std::optional<core::Rec> r = co_await call;
  if (!r) co_return;
  const bool good = r->bool_(u"ok");
  c.update([&](State& s) {
    s.good = good;
    s.st = good ? QStringLiteral("Свободно") : QStringLiteral("Занято");
  });
  if (self.onOk) self.onOk(good);
}

void CreateChannelSheet::create(ui::Ctx<State> c, core::AppVm& vm, std::function<void(const QString&)> created) {
  if (c->busy) return;
  const QJsonObject body{{"name", core::trimSpaceTab(c->name)},
                         {"handle", cleanHandle(c->handle)},
                         {"about", core::trimSpaceTab(c->about)}};
  c.set(&State::busy, true);
  auto t = async::spawn([c, &vm, body, created]() -> async::Task<void> {
    // After a lost answer the own channels are asked for: one with this
    // address means the channel was made.
    auto found = std::make_shared<QString>();
    const QString handle = body.value(u"handle").toString().toLower();
    auto reload = [&vm, handle, found]() -> async::Task<bool> {
      auto call = vm.call(kMine, std::nullopt, [](const QString&) {});
      std::optional<core::Rec> r = co_await call;
      if (!r) co_return false;
      for (const auto& item : r->arr(u"items")) {
        const Channel ch = Channel::parse(item);
        if (ch.mine && !handle.isEmpty() && ch.handle.toLower() == handle) {
          *found = ch.id;
          co_return true;
        }
      }
      co_return false;
    };
    // Sent once: pressing again after a lost answer makes no second channel.
    auto call = vm.callOnce(kNew, body, nullptr, reload);
    core::Once o = co_await call;
    c.set(&State::busy, false);
    if (!o.ok()) co_return;
    vm.say(QStringLiteral("Канал создан"));
    if (created) created(o.rec ? o.rec->str(u"id") : *found);
  });
}

}  // namespace channels
