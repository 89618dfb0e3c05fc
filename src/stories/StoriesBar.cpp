/*
 * Builds the strip of story circles from the latest Strip snapshot in the state. The poll task
 * replaces that snapshot, and body draws whatever is there, so before the first answer only the
 * own circle shows. A click on a circle puts the groups and a start index into open, which brings
 * up the viewer; add brings up the composer. Closing the viewer or publishing raises tick, which
 * restarts the poll and fetches the document again.
 */
#include "stories/StoriesBar.h"

#include "async/Clock.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/SvgView.h"
#include "stories/StoryComposer.h"
#include "stories/StoryViewer.h"
#include "ui/LazyRow.h"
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
  // The pair is the task's key: going from (0, true) to (1, true) restarts the loop after a story
  // was viewed, and (1, false) replaces it with a task that ends at once.
  c.task(std::make_pair(c->tick, shown), [c, vm = &vm, shown]() -> async::Task<void> {
    if (!shown) co_return;
    auto t = poll(c, vm);
    co_await t;
  });

  // Stays empty while the service has the strip off. The task above runs all the same, so a later
  // answer without the flag brings the circles back.
  View strip;
  if (!c->strip->off) {
    const std::shared_ptr<const Strip> doc = c->strip;
    const auto me = vm.me();

    // Looks the key up in groups, the whole list including the own group, because the viewer's
    // start index counts in that list and not in others. The closure holds the snapshot it was
    // built from, so a poll that replaces c->strip cannot shift the index between drawing and
    // click. The result tells whether the group was found.
    auto openAt = [c, doc](const QString& key) {
      const int i = indexOfKey(doc->groups, key);
      if (i >= 0) c.set(&S::open, std::optional<shell::StoryOpen>(shell::StoryOpen::make(doc->groups, i)));
      return i >= 0;
    };

    // The own circle with its add badge.
    auto ownCell = [c, doc, me, openAt] {
      const std::optional<StripCell>& own = doc->own;
      // With or without a ring the circle takes a 64 point square, so the row does not move when
      // the first own story appears: the picture is 50 inside the ring and 56 alone.
      View circle = own ? View(shell::StoryRing{own->unseen, 64, meAva(me, 50)}) : meAva(me, 56).frame(64, 64);
      const QString ownKey = own ? own->key : QString();
      const bool hasOwn = own.has_value();
      // A button of its own over the circle, so a story can be added even when a click on the
      // circle would open the viewer.
      View badge = Button(Circle()
                              .fill(P::blue())
                              .frame(22, 22)
                              .overlay(Circle().stroke(P::void_(), 2))
                              .overlay(shell::Ico{QStringLiteral("plus"), 13, Qt::white}),
                          [c] { c.set(&S::add, true); })
                       .id(QStringLiteral("add"));
      return VStack({.spacing = 3},
                    {
                        ZStack(align::bottomTrailing,
                               {
                                   Button(circle,
                                          [c, openAt, ownKey, hasOwn] {
                                            // Without own stories, or when their key is not found
                                            // in the groups, the click opens the composer instead
                                            // of doing nothing.
                                            if (!hasOwn || !openAt(ownKey)) c.set(&S::add, true);
                                          })
                                       .id(QStringLiteral("own")),
                                   badge,
                               })
                            .frame(64, 64),
                        name(QStringLiteral("Вы"), P::muted()),
                    })
          .frame({.width = 66});
    };
    // Another group's circle. Only those that scroll into view are built,
    // and only they ask for their pictures: a document of thousands of
    // groups would otherwise build (and ask for) every one.
    auto cell = [doc, openAt](int i) {
      // The index serves both cells and others, which Strip::of fills one for one. The key is
      // copied below since the click comes long after this call.
      const StripCell& cell = doc->cells[std::size_t(i)];
      const bool unseen = cell.unseen;
      const QString key = cell.key;
      return Button(VStack({.spacing = 3},
                           {
                               shell::StoryRing{unseen, 64, shell::StoryAva{doc->others[i], 52}},
                               name(cell.name, unseen ? P::text() : P::muted()),
                           })
                        .frame({.width = 66}),
                    [openAt, key] { openAt(key); })
          .id(QStringLiteral("g") + QString::number(i));
    };
    // One row more than there are cells, for the own circle at row 0; row i shows cell i - 1. With
    // 3 other groups there are 4 rows, and the last, row 3, shows cell 2 under the key "g2".
    const int n = int(doc->cells.size()) + 1;
    strip = ScrollView({.axis = Axis::H, .indicators = false},
                       View(LazyHStack({.spacing = 12, .estimate = 66},
                                       LazyRows{n,
                                                [](int i) {
                                                  return Key(i == 0 ? QStringLiteral("me")
                                                                    : QStringLiteral("g") + QString::number(i - 1));
                                                },
                                                [ownCell, cell](int i) { return i == 0 ? View(ownCell()) : View(cell(i - 1)); }}))
                           .padding(Insets{6, 12, 6, 12}))
                // As tall as its row: a sideways scroll view would take all the height offered.
                .fixedSize(false, true);
  }

  // Both covers hang on the strip even when it is empty. The viewer is given the groups stored in
  // open, not those of the newest snapshot.
  return strip
      .fullScreenCover<shell::StoryOpen>(c.bind(&S::open),
                                  [c](const shell::StoryOpen& o) {
                                    return View(StoryViewer{o.groups, o.start, [c] {
                                                              // Closing and raising tick go in one update; the new
                                                              // fetch brings the unseen marks up to date with what
                                                              // was just watched.
                                                              c.update([](S& s) {
                                                                s.open.reset();
                                                                ++s.tick;
                                                              });
                                                            }});
                                  })
      .fullScreenCover(c.bind(&S::add), [c] {
        // Cancelling only closes the composer. Its second callback also raises tick, so a new
        // story shows without waiting out the 30 seconds.
        return View(StoryComposer{std::nullopt, [c] { c.set(&S::add, false); }, [c] {
                                    c.update([](S& s) {
                                      s.add = false;
                                      ++s.tick;
                                    });
                                  }});
      });
}

}  // namespace stories
