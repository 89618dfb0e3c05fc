// An artist of the library: name and counts, play all in order or shuffled,
// the artist's albums and every track. Loads when shown (again for another
// key) and whenever music changed; the answer that arrives last wins.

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

QString MArtistPage::countsLine(const MGroup& g) {
  return QString::number(g.n) + u' ' + mWord(g.n, "трек", "трека", "треков") + QStringLiteral(" · ") + mCount(g.plays) +
         u' ' + mWord(g.plays, "прослушивание", "прослушивания", "прослушиваний") + QStringLiteral(" · ") +
         mCount(g.likes) + u' ' + mWord(g.likes, "лайк", "лайка", "лайков");
}

namespace {

async::Task<void> loadArtist(Ctx<MArtistPage::State> c, core::AppVm* vm, QString key) {
  using State = MArtistPage::State;
  const std::optional<core::Rec> doc = co_await mFetchDoc(vm, QStringLiteral("/api/mod/music/artist?k="), key,
                                                          [c](const QString& m) { c.set(&State::err, m); });
  if (!doc) co_return;
  // A page without its artist or its tracks is an answer that could not be
  // read, never an artist of 0 tracks.
  const std::optional<core::Rec> artist = doc->obj(u"artist");
  std::optional<QList<MTrack>> items = mList<MTrack>(*doc, u"items");
  // (An artist of no albums may leave the list out.)
  std::optional<QList<MAlbum>> albs = mListIfSent<MAlbum>(*doc, u"albums");
  if (!artist || !MGroup::readable(*artist) || !items || !albs) {
    c.set(&State::err, core::unreadableText());
    co_return;
  }
  c.update([&](State& s) {
    s.g = MGroup(*artist);
    s.items = std::move(*items);
    s.err.clear();
    s.albs = std::move(*albs);
  });
}

}  // namespace

View MArtistPage::body(Ctx<State>& c) const {
  auto* vm = c.env().object<core::AppVm>();
  const QString key = this->key;
  auto load = [c, vm, key]() -> async::Task<void> { co_await loadArtist(c, vm, key); };
  mLoadFollowing(c, key, load);

  auto label = [c] { return c->g ? c->g->name : QStringLiteral("Исполнитель"); };
  auto go = [c, label](bool shuffle) { mPlayAll(c, c->items, shuffle, QStringLiteral("art"), label()); };

  std::vector<View> col;
  if (c->g) {
    const MGroup& g = *c->g;
    col.push_back(HStack({.spacing = 8},
                         {
                             Text(g.name)
                                 .font(Font::system(38, Weight::Black))
                                 .tracking(-1.2)
                                 .foreground(QColor(Qt::white))
                                 .lineLimit(3)
                                 .minimumScaleFactor(0.5),
                             when(g.off, shell::VerifiedBadge{22}),
                         }));
    col.push_back(Text(countsLine(g)).font(Font::system(13.5)).foreground(P::muted()));
    col.push_back(HStack({.spacing = 10},
                         {
                             MBigBtn{QStringLiteral("Слушать"), MI::play(), true, [go] { go(false); }},
                             MBigBtn{QStringLiteral("Вперемешку"), std::nullopt, false, [go] { go(true); }},
                         })
                      .padding(Insets{10, 0, 10, 0}));
  } else if (!c->err.isEmpty()) {
    col.push_back(shell::loadFailed(c->err, [c, load] {
                    c.set(&State::err, QString());
                    async::spawn(load);
                  }).padding(Edge::Top, 30));
  }
  if (!c->albs.isEmpty()) {
    col.push_back(MSec{QStringLiteral("Альбомы"), QString()});
    col.push_back(MAlbumRow{c->albs, onAlbum});
    col.push_back(MSec{QStringLiteral("Все треки"), QString()});
  }
  // Built as they scroll in: an artist may have hundreds of tracks. A row's
  // actions depend on its place alone (the list and the name are read when
  // it is tapped), so a row built again at the same place for the same
  // track is the row already there.
  auto items = std::make_shared<const QList<MTrack>>(c->items);
  const auto onMore = this->onMore;
  col.push_back(LazyStack({.spacing = 6, .align = HGuide::Leading, .estimate = 62},
                          LazyRows{int(items->size()), [items](int i) { return Key((*items)[i].id); },
                                   [items, c, label, onMore](int i) {
                                     return mLibRow((*items)[i], std::nullopt, QString(),
                                                    [c, i, label] { mPlay(c, c->items, i, QStringLiteral("art"), label()); },
                                                    onMore, quint64(i) + 1);
                                   }}));

  return mPage(mPageBar(QStringLiteral("Исполнитель"), onBack), std::move(col), 6, onBack);
}

}  // namespace music
