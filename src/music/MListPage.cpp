// The liked tracks and the own uploads. The own page shows an artist's
// cabinet, the album builder's entry and the own albums; the liked page
// plays all or shuffled. Loads when shown and whenever music changed, each
// answer applied as it arrives.
#include <QRandomGenerator>
#include <algorithm>

#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "music/MCells.h"
#include "music/MIcons.h"
#include "music/MLib.h"
#include "shell/Common.h"
#include "shell/Forms.h"

namespace music {

using namespace ui;
namespace P = core::P;

// Only the own list carries flags, and being hidden outranks reports: a hidden track with 3
// reports reads "скрыт", a visible one "жалоб: 3". An empty string means no flag.
QString MListPage::flag(const QString& kind, const MTrack& t) {
  if (kind != u"mine") return {};
  if (t.hid) return QStringLiteral("скрыт");
  if (t.reports > 0) return QStringLiteral("жалоб: ") + QString::number(t.reports);
  return {};
}

namespace {

// Fetches one kind's list and puts it into the page's state. The page's keyed task, the reload on
// change and the retry button all come here. The parameters are taken by value because the
// coroutine goes on after its caller has returned, when references could dangle.
async::Task<void> loadList(Ctx<MListPage::State> c, core::AppVm* vm, QString kind) {
  using State = MListPage::State;
  // The kind becomes part of the request path, so just the two known words are let through.
  // Otherwise the state is left untouched, and a page not yet loaded goes on showing its waiting
  // text.
  if (!vm || (kind != u"liked" && kind != u"mine")) co_return;
  // Shared with the callback below, so the text has a home for as long as either side holds it.
  auto why = std::make_shared<QString>();
  const std::optional<core::Rec> doc =
      co_await vm->call(QStringLiteral("/api/mod/music/") + kind, std::nullopt, [why](const QString& t) { *why = t; });
  // A list given as nothing is an answer that could not be read: no empty
  // list; nor is an artist's cabinet without its figures one of zeros.
  // (Albums and the figures come only to an artist.)
  std::optional<QList<MTrack>> items = doc ? mList<MTrack>(*doc, u"items") : std::nullopt;
  // All four figures must be there as integers, or the tracks are thrown away too and the whole
  // answer counts as unreadable. An answer without a cabinet needs no figures.
  if (items && doc->bool_(u"cabinet")) {
    const std::optional<core::Rec> st = doc->obj(u"stats");
    if (!st || !(st->isInt(u"tracks") && st->isInt(u"plays") && st->isInt(u"likes") && st->isInt(u"fans")))
      items.reset();
  }
  // An answer that came but could not be used gets its own text; with no answer at all, the text
  // the call reported stays.
  if (doc && !items) *why = core::unreadableText();
  if (!items) {
    // A failed load is no empty list: what was shown stays, and the
    // failure is said.
    if (c.alive()) shell::tellLoadFailure(*vm, c, &State::failed, c->loaded, *why);
    co_return;
  }
  // Unlike the tracks, albums that are missing or unreadable count as none and do not fail the
  // load.
  QList<MAlbum> albs = mList<MAlbum>(*doc, u"albums").value_or(QList<MAlbum>());
  const core::Rec stats = doc->obj(u"stats").value_or(core::Rec());
  // Everything changes in one update, so the page is never built with new tracks beside an old
  // cabinet. The lambda holds the locals by reference and moves out of them, so they must not be
  // used after this point.
  c.update([&](State& s) {
    s.items = std::move(*items);
    s.cabinet = doc->bool_(u"cabinet");
    s.name = doc->str(u"name");
    s.stats = {stats.int_(u"tracks"), stats.int_(u"plays"), stats.int_(u"likes"), stats.int_(u"fans")};
    s.albs = std::move(albs);
    // Set by the first success and not taken back by a later failure, which is how the page tells
    // "nothing yet" from "an older list is showing".
    s.loaded = true;
    s.failed.clear();
  });
}

View stat(const QString& value, const QString& label) {
  return VStack({.spacing = 2},
                {
                    Text(value).font(Font::system(20, Weight::Heavy)).foreground(QColor(Qt::white)).lineLimit(1),
                    Text(label).font(Font::system(11.5)).foreground(P::muted()).lineLimit(1),
                })
      .frame({.maxWidth = inf})
      .padding(Insets{12, 0, 12, 0})
      .background(RoundedRectangle(16).fill(withAlpha(Qt::white, 0.06)));
}

// Plays and likes go through mCount, while tracks and listeners are written out as plain numbers.
// An empty name is replaced by a general word, so the heading keeps its line.
View cabinetHead(const QString& name, const MListPage::Stats& st) {
  return VStack({.spacing = 6, .align = HGuide::Leading},
                {
                    Text("Кабинет артиста").font(Font::system(13)).foreground(P::muted()),
                    HStack({.spacing = 8},
                           {
                               Text(name.isEmpty() ? QStringLiteral("Артист") : name)
                                   .font(Font::system(34, Weight::Black))
                                   .tracking(-1)
                                   .foreground(QColor(Qt::white))
                                   .lineLimit(2)
                                   .minimumScaleFactor(0.5),
                               shell::VerifiedBadge{22},
                           }),
                    HStack({.spacing = 8},
                           {
                               stat(QString::number(st.tracks), QStringLiteral("треков")),
                               stat(mCount(st.plays), QStringLiteral("прослуш.")),
                               stat(mCount(st.likes), QStringLiteral("лайков")),
                               stat(QString::number(st.fans), QStringLiteral("слушателей")),
                           }),
                });
}

}  // namespace

View MListPage::body(Ctx<State>& c) const {
  auto* vm = c.env().object<core::AppVm>();
  const QString kind = this->kind;
  const bool mine = kind == u"mine";
  // Keyed by the kind: a page rebuilt with the same kind does not load again, one given another
  // kind does.
  c.task(kind, [c, vm, kind]() -> async::Task<void> { co_await loadList(c, vm, kind); });
  // The callback is no coroutine itself, so it spawns the load. Nothing is cleared beforehand: the
  // rows on show stay until the new answer replaces them.
  mReloadOnChange(c, [c, vm, kind] {
    async::spawn([c, vm, kind]() -> async::Task<void> { co_await loadList(c, vm, kind); });
  });

  const QString label = mine ? QStringLiteral("Мои треки") : QStringLiteral("Любимое");
  // Plays from the start of a copy, so shuffling leaves the order on the page alone. The list is
  // read at the tap, and an empty one is turned away because it has no track 0. The fixed title
  // fits since just the liked page shows these buttons.
  auto go = [c, kind](bool shuffle) {
    QList<MTrack> copy = c->items;
    if (copy.isEmpty()) return;
    if (shuffle) std::shuffle(copy.begin(), copy.end(), *QRandomGenerator::global());
    mPlay(c, copy, 0, kind, QStringLiteral("Любимое"));
  };

  std::vector<View> col;
  if (mine && c->cabinet) col.push_back(View(cabinetHead(c->name, c->stats)).padding(Edge::Bottom, 6));
  // Offered once the list has come, with or without a cabinet, since the tap below judges by the
  // number of tracks.
  if (mine && c->loaded) {
    const auto onBuild = this->onBuild;
    col.push_back(View(MBigBtn{QStringLiteral("Собрать альбом"), MI::note(), false,
                               [c, vm, onBuild] {
                                 // Counted at the tap rather than when the button was built, as a
                                 // reload may have changed the list: one track brings the message,
                                 // two open the builder.
                                 if (c->items.size() >= 2) {
                                   if (onBuild) onBuild();
                                 } else if (vm) {
                                   vm->say(QStringLiteral("Для альбома нужно минимум 2 своих трека"));
                                 }
                               }})
                      .padding(Insets{6, 0, 6, 0}));
    // The heading over the tracks comes only with albums above it; without them the rows follow
    // the button directly.
    if (!c->albs.isEmpty()) {
      col.push_back(MSec{QStringLiteral("Мои альбомы"), QString()});
      col.push_back(MAlbumRow{c->albs, onAlbum});
      col.push_back(MSec{QStringLiteral("Треки"), QString()});
    }
  }
  if (!mine && !c->items.isEmpty()) {
    col.push_back(HStack({.spacing = 10},
                         {
                             MBigBtn{QStringLiteral("Слушать"), MI::play(), true, [go] { go(false); }},
                             MBigBtn{QStringLiteral("Вперемешку"), std::nullopt, false, [go] { go(true); }},
                         })
                      .padding(Insets{6, 0, 6, 0}));
  }
  // Stands in for the list until a first load succeeds: the waiting text, or the failure with a
  // button. After that success it does not return, even if a reload fails.
  if (!c->loaded) {
    std::vector<View> wait{Text(c->failed.isEmpty() ? QStringLiteral("Загрузка…") : c->failed)
                               .font(Font::system(14))
                               .foreground(P::muted())
                               .multilineTextAlignment(HGuide::Center)};
    if (!c->failed.isEmpty())
      wait.push_back(Button(Text(QStringLiteral("Повторить"))
                                .font(Font::system(15, Weight::Semibold))
                                .foreground(QColor(Qt::white))
                                .padding(Insets{10, 22, 10, 22})
                                .background(Capsule().fill(withAlpha(Qt::white, 0.12))),
                            [c, vm, kind] {
                              // Clearing the failure first brings back the waiting text and takes
                              // the button away, so it cannot be tapped again while this try is
                              // running.
                              c.set(&State::failed, QString());
                              async::spawn([c, vm, kind]() -> async::Task<void> { co_await loadList(c, vm, kind); });
                            }));
    col.push_back(VStack({.spacing = 12}, std::move(wait)).frame({.maxWidth = inf}).padding(Insets{40, 20, 0, 20}));
  }
  // Waits for a successful load, so a list that has not arrived is not called empty.
  if (c->loaded && c->items.isEmpty()) {
    col.push_back(Text(mine ? QStringLiteral("Ты ещё ничего не загружал. Жми «+» сверху.")
                            : QStringLiteral("Лайкай треки сердечком в плеере — они соберутся здесь."))
                      .font(Font::system(14))
                      .foreground(P::muted())
                      .multilineTextAlignment(HGuide::Center)
                      .frame({.maxWidth = inf})
                      .padding(Insets{40, 20, 0, 20}));
  }
  // Built as they scroll in: a liked list may hold tens of thousands of
  // tracks. The rows share one copy of the list; a row plays the page's list
  // as it is when tapped, so its actions depend only on its place and the
  // page's kind, and a row built again for the same track there stays.
  if (!c->items.isEmpty()) {
    // The key and row functions run after this method has returned, so they own the list through
    // the shared pointer instead of pointing into the state.
    auto items = std::make_shared<const QList<MTrack>>(c->items);
    const auto onMore = this->onMore;
    col.push_back(LazyStack({.spacing = 8, .align = HGuide::Leading, .estimate = 62},
                            LazyRows{int(items->size()), [items](int i) { return Key((*items)[i].id); },
                                     [items, c, kind, label, onMore](int i) {
                                       const MTrack& t = (*items)[i];
                                       // The last argument gives each pair of place and kind its
                                       // own number, never 0: place 3 gives 7 on the liked page
                                       // and 8 on the own one. Whatever else the row's actions
                                       // come to depend on must go into it too, or a kept row
                                       // would act on old values.
                                       return mLibRow(t, std::nullopt, flag(kind, t),
                                                      [c, i, kind, label] { mPlay(c, c->items, i, kind, label); }, onMore,
                                                      quint64(i) * 2 + (kind == u"mine" ? 2 : 1));
                                     }}));
  }

  // Stays an empty view on the liked page, where there is nothing to upload.
  View trailing;
  if (mine) trailing = shell::RoundBtn{"plus", 42, P::text(), onUpload};
  return mPage(mPageBar(label, onBack, trailing), std::move(col), 8, onBack);
}

}  // namespace music
