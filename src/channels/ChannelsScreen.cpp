/*
 * Draws the channels tab from one State and turns taps into changes of it. The body picks one
 * content view (search results, the user's channels or the feed) and lays the opened channel and
 * the creation sheet over it as full-screen covers. Two keyed tasks do the loading: a new `tick`
 * restarts load() for both lists, and a new query or try count restarts search(). Whatever should
 * refresh the tab therefore just advances `tick`. Rows are built lazily from raw records, which
 * are parsed when a row is made and not when an answer arrives.
 */
#include "channels/ChannelsScreen.h"

#include "async/Clock.h"
#include "async/Task.h"
#include "channels/AdCard.h"
#include "channels/AdEvents.h"
#include "channels/ChDoc.h"
#include "channels/ChannelScreen.h"
#include "channels/CreateChannelSheet.h"
#include "channels/Identity.h"
#include "channels/PostCard.h"
#include "channels/RowOf.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "core/ReplyMemo.h"
#include "core/Tabs.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;
namespace P = core::P;

namespace {

// One row for both the user's channels and the search results. The right edge holds at most one
// thing, and unread posts win: unread 3 gives a badge with "3" even for a channel not subscribed
// to. With unread 0, the label shows only if the user neither subscribes to nor owns the channel;
// otherwise `accessory` stays an empty view.
View channelRow(const Channel& r, std::function<void()> tap) {
  View accessory;
  const qint64 unread = r.unread;
  // A zero or negative count draws no badge and falls through to the label's test.
  if (unread >= 1)
    accessory = Text(QString::number(unread))
                    .font(Font::system(12, Weight::Bold))
                    .foreground(QColor(Qt::white))
                    .padding(Insets{2, 7, 2, 7})
                    .background(Capsule().fill(P::blue()));
  else if (!r.sub && !r.mine)
    accessory = Text(QStringLiteral("Открыть")).font(Font::system(13, Weight::Semibold)).foreground(P::blue());
  const QString at = QStringLiteral("@") + r.handle;
  // The whole row is the button. The label at its right edge is plain text with no tap handler of
  // its own, so a tap on it runs the same `tap`.
  return PlainButton(HStack({.spacing = 12},
                            {
                                ChAvatar{r.id, r.ava, 52},
                                VStack({.spacing = 2, .align = HGuide::Leading},
                                       {
                                           ChName{r.name, r.ver, 17},
                                           Text(ChannelsScreen::preview(r))
                                               .font(Font::system(14))
                                               .foreground(P::muted())
                                               .lineLimit(1),
                                           Text(at + QStringLiteral(" · ") + QString::number(r.subs) +
                                                QStringLiteral(" подписчиков"))
                                               .font(Font::system(12))
                                               .foreground(P::dim())
                                               .lineLimit(1),
                                       }),
                                Spacer(8),
                                accessory,
                            })
                         .padding(Insets{9, 14, 9, 14})
                         .contentShape(Rectangle()),
                     std::move(tap));
}

View emptyList(const QString& text) {
  return VStack({.spacing = 0},
                {
                    Text(text)
                        .font(Font::system(14))
                        .foreground(P::muted())
                        .multilineTextAlignment(HGuide::Center)
                        .padding(Insets{50, 30, 0, 30}),
                    Spacer(),
                });
}

// What one row of a list (a channel, a feed card) is made from.
struct FeedItem {
  core::Rec item;
  // RowOf holds a row's input as this type, and equality of the records is what tells an unchanged
  // row from a changed one. Anything else a row's look came to depend on would have to become a
  // field here and join the comparison.
  friend bool operator==(const FeedItem& a, const FeedItem& b) { return a.item == b.item; }
};

// Rows are keyed by position and not by channel id, so two records with the same id still get
// distinct keys. After a reload, key "0" is again the first row, and the comparison in FeedItem
// tells whether its content differs.
View list(ChannelsScreen::Cx& c, const QList<core::Rec>& items, const QString& empty) {
  if (items.isEmpty()) return emptyList(empty);
  QList<std::pair<int, core::Rec>> rows;
  for (int i = 0; i < items.size(); ++i) rows.append({i, items[i]});
  return ScrollView(View(LazyVStack(
                             LazyOpts{.spacing = 0}, rows, [](const auto& r) { return QString::number(r.first); },
                             [c](const auto& r) {
                               return RowOf<FeedItem>{{r.second}, [c](const FeedItem& v) {
                                                        // Parsing here, inside the row's builder, keeps a
                                                        // long list cheap: a record is read when its row is
                                                        // built.
                                                        const Channel ch = Channel::parse(v.item);
                                                        // The tap keeps its own copy of the id because `ch`
                                                        // lives only until this builder returns.
                                                        return channelRow(ch, [c, id = ch.id] {
                                                          c.set(&ChannelsScreen::State::open, std::optional<QString>(id));
                                                        });
                                                      }};
                             }))
                        .padding(Bottom, 20));
}

// A load that failed before any list came: why, and another try.
View loadFailed(ChannelsScreen::Cx& c, const QString& why) {
  // Used for the user's channels and for the feed, each passing its own reason. Both callers come
  // here only while their list has never loaded; once it has, the list stays on screen instead.
  return VStack({.spacing = 0},
                {
                    VStack({.spacing = 12},
                           {
                               Text(why)
                                   .font(Font::system(15))
                                   .foreground(P::muted())
                                   .multilineTextAlignment(HGuide::Center),
                               Button(Text(QStringLiteral("Повторить"))
                                          .font(Font::system(15, Weight::Semibold))
                                          .foreground(P::text())
                                          .padding(Insets{10, 22, 10, 22})
                                          .background(Capsule().fill(P::card2())),
                                      [c] {
                                        // Both reasons are cleared because one load() fetches both
                                        // lists. With its reason empty and nothing loaded, a list
                                        // shows the loading line again while the new `tick`
                                        // restarts the task.
                                        c.update([](ChannelsScreen::State& s) {
                                          s.failed.clear();
                                          s.feedFailed.clear();
                                          ++s.tick;
                                        });
                                      }),
                           })
                        .padding(Insets{60, 30, 0, 30}),
                    Spacer(),
                });
}

View loading() {
  return VStack({.spacing = 0},
                {
                    Text(QStringLiteral("Загрузка…")).font(Font::system(15)).foreground(P::muted()).padding(Top, 60),
                    Spacer(),
                });
}

View feedEmpty() {
  return VStack({.spacing = 0},
                {
                    VStack({.spacing = 6},
                           {
                               Text(QStringLiteral("Лента пока пуста")).font(Font::system(18, Weight::Bold)).foreground(P::text()),
                               Text(QStringLiteral("Подпишись на каналы или найди новые через поиск, и их посты появятся здесь."))
                                   .font(Font::system(14))
                                   .foreground(P::muted())
                                   .multilineTextAlignment(HGuide::Center),
                           })
                        .padding(Insets{60, 30, 0, 30}),
                    Spacer(),
                });
}

// The order of the first two tests matters: an empty feed means "no posts" only after a first page
// has come. Before that it means the load is still running or has failed, which `feedFailed` tells
// apart.
View feedList(ChannelsScreen::Cx& c, core::AppVm& vm) {
  if (!c->feedLoaded) return c->feedFailed.isEmpty() ? loading() : loadFailed(c, c->feedFailed);
  if (c->feed.isEmpty()) return feedEmpty();
  struct Row {
    // Doubles as the row's key. Items that drawn() turns down take no number: of three items with
    // the middle one turned down, the cards get 0 and 1 and the button for more gets 2.
    int pos = 0;  // among the drawn rows
    core::Rec item;
    bool moreBtn = false;
  };
  QList<Row> rows;
  // One place more than the items held, for the button at the end.
  rows.reserve(c->feed.size() + 1);
  for (const auto& it : c->feed)
    if (ChannelsScreen::drawn(it)) rows.append(Row{int(rows.size()), it});
  // This row carries an empty record, so rowView has to test `moreBtn` before it hands a row's
  // item to `card`.
  if (c->more) rows.append(Row{int(rows.size()), {}, true});
  // An item's card is made from the item alone: a card whose item is as it
  // was is kept.
  auto card = [c, &vm](const FeedItem& it) -> View {
    // A change made on a card reloads the tab. load() replaces the feed with its first page, so
    // pages added by nextPage() drop out and have to be asked for again.
    auto changed = [c] { c.update([](ChannelsScreen::State& s) { ++s.tick; }); };
    const FeedEntry e = FeedEntry::parse(it.item);
    // The ids are copied out of `e`, which is gone by the time of a tap. A post shown with an ad
    // counts as an ad too, so opening its channel is reported just as it is from an ad card.
    auto open = [c, &vm, id = e.cid, adId = e.adId, hasAd = bool(e.ad)] {
      if (hasAd) ChannelsScreen::adOpened(vm, adId);
      c.set(&ChannelsScreen::State::open, std::optional<QString>(id));
    };
    // The post is tested first: an item with both a post and an ad becomes a post card that
    // carries the ad.
    if (e.post)
      return PostCard{.ch = e.ch,
                      .p = *e.post,
                      .showHead = true,
                      .rec = e.rec,
                      .onOpen = open,
                      .onChanged = changed,
                      .canManage = false,
                      .ad = e.ad};
    // Reached without a post, so the dereference of `e.ad` relies on drawn() having let in only
    // items that have a post or an ad.
    return AdCard{e.ch, *e.ad, open, changed};
  };
  auto rowView = [c, &vm, card](const Row& r) -> View {
    if (r.moreBtn)
      return PlainButton(Text(QStringLiteral("Показать ещё"))
                             .font(Font::system(16, Weight::Semibold))
                             .foreground(P::blue())
                             .frame({.maxWidth = inf})
                             .padding(14)
                             .cardBG(14),
                         [c, &vm] { ChannelsScreen::nextPage(c, vm); });
    return RowOf<FeedItem>{{r.item}, card};
  };
  // A card is a few hundred points tall: estimated as such, the first
  // layout builds only the cards that show and their neighbours.
  return ScrollView(View(LazyVStack(
                             LazyOpts{.spacing = 12, .estimate = 300}, rows, [](const Row& r) { return QString::number(r.pos); }, rowView))
                        .padding(Insets{0, 14, 20, 14}));
}

}  // namespace

