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

constexpr qint64 kSearchWaitMs = 300;
constexpr int kPage = 25;

QString feedPath(qint64 off) {
  return QStringLiteral("/api/mod/ch/feed?off=") + QString::number(off) + QStringLiteral("&lim=") + QString::number(kPage);
}

QString searchPath(const QString& q) { return QStringLiteral("/api/mod/ch/search?q=") + core::pct(q.trimmed()); }

// A key other screens left for the tab: taken once, dropped when it names
// nothing, and shown over whatever channel is open.
void takePending(ChannelsScreen::State& s, core::AppVm& vm) {
  const std::optional<QString> key = vm.openChannel();
  if (!key) return;
  vm.openChannel = std::nullopt;
  if (validKey(*key)) s.open = key;
}

View channelRow(const core::Rec& r, std::function<void()> tap) {
  View accessory;
  const qint64 unread = r.int_(u"unread");
  if (unread >= 1)
    accessory = Text(QString::number(unread))
                    .font(Font::system(12, Weight::Bold))
                    .foreground(QColor(Qt::white))
                    .padding(Insets{2, 7, 2, 7})
                    .background(Capsule().fill(P::blue()));
  else if (!r.bool_(u"sub") && !r.bool_(u"mine"))
    accessory = Text(QStringLiteral("Открыть")).font(Font::system(13, Weight::Semibold)).foreground(P::blue());
  const QString at = QStringLiteral("@") + r.str(u"handle");
  return PlainButton(HStack({.spacing = 12},
                            {
                                ChAvatar{r.str(u"id"), r.str(u"ava"), 52},
                                VStack({.spacing = 2, .align = HGuide::Leading},
                                       {
                                           ChName{r.str(u"name"), r.bool_(u"ver"), 17},
                                           Text(ChannelsScreen::preview(r))
                                               .font(Font::system(14))
                                               .foreground(P::muted())
                                               .lineLimit(1),
                                           Text(at + QStringLiteral(" · ") + QString::number(r.int_(u"subs")) +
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
  friend bool operator==(const FeedItem& a, const FeedItem& b) { return a.item == b.item; }
};

View list(ChannelsScreen::Cx& c, const QList<core::Rec>& items, const QString& empty) {
  if (items.isEmpty()) return emptyList(empty);
  QList<std::pair<int, core::Rec>> rows;
  for (int i = 0; i < items.size(); ++i) rows.append({i, items[i]});
  return ScrollView(View(LazyVStack(
                             LazyOpts{.spacing = 0}, rows, [](const auto& r) { return QString::number(r.first); },
                             [c](const auto& r) {
                               return RowOf<FeedItem>{{r.second}, [c](const FeedItem& v) {
                                                        return channelRow(v.item, [c, id = v.item.str(u"id")] {
                                                          c.set(&ChannelsScreen::State::open, std::optional<QString>(id));
                                                        });
                                                      }};
                             }))
                        .padding(Bottom, 20));
}

// A load that failed before any list came: why, and another try.
View loadFailed(ChannelsScreen::Cx& c, const QString& why) {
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

void nextPage(ChannelsScreen::Cx c, core::AppVm& vm) {
  const QString path = feedPath(ChannelsScreen::organicCount(c->feed));
  auto t = async::spawn([c, &vm, path]() -> async::Task<void> {
    auto call = vm.call(path);
    std::optional<core::Rec> r = co_await call;
    if (!r) co_return;
    c.update([&](ChannelsScreen::State& s) {
      s.feed += r->arr(u"items");
      s.more = r->bool_(u"more");
    });
  });
}

View feedList(ChannelsScreen::Cx& c, core::AppVm& vm) {
  if (!c->feedLoaded) return c->feedFailed.isEmpty() ? loading() : loadFailed(c, c->feedFailed);
  if (c->feed.isEmpty()) return feedEmpty();
  struct Row {
    int pos = 0;  // among the drawn rows
    core::Rec item;
    bool moreBtn = false;
  };
  QList<Row> rows;
  rows.reserve(c->feed.size() + 1);
  for (const auto& it : c->feed)
    if (ChannelsScreen::drawn(it)) rows.append(Row{int(rows.size()), it});
  if (c->more) rows.append(Row{int(rows.size()), {}, true});
  // An item's card is made from the item alone: a card whose item is as it
  // was is kept.
  auto card = [c, &vm](const FeedItem& it) -> View {
    auto changed = [c] { c.update([](ChannelsScreen::State& s) { ++s.tick; }); };
    const core::Rec ch(it.item.value(u"ch").toObject());
    const std::optional<core::Rec> ad = it.item.obj(u"ad");
    auto open = [c, &vm, id = ch.str(u"id"), adId = ad ? ad->str(u"id") : QString(), hasAd = bool(ad)] {
      if (hasAd) adHit(vm, adId, QStringLiteral("open"));
      c.set(&ChannelsScreen::State::open, std::optional<QString>(id));
    };
    if (auto p = it.item.obj(u"p"))
      return PostCard{.ch = ch,
                      .p = *p,
                      .showHead = true,
                      .rec = it.item.bool_(u"rec"),
                      .onOpen = open,
                      .onChanged = changed,
                      .canManage = false,
                      .ad = ad};
    return AdCard{ch, *ad, open, changed};
  };
  auto rowView = [c, &vm, card](const Row& r) -> View {
    if (r.moreBtn)
      return PlainButton(Text(QStringLiteral("Показать ещё"))
                             .font(Font::system(16, Weight::Semibold))
                             .foreground(P::blue())
                             .frame({.maxWidth = inf})
                             .padding(14)
                             .cardBG(14),
                         [c, &vm] { nextPage(c, vm); });
    return RowOf<FeedItem>{{r.item}, card};
  };
  // A card is a few hundred points tall: estimated as such, the first
  // layout builds only the cards that show and their neighbours.
  return ScrollView(View(LazyVStack(
                             LazyOpts{.spacing = 12, .estimate = 300}, rows, [](const Row& r) { return QString::number(r.pos); }, rowView))
                        .padding(Insets{0, 14, 20, 14}));
}

}  // namespace

qint64 ChannelsScreen::organicCount(const QList<core::Rec>& feed) {
  qint64 n = 0;
  for (const auto& it : feed)
    if (it.type(u"ad") != QJsonValue::Object) ++n;
  return n;
}

bool ChannelsScreen::drawn(const core::Rec& item) {
  // Asked of every item on opening: the kinds alone, not the items read.
  return item.type(u"ch") == QJsonValue::Object &&
         (item.type(u"p") == QJsonValue::Object || item.type(u"ad") == QJsonValue::Object);
}

QString ChannelsScreen::preview(const core::Rec& row) {
  const QString last = row.str(u"last");
  return last.isEmpty() ? QStringLiteral("@") + row.str(u"handle") : last;
}

View ChannelsScreen::body(Cx& c) const {
  auto& vm = c.object<core::AppVm>();
  // (with no key left for the tab the screen stays as it is, not built again)
  c.onChange<std::optional<QString>>(vm.openChannel(), [&vm, c](const auto&, const auto&) {
    if (vm.openChannel()) c.update([&](State& s) { takePending(s, vm); });
  });
  c.onAppear([&vm, c] {
    if (vm.openChannel()) c.update([&](State& s) { takePending(s, vm); });
  });
  // The shell keeps a visited tab mounted while it is hidden: coming back
  // to it is this tab's appearance, and reloads as one.
  c.onChange<int>(vm.tab(), [c](const int& was, const int& now) {
    if (now == core::tabs::channels && was != core::tabs::channels) c.update([](State& s) { ++s.tick; });
  });

  // The user's channels, then the first page of the feed whatever the first gave.
  c.task(c->tick, [c, &vm]() -> async::Task<void> {
    // Both lists are long and show a screenful: their records are read as
    // their rows are built.
    const core::PolledPath mineList(QStringLiteral("/api/mod/ch"));
    const core::PolledPath feedList(QStringLiteral("/api/mod/ch/feed"));
    // A failed load is shown as one, never as an empty list: a list that
    // came before stays, with the failure as a toast; before any came, a
    // line with another try. The next appearance of the tab tries again.
    auto why = std::make_shared<QString>();
    auto mineCall = vm.call(QStringLiteral("/api/mod/ch"), std::nullopt, [why](const QString& t) { *why = t; });
    std::optional<core::Rec> m = co_await mineCall;
    bool gone = co_await async::cancelled{};
    if (gone) co_return;
    if (m)
      c.update([&](State& s) {
        s.mine = m->arr(u"items");
        s.loaded = true;
        s.failed.clear();
      });
    else
      shell::tellLoadFailure(vm, c, &State::failed, c->loaded, *why);
    why->clear();
    auto feedCall = vm.call(feedPath(0), std::nullopt, [why](const QString& t) { *why = t; });
    std::optional<core::Rec> f = co_await feedCall;
    gone = co_await async::cancelled{};
    if (gone) co_return;
    if (f)
      c.update([&](State& s) {
        s.feed = f->arr(u"items");
        s.more = f->bool_(u"more");
        s.feedLoaded = true;
        s.feedFailed.clear();
      });
    else
      shell::tellLoadFailure(vm, c, &State::feedFailed, c->feedLoaded, *why);
  });
  // Typing: one search 300 ms after the last keystroke.
  c.task(c->q, [c, &vm]() -> async::Task<void> {
    if (!c->searching) co_return;
    bool slept = co_await async::sleep(kSearchWaitMs);
    if (!slept) co_return;
    bool gone = co_await async::cancelled{};
    if (gone) co_return;
    auto call = vm.call(searchPath(c->q));
    std::optional<core::Rec> r = co_await call;
    if (r) c.set(&State::found, r->arr(u"items"));
  });
  // Opening the search asks for the empty text at once; its answer is
  // dropped once the user has typed since.
  c.onChange<bool>(c->searching, [c, &vm](const bool&, const bool& now) {
    if (!now) return;
    const qint64 typed = c->typed;
    auto t = async::spawn([c, &vm, typed]() -> async::Task<void> {
      auto call = vm.call(searchPath(QString()));
      std::optional<core::Rec> r = co_await call;
      if (!r || c->typed != typed) co_return;
      c.set(&State::found, r->arr(u"items"));
    });
  });

  Binding<QString> q([c] { return c->q; },
                     [c](QString v) {
                       c.update([&](State& s) {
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
                                               if (!s.searching) s.q.clear();
                                             });
                                           }},
                           shell::RoundBtn{QStringLiteral("plus"), 42, P::text(), [c] { c.set(&State::create, true); }},
                       })
                    .padding(Insets{12, 16, 8, 16});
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

  View content;
  if (c->searching)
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
                                           if (!v && s.open) ++s.tick;
                                           s.open = std::move(v);
                                         });
                                       });
  return screen
      .fullScreenCover<QString>(open,
                                [c](const QString& key) {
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
