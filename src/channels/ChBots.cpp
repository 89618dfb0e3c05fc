/*
 * Draws the card from the held State: a failure with a retry, a loading note, a note that there
 * are no bots, or the rows. The task started by body() fills that state through load(), and
 * `loaded` and `failed` then choose the branch. For the owner the buttons call add() and del(),
 * whose changes come back through the same state.
 */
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

View ChBotsSection::body(Cx& cx) const {
  // The coroutines and button handlers hold a copy of the section, since they can run after the
  // view value that drew them is gone.
  const ChBotsSection self = *this;
  cx.task([self, cx]() -> async::Task<void> {
    // Once a list is held, a task that starts again must not fetch it a second time.
    if (cx->loaded) co_return;
    co_await self.load(cx);
  });
  const bool boss = Channel::parse(c).boss;
  std::vector<View> col{Text(QStringLiteral("Боты канала")).font(Font::system(13)).foreground(P::muted())};
  auto note = [](const QString& t) { return Text(t).font(Font::system(14)).foreground(P::muted()).padding(Vertical, 6); };
  // A failure takes the card's place only while no list has come. After that the held rows stay,
  // whatever `failed` says.
  if (!cx->loaded && !cx->failed.isEmpty()) {
    col.push_back(shell::loadFailed(cx->failed, [self, cx] {
                    // Clearing the reason first moves the card to the loading note, so the old
                    // failure is not shown while the new try runs.
                    cx.set(&State::failed, QString());
                    auto t = async::spawn([self, cx]() -> async::Task<void> {
                      auto l = self.load(cx);
                      co_await l;
                    });
                  }).padding(Vertical, 6));
  } else if (!cx->loaded) {
    col.push_back(note(QStringLiteral("Загрузка…")));
  } else if (cx->bots.isEmpty()) {
    col.push_back(note(QStringLiteral("В канале пока нет ботов")));
  } else {
    for (qsizetype i = 0; i < cx->bots.size(); ++i) {
      const ChBot& b = cx->bots[i];
      // Copied because load() clears `bots`, which would leave a reference held by the button
      // dangling.
      const QString handle = b.handle;
      std::vector<View> row{
          shell::Avatar{b.pub, b.avatar, b.name, 38, false},
          VStack({.spacing = 1, .align = HGuide::Leading},
                 {
                     Text(b.name).font(Font::system(15, Weight::Semibold)).foreground(P::text()).lineLimit(1),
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
  // The button is drawn with `busy`, which add() sets before its request and clears after it.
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
