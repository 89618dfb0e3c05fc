#include "channels/ChBots.h"

#include "async/Task.h"
#include "channels/ChDoc.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "core/Trim.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

QString ChBotsSection::path() const { return chBase(c.str(u"id")) + QStringLiteral("/bots"); }

async::Task<void> ChBotsSection::load(Cx cx) const {
  auto& vm = cx.object<core::AppVm>();
  auto call = vm.call(path(), QJsonObject{{"act", "list"}});
  std::optional<core::Rec> r = co_await call;
  cx.update([&](State& s) {
    if (r) s.bots = r->arr(u"bots");
    s.loaded = true;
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

View ChBotsSection::body(Cx& cx) const {
  const ChBotsSection self = *this;
  cx.task([self, cx]() -> async::Task<void> {
    if (cx->loaded) co_return;
    co_await self.load(cx);
  });
  const bool boss = c.bool_(u"boss");
  std::vector<View> col{Text(QStringLiteral("Боты канала")).font(Font::system(13)).foreground(P::muted())};
  auto note = [](const QString& t) { return Text(t).font(Font::system(14)).foreground(P::muted()).padding(Vertical, 6); };
  if (!cx->loaded) {
    col.push_back(note(QStringLiteral("Загрузка…")));
  } else if (cx->bots.isEmpty()) {
    col.push_back(note(QStringLiteral("В канале пока нет ботов")));
  } else {
    for (qsizetype i = 0; i < cx->bots.size(); ++i) {
      const core::Rec& b = cx->bots[i];
      const QString handle = b.str(u"handle");
      std::vector<View> row{
          shell::Avatar{b.str(u"pub"), b.str(u"avatar"), b.str(u"name"), 38, false},
          VStack({.spacing = 1, .align = HGuide::Leading},
                 {
                     Text(b.str(u"name")).font(Font::system(15, Weight::Semibold)).foreground(P::text()).lineLimit(1),
                     Text(u'@' + handle).font(Font::system(12)).foreground(P::muted()).lineLimit(1),
                 }),
          Spacer(),
      };
      if (boss)
        row.push_back(Button(Text(QStringLiteral("Убрать"))
                                 .font(Font::system(12, Weight::Semibold))
                                 .foreground(P::red())
                                 .padding(Insets{6, 10, 6, 10})
                                 .background(Capsule().fill(P::card2())),
                             [self, cx, handle] { self.del(cx, handle); }));
      col.push_back(View(HStack({.spacing = 9}, std::move(row))).id(i));
    }
  }
  if (boss) {
    col.push_back(HStack({.spacing = 8},
                         {
                             shell::Field{cx.bind(&State::q), QStringLiteral("@username бота")},
                             View(shell::PrimaryBtn{cx->busy ? QStringLiteral("…") : QStringLiteral("Добавить"), !cx->busy,
                                                    P::blue(), [self, cx] { self.add(cx); }}).defaultAction()
                                 .frame({.width = 110}),
                         }));
    col.push_back(
        Text(QStringLiteral("Бот сможет публиковать посты и проводить розыгрыши.")).font(Font::system(12)).foreground(P::muted()));
  }
  return VStack({.spacing = 10, .align = HGuide::Leading}, std::move(col))
      .padding(14)
      .frame({.maxWidth = inf, .alignment = align::leading})
      .cardBG(16);
}

}  // namespace channels
