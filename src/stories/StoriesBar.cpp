#include "stories/StoriesBar.h"

#include "async/Clock.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/SvgView.h"
#include "stories/StoryComposer.h"
#include "stories/StoryViewer.h"
#include "ui/Ui.h"

namespace stories {

using namespace ui;
namespace P = core::P;

namespace {
using S = StoriesBar::State;

// The account's own picture; a grey disc until the account is known.
View meAva(const std::optional<core::Me>& me, double size) {
  if (!me) return Circle().fill(P::card2()).frame(size, size);
  return shell::Avatar{me->pub, me->avatar, me->display(), size, false};
}

View name(const QString& text, QColor color) {
  return Text(text).font(Font::system(12)).foreground(color).lineLimit(1);
}
}  // namespace

View StoriesBar::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  c.observe(vm.me);

  // The document now, then 30 seconds after every answer; a new tick starts over at once.
  // In a tab the user has left it does not poll; shown again, it asks at once.
  const bool shown = !c.env().hidden;
  c.task(std::make_pair(c->tick, shown), [c, vm = &vm, shown]() -> async::Task<void> {
    if (!shown) co_return;
    auto t = poll(c, vm);
    co_await t;
  });

  View strip;
  if (!c->off) {
    const QList<core::Rec> groups = c->groups;
    const Split parts = split(groups);
    const auto me = vm.me();

    auto openAt = [c, groups](const QString& key) {
      const int i = indexOfKey(groups, key);
      if (i >= 0) c.set(&S::open, std::optional<shell::StoryOpen>(shell::StoryOpen::make(groups, i)));
      return i >= 0;
    };

    std::vector<View> cells;
    const std::optional<StripCell> own = parts.own ? std::optional<StripCell>(StripCell::of(*parts.own)) : std::nullopt;
    View circle = own ? View(shell::StoryRing{own->unseen, 64, meAva(me, 50)}) : meAva(me, 56).frame(64, 64);
    const QString ownKey = own ? own->key : QString();
    const bool hasOwn = parts.own.has_value();
    View badge = Button(Circle()
                            .fill(P::blue())
                            .frame(22, 22)
                            .overlay(Circle().stroke(P::void_(), 2))
                            .overlay(shell::Ico{QStringLiteral("plus"), 13, Qt::white}),
                        [c] { c.set(&S::add, true); })
                     .id(QStringLiteral("add"));
    cells.push_back(VStack({.spacing = 3},
                           {
                               ZStack(align::bottomTrailing,
                                      {
                                          Button(circle,
                                                 [c, openAt, ownKey, hasOwn] {
                                                   if (!hasOwn || !openAt(ownKey)) c.set(&S::add, true);
                                                 })
                                              .id(QStringLiteral("own")),
                                          badge,
                                      })
                                   .frame(64, 64),
                               name(QStringLiteral("Вы"), P::muted()),
                           })
                        .frame({.width = 66}));
    for (int i = 0; i < parts.others.size(); ++i) {
      const core::Rec g = parts.others[i];
      const StripCell cell = StripCell::of(g);
      const bool unseen = cell.unseen;
      const QString key = cell.key;
      cells.push_back(Button(VStack({.spacing = 3},
                                    {
                                        shell::StoryRing{unseen, 64, shell::StoryAva{g, 52}},
                                        name(cell.name, unseen ? P::text() : P::muted()),
                                    })
                                 .frame({.width = 66}),
                             [openAt, key] { openAt(key); })
                          .id(QStringLiteral("g") + QString::number(i)));
    }
    strip = ScrollView({.axis = Axis::H, .indicators = false},
                       HStack({.spacing = 12, .align = VGuide::Center}, std::move(cells)).padding(Insets{6, 12, 6, 12}))
                // As tall as its row: a sideways scroll view would take all the height offered.
                .fixedSize(false, true);
  }

  return strip
      .fullScreenCover<shell::StoryOpen>(c.bind(&S::open),
                                  [c](const shell::StoryOpen& o) {
                                    return View(StoryViewer{o.groups, o.start, [c] {
                                                              c.update([](S& s) {
                                                                s.open.reset();
                                                                ++s.tick;
                                                              });
                                                            }});
                                  })
      .fullScreenCover(c.bind(&S::add), [c] {
        return View(StoryComposer{std::nullopt, [c] { c.set(&S::add, false); }, [c] {
                                    c.update([](S& s) {
                                      s.add = false;
                                      ++s.tick;
                                    });
                                  }});
      });
}

}  // namespace stories
