// What the channel's bots card does, apart from drawing: the list, adding a
// bot by its username and removing one.
#include "async/Task.h"
#include "channels/ChBots.h"
#include "channels/ChDoc.h"
#include "core/AppVm.h"
#include "core/Trim.h"
#include "shell/Forms.h"

namespace channels {

QString ChBotsSection::path() const { return chBase(Channel::parse(c).id) + QStringLiteral("/bots"); }

async::Task<void> ChBotsSection::load(Cx cx) const {
  auto& vm = cx.object<core::AppVm>();
  // A list that never came is no channel without bots.
  auto call = vm.call(path(), QJsonObject{{"act", "list"}}, [cx, &vm](const QString& why) {
    shell::tellLoadFailure(vm, cx, &State::failed, cx->loaded, why);
  });
  std::optional<core::Rec> r = co_await call;
  if (!r) co_return;
  cx.update([&](State& s) {
    s.bots.clear();
    for (const auto& b : r->arr(u"bots")) s.bots.push_back(ChBot::parse(b));
    s.loaded = true;
    s.failed.clear();
  });
}

void ChBotsSection::add(Cx cx) const {
  const QString bot = core::trimSpaceTab(cx->q);
  if (bot.isEmpty() || cx->busy) return;
  cx.set(&State::busy, true);
  auto& vm = cx.object<core::AppVm>();
  const ChBotsSection self = *this;
  async::spawn([self, cx, &vm, bot]() -> async::Task<void> {
    auto call = vm.call(self.path(), QJsonObject{{"act", "add"}, {"bot", bot}});
    std::optional<core::Rec> r = co_await call;
    cx.set(&State::busy, false);
    if (!r) co_return;
    cx.set(&State::q, QString());
    vm.say(QStringLiteral("Бот добавлен в канал"));
    co_await self.load(cx);
  });
}

void ChBotsSection::del(Cx cx, const QString& handle) const {
  auto& vm = cx.object<core::AppVm>();
  const ChBotsSection self = *this;
  async::spawn([self, cx, &vm, handle]() -> async::Task<void> {
    auto call = vm.call(self.path(), QJsonObject{{"act", "del"}, {"bot", handle}});
    std::optional<core::Rec> r = co_await call;
    if (!r) co_return;
    vm.say(QStringLiteral("Бот убран из канала"));
    co_await self.load(cx);
  });
}

}  // namespace channels
