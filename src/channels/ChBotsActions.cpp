// What the channel's bots card does, apart from drawing: the list, adding a
// bot by its username and removing one, each sent once.
#include "async/Task.h"
#include "channels/ChBots.h"
#include "channels/ChDoc.h"
#include "core/AppVm.h"
#include "core/Settle.h"
#include "core/Trim.h"
#include "shell/Forms.h"

namespace channels {

QString ChBotsSection::path() const { return chBase(Channel::parse(c).id) + QStringLiteral("/bots"); }

async::Task<bool> ChBotsSection::load(Cx cx, bool quiet) const {
  auto& vm = cx.object<core::AppVm>();
  // A list that never came is no channel without bots.
  auto call = vm.call(path(), QJsonObject{{"act", "list"}}, [cx, &vm, quiet](const QString& why) {
    if (!quiet) shell::tellLoadFailure(vm, cx, &State::failed, cx->loaded, why);
  });
  std::optional<core::Rec> r = co_await call;
  if (!r) co_return false;
  cx.update([&](State& s) {
    s.bots.clear();
    for (const auto& b : r->arr(u"bots")) s.bots.push_back(ChBot::parse(b));
    s.loaded = true;
    s.failed.clear();
  });
  co_return true;
}

namespace {

// Whether the list shows the bot typed (as typed: an "@" before it and the
// case of its letters aside, as the service reads it).
bool lists(const QList<ChBot>& bots, const QString& typed) {
  QString h = typed;
  if (h.startsWith(u'@')) h.remove(0, 1);
  for (const ChBot& b : bots)
    if (!h.isEmpty() && b.handle.compare(h, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

// Adding and removing go once (core/Settle.h): after a lost answer, or a
// refusal of what is already so ("already in the channel", "not in the
// channel"), the list is read back and says whether it is done.
async::Task<bool> ChBotsSection::change(Cx cx, QString act, QString bot) const {
  auto& vm = cx.object<core::AppVm>();
  const ChBotsSection self = *this;
  const bool in = act == u"add";
  auto reload = [self, cx, bot, in]() -> async::Task<bool> {
    auto l = self.load(cx, true);
    if (!co_await l) co_return false;
    co_return lists(cx->bots, bot) == in;
  };
  auto call = core::changeOnce(vm, path(), QJsonObject{{"act", act}, {"bot", bot}}, reload);
  const core::Once o = co_await call;
  if (!o.ok()) co_return false;
  // What was typed stays for another try until the bot is in.
  if (in && core::trimSpaceTab(cx->q) == bot) cx.set(&State::q, QString());
  vm.say(in ? QStringLiteral("Бот добавлен в канал") : QStringLiteral("Бот убран из канала"));
  if (o.rec) {
    auto l = self.load(cx);
    co_await l;
  }
  co_return true;
}

void ChBotsSection::add(Cx cx) const {
  const QString bot = core::trimSpaceTab(cx->q);
  if (bot.isEmpty() || cx->busy) return;
  cx.set(&State::busy, true);
  const ChBotsSection self = *this;
  async::spawn([self, cx, bot]() -> async::Task<void> {
    auto t = self.change(cx, QStringLiteral("add"), bot);
    co_await t;
    cx.set(&State::busy, false);
  });
}

void ChBotsSection::del(Cx cx, const QString& handle) const {
  const ChBotsSection self = *this;
  async::spawn([self, cx, handle]() -> async::Task<void> {
    auto t = self.change(cx, QStringLiteral("del"), handle);
    co_await t;
  });
}

}  // namespace channels
