// One album: cover, title, artist, counts, play in order or shuffled, and
// for its owner editing and deleting; then the numbered tracks. Loads when
// shown and whenever music changed.

#include "async/Bus.h"
#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "music/MCells.h"
#include "music/MIcons.h"
#include "music/MLib.h"
#include "shell/Client.h"
#include "shell/Common.h"
#include "shell/Forms.h"

namespace music {

using namespace ui;
namespace P = core::P;

QString MAlbumPage::statsLine(const MAlbum& a) {
  // Whole minutes rounded down, but never 0: 45 seconds and 119 seconds both give 1, 120 gives 2.
  const int minutes = a.dur < 60 ? 1 : a.dur / 60;
  return QString::number(a.n) + u' ' + mWord(a.n, "трек", "трека", "треков") + QStringLiteral(" · ") +
         QString::number(minutes) + QStringLiteral(" мин · ") + mCount(a.plays) + u' ' +
         mWord(a.plays, "прослушивание", "прослушивания", "прослушиваний");
}

namespace {

// Fetches the album and puts it into the page's state, or reports why it could not. The arguments
// are taken by value because the coroutine goes on after its caller's frame is gone.
async::Task<void> loadAlbum(Ctx<MAlbumPage::State> c, core::AppVm* vm, QString id) {
  using State = MAlbumPage::State;
  // Shared with the failure callback, which fills it while the request is awaited. Still empty
  // after a failure, it means there is nothing to tell the user.
  auto why = std::make_shared<QString>();
  std::optional<core::Rec> doc =
      co_await mFetchDoc(vm, QStringLiteral("/api/mod/music/album?id="), id, [why](const QString& m) { *why = m; });
  // A page without its album or its tracks is an answer that could not be
  // read.
  std::optional<core::Rec> album = doc ? doc->obj(u"album") : std::nullopt;
  std::optional<QList<MTrack>> items = doc ? mList<MTrack>(*doc, u"items") : std::nullopt;
  // All or nothing: a readable album with an unreadable track list is dropped too, so the header
  // never stands over tracks it does not belong to.
  if (!album || !MAlbum::readable(*album) || !items) album.reset();
  // Only when an answer came. Without one, the text left by the failed request is kept.
  if (doc && !album) *why = core::unreadableText();
  if (!album) {
    // Over the album shown (which stays) a failure is a toast, told once
    // however often the reloads fail after it; before one, the page shows it.
    if (!c.alive() || why->isEmpty()) co_return;
    if (!c->a)
      c.set(&State::err, *why);
    else if (!c->toldFail) {
      // Set before the toast and cleared by the next good load, so a later run of failures is told
      // once again.
      c.set(&State::toldFail, true);
      vm->say(*why);
    }
    co_return;
  }
  // Album and tracks change in one update, and both traces of earlier failures go with it.
  c.update([&](State& s) {
    s.a = MAlbum(*album);
    s.items = std::move(*items);
    s.err.clear();
    s.toldFail = false;
  });
}

// Deletes the album, then announces the change and leaves the page. When the deletion is not
// confirmed, neither happens and the page stays as it is.
async::Task<void> deleteAlbum(core::AppVm* vm, async::Bus* bus, QString id, std::function<void()> onBack) {
  if (!vm) co_return;
  auto t = MAlbumPage::remove(*vm, id);
  const bool gone = co_await t;
  if (!gone) co_return;
  if (bus) bus->post(musicChanged);
  if (onBack) onBack();
}

}  // namespace

View MAlbumPage::body(Ctx<State>& c) const {
  auto* vm = c.env().object<core::AppVm>();
  // A local copy for the closures below, which may run after this view value is gone; the same
  // holds for onEdit, onMore and back.
  const QString id = this->id;
  auto load = [c, vm, id]() -> async::Task<void> { co_await loadAlbum(c, vm, id); };
  mLoadFollowing(c, id, load);

  // Read when a track is started, not when the page is built, so playback gets the title held at
  // that moment, or the general word while no album is loaded.
  auto label = [c] { return c->a ? c->a->title : QStringLiteral("Альбом"); };
  auto go = [c, label](bool shuffle) { mPlayAll(c, c->items, shuffle, QStringLiteral("alb"), label()); };

  std::vector<View> col;
  if (c->a) {
    // The edit button captures this copy, so onEdit receives the album as it was drawn, even if a
    // reload replaces the state before the tap.
    const MAlbum a = *c->a;
    col.push_back(View(MCover{a.cvt, a.cv, 22})
                      .frame(200, 200)
                      .clipShape(RoundedRectangle(22))
                      .shadow(withAlpha(Qt::black, 0.45), 16, 0, 8)
                      .padding(Edge::Bottom, 8));
    col.push_back(Text(a.title)
                      .font(Font::system(34, Weight::Black))
                      .tracking(-1)
                      .foreground(QColor(Qt::white))
                      .lineLimit(3)
                      .minimumScaleFactor(0.6));
    col.push_back(HStack({.spacing = 5},
                         {
                             Text(a.artist).font(Font::system(15, Weight::Semibold)).foreground(P::blue()).lineLimit(1),
                             when(a.off, shell::VerifiedBadge{15}),
                         }));
    col.push_back(Text(statsLine(a)).font(Font::system(13.5)).foreground(P::muted()));
    col.push_back(HStack({.spacing = 10},
                         {
                             MBigBtn{QStringLiteral("Слушать"), MI::play(), true, [go] { go(false); }},
                             MBigBtn{QStringLiteral("Вперемешку"), std::nullopt, false, [go] { go(true); }},
                         })
                      .padding(Edge::Top, 10));
    if (a.mine) {
      const auto onEdit = this->onEdit;
      // Deleting takes two steps: the second button only raises confirmDel, and the dialog at the
      // end of body starts the request.
      col.push_back(HStack({.spacing = 10},
                           {
                               MBigBtn{QStringLiteral("Изменить"), std::nullopt, false,
                                       [onEdit, a] {
                                         if (onEdit) onEdit(a);
                                       }},
                               MBigBtn{QStringLiteral("Удалить альбом"), std::nullopt, false,
                                       [c] { c.set(&State::confirmDel, true); }},
                           })
                        .padding(Edge::Top, 4));
    }
  } else if (!c->err.isEmpty()) {
    // Reached only while no album is held. The error is cleared before the new attempt so the old
    // message does not stand during it; loadAlbum sets it again on another failure.
    col.push_back(shell::loadFailed(c->err, [c, load] {
                    c.set(&State::err, QString());
                    async::spawn(load);
                  }).padding(Edge::Top, 30));
  }
  // Built as they scroll in, as on the artist's page: a row's actions depend
  // on its place alone.
  if (!c->items.isEmpty()) {
    // One shared snapshot serves both the key and the row builder, which run later, as rows scroll
    // in, and must agree on the track at each index.
    auto items = std::make_shared<const QList<MTrack>>(c->items);
    const auto onMore = this->onMore;
    col.push_back(LazyStack({.spacing = 6, .align = HGuide::Leading, .estimate = 62},
                            LazyRows{int(items->size()), [items](int i) { return Key((*items)[i].id); },
                                     [items, c, label, onMore](int i) {
                                       // The row is drawn from the snapshot, but a tap plays
                                       // c->items as it is then, starting at this place.
                                       return mLibRow((*items)[i], i + 1, QString(),
                                                      [c, i, label] { mPlay(c, c->items, i, QStringLiteral("alb"), label()); },
                                                      onMore, quint64(i) + 1);
                                     }}));
  }

  const auto back = onBack;
  View page = mPage(mPageBar(QStringLiteral("Альбом"), onBack), std::move(col), 6, onBack);
  // The dialog lies over the page; the page keeps its place (and its scroll).
  return ZStack({
      page,
      when(c->confirmDel, shell::ConfirmDialog{QStringLiteral("Удалить альбом? Сами треки останутся."), QStringLiteral("Удалить"),
                           [c] { c.set(&State::confirmDel, false); },
                           [c, vm, id, back] {
                             // Closed before the request goes out, so the same dialog cannot be
                             // confirmed twice, and a failed deletion leaves the user on the plain
                             // page.
                             c.set(&State::confirmDel, false);
                             // Carries the bus and the back action instead of the page's state, so
                             // finishing the deletion does not depend on that state.
                             async::spawn([vm, bus = shell::bus(c), id, back]() -> async::Task<void> {
                               co_await deleteAlbum(vm, bus, id, back);
                             });
                           }}),
  });
}

}  // namespace music