View ChannelsScreen::body(Cx& c) const {
  auto& vm = c.object<core::AppVm>();
  // (with no key left for the tab the screen stays as it is, not built again)
  c.onChange<std::optional<QString>>(vm.openChannel(), [&vm, c](const auto&, const auto&) {
    if (vm.openChannel()) c.update([&](State& s) { takePending(s, vm); });
  });
  // Picks up a key that was already waiting when the screen appeared, where there is no later
  // change for the handler above to notice.
  c.onAppear([&vm, c] {
    if (vm.openChannel()) c.update([&](State& s) { takePending(s, vm); });
  });
  // The shell keeps a visited tab mounted while it is hidden: coming back
  // to it is this tab's appearance, and reloads as one.
  c.onChange<int>(vm.tab(), [c](const int& was, const int& now) {
    if (now == core::tabs::channels && was != core::tabs::channels) c.update([](State& s) { ++s.tick; });
  });

  // The load restarts with each new `tick`. load() checks for cancellation after each answer, so a
  // run that was replaced leaves the state alone.
  c.task(c->tick, [c, &vm] { return load(c, vm); });
  // Typing: one search 300 ms after the last keystroke.
  c.task(std::pair(c->q, c->searchTries), [c, &vm] { return search(c, vm); });
  // Opening the field changes neither the query nor the try count, so the search task does not
  // restart by itself; the first results have to be asked for here.
  c.onChange<bool>(c->searching, [c, &vm](const bool&, const bool& now) {
    if (now) searchOpened(c, vm);
  });

  Binding<QString> q([c] { return c->q; },
                     [c](QString v) {
                       c.update([&](State& s) {
                         // Writing the same text back must not count as typing. searchOpened()
                         // compares `typed` with the value it started from: begun at 0, its answer
                         // is dropped once a real edit has made it 1.
                         if (s.q == v) return;
                         s.q = std::move(v);
                         ++s.typed;
                       });
                     });
  View header = HStack({.spacing = 8},
                       {
                           Text(QStringLiteral("Лента")).font(Font::system(30, Weight::Heavy)).foreground(P::text()),
                           Spacer(),
                           shell::RoundBtn{QStringLiteral("search"), 42, c->searching ? P::blue() : P::text(),
                                           [c] {
                                             c.update([](State& s) {
                                               s.searching = !s.searching;
                                               // Clearing the query restarts the search task if
                                               // there was text, but search() returns at once while
                                               // `searching` is false, so closing sends no request.
                                               if (!s.searching) s.q.clear();
                                             });
                                           }},
                           shell::RoundBtn{QStringLiteral("plus"), 42, P::text(), [c] { c.set(&State::create, true); }},
                       })
                    .padding(Insets{12, 16, 8, 16});
  // The segment is left as it was during a search, so closing the field returns to the list that
  // was shown before.
  View second = c->searching
                    ? View(shell::Field{.text = q, .hint = QStringLiteral("Название, адрес или описание"), .autofocus = true})
                    : HStack({.spacing = 8},
                             {
                                 ChChip{QStringLiteral("Лента"), c->seg == u"feed",
                                        [c] { c.set(&State::seg, QStringLiteral("feed")); }},
                                 ChChip{QStringLiteral("Мои каналы"), c->seg == u"mine",
                                        [c] { c.set(&State::seg, QStringLiteral("mine")); }},
                                 Spacer(),
                             });
  second = std::move(second).padding(Insets{4, 14, 4, 14});

  // Searching takes precedence over the segment, and any segment other than "mine" falls to the
  // feed.
  View content;
  if (c->searching && !c->searchFailed.isEmpty()) {
    // The try count is part of the search task's key, which lets another try run again for an
    // unchanged query.
    View failure = shell::loadFailed(c->searchFailed, shell::retryLoad(c, &State::searchFailed, &State::searchTries))
                       .padding(Insets{40, 30, 20, 30});
    content = c->found.isEmpty() ? View(VStack({.spacing = 0}, {std::move(failure), Spacer()}))
                                 : View(VStack({.spacing = 0}, {std::move(failure), list(c, c->found, QString())}));
  } else if (c->searching)
    content = list(c, c->found, QStringLiteral("Ничего не нашлось"));
  else if (c->seg == u"mine")
    content = c->loaded ? list(c, c->mine,
                               QStringLiteral("Ты пока не подписан ни на один канал. Найди каналы через поиск или создай свой."))
                        : c->failed.isEmpty() ? loading()
                                              : loadFailed(c, c->failed);
  else
    content = feedList(c, vm);
  // Each list scrolls on its own: without its own identity a list would take
  // over where the one shown before it had been scrolled to.
  content = std::move(content).id(c->searching ? QStringLiteral("found") : c->seg);

  View screen = VStack({.spacing = 0},
                       {
                           header,
                           second,
                           Rectangle().fill(QColor(Qt::transparent)).frame({.height = 6}),
                           std::move(content).frame({.maxWidth = inf, .maxHeight = inf}),
                       })
                    .frame({.maxWidth = inf, .maxHeight = inf})
                    .background(Rectangle().fill(P::void_()).ignoresSafeArea());

  // However the channel goes away (its back button, Esc), the tab reloads.
  Binding<std::optional<QString>> open([c] { return c->open; },
                                       [c](std::optional<QString> v) {
                                         c.update([&](State& s) {
                                           // Tested before `open` is overwritten, since it needs
                                           // the old value. If the channel's own close callback
                                           // has already cleared `open`, a later empty write finds
                                           // nothing open and does not reload a second time.
                                           if (!v && s.open) ++s.tick;
                                           s.open = std::move(v);
                                         });
                                       });
  return screen
      .fullScreenCover<QString>(open,
                                [c](const QString& key) {
                                  // The key is also the view's identity: when a pending key
                                  // replaces the channel on screen, the new one starts with its
                                  // own state instead of taking over the earlier one's posts and
                                  // scroll position.
                                  return View(ChannelScreen{key, [c] {
                                                              c.update([](State& s) {
                                                                s.open = std::nullopt;
                                                                ++s.tick;
                                                              });
                                                            }})
                                      .id(key);
                                })
      .fullScreenCover(c.bind(&State::create), [c] {
        return View(CreateChannelSheet{[c] { c.set(&State::create, false); },
                                       [c](const QString& id) {
                                         // One update closes the sheet, reloads the lists so that
                                         // they can include the new channel, and opens that
                                         // channel if the id is usable. With an unusable id the
                                         // first two still happen.
                                         c.update([&](State& s) {
                                           s.create = false;
                                           ++s.tick;
                                           // A reply without an id names no channel to show.
                                           if (validKey(id)) s.open = id;
                                         });
                                       }});
      });
}

}  // namespace channels
