#pragma once
// The music library's pages, shown in place by the music tab: search, an
// artist, the liked and own lists, an album; the track sheet over them; the
// album cards. Each page loads its own document and loads it again whenever
// music changed anywhere in the app; playing from a page hands its whole
// list to the app's MusicPlayer.
#include <QString>
#include <functional>
#include <optional>

#include "async/Task.h"
#include "core/Json.h"
#include "music/MusicModels.h"
#include "ui/Ui.h"

namespace core {
class Rec;
}

namespace core {
class AppVm;
}

namespace music {

// ---- helpers the pages share

// The noun after a count: `one` for 1, 21, 101 ..., `few` for 2-4, 22-24
// ..., `many` for the rest (11-19 included; negative counts too).
QString mWord(qint64 n, const char* one, const char* few, const char* many);
// The short form of a count: 999, 1K, 1.5K, 10K, 12K.
QString mCount(qint64 n);

// A text made into one query value; none when it cannot be written down
// exactly (a lone surrogate), so the request is not sent at all.
std::optional<QString> mQueryValue(QStringView text);
// GET of a library document named by one query value (`path` ends in its
// "name="): refusals, and a value that cannot be sent, go to `err`.
async::Task<std::optional<core::Rec>> mFetchDoc(core::AppVm* vm, QString path, QString value,
                                                std::function<void(const QString&)> err);

// The page's top bar: back, the centred title, and `trailing` (a clear 42
// point square when empty).
ui::View mPageBar(const QString& title, std::function<void()> onBack, ui::View trailing = ui::View());

// A library page: its top bar over a scrolling column (room left under it
// for the mini bar and the tab bar); Esc goes back.
ui::View mPage(ui::View bar, std::vector<ui::View> col, double spacing, std::function<void()> onBack);

// A track row as the library pages show it: the shared row, and the row's
// sheet on a right click (or a long press). `actions` as MRow's.
ui::View mLibRow(const MTrack& t, std::optional<int> num, const QString& extra, std::function<void()> onPlay,
                 std::function<void(const MTrack&)> onMore, quint64 actions = 0);

// Runs `load` each time music changed, for as long as the view is mounted.
void mReloadOnChange(const ui::CtxBase& c, std::function<void()> load);

// Loads a page's document when it shows and whenever `key` changes, and
// again each time music changed.
void mLoadFollowing(const ui::CtxBase& c, const QString& key, std::function<async::Task<void>()> load);

// Plays `queue` from `index` through the app's player, after handing it the
// view model.
void mPlay(const ui::CtxBase& c, const QList<MTrack>& queue, int index, const QString& ctx, const QString& label);
// Plays a whole list from its start, in a shuffled order when asked.
void mPlayAll(const ui::CtxBase& c, QList<MTrack> items, bool shuffle, const QString& ctx, const QString& label);

// ---- album cards

// An album card's face without its fill: `cover` (or a stand-in of its
// size) over the title and the artist with the count of tracks.
ui::View albumCardFace(const MAlbum& a, ui::View cover);

struct MAlbumCard {
  MAlbum a;
  std::function<void()> onTap;
  ui::View body() const;
};

struct MAlbumRow {
  QList<MAlbum> albums;
  std::function<void(const QString& id)> onTap;
  ui::View body() const;
};

// ---- pages

struct MSearchPage {
  std::function<void()> onBack;
  std::function<void(const QString& key)> onArtist;
  std::function<void(const MTrack&)> onMore;
  std::function<void(const QString& id)> onAlbum;

  struct State {
    QString q;
    QList<MTrack> items;
    QList<MGroup> groups;
    QList<MAlbum> albs;
    bool done = false;
    bool focus = true;  // the field takes the focus when the page opens
    // Why the last search failed (shown with another try, over whatever an
    // earlier search found); `tries` moves on for each other try.
    QString failed;
    int tries = 0;
  };
  // How long typing must pause before a search goes out.
  static constexpr qint64 kPauseMs = 280;
  ui::View body(ui::Ctx<State>& c) const;
};

struct MArtistPage {
  QString key;
  std::function<void()> onBack;
  std::function<void(const MTrack&)> onMore;
  std::function<void(const QString& id)> onAlbum;

  struct State {
    std::optional<MGroup> g;
    QList<MTrack> items;
    QList<MAlbum> albs;
    QString err;
  };
  ui::View body(ui::Ctx<State>& c) const;
  // "12 треков · 1.5K прослушиваний · 3 лайка"
  static QString countsLine(const MGroup& g);
};

struct MListPage {
  QString kind;  // "liked" or "mine"
  std::function<void()> onBack;
  std::function<void()> onUpload;
  std::function<void(const MTrack&)> onMore;
  std::function<void(const QString& id)> onAlbum = [](const QString&) {};
  std::function<void()> onBuild = [] {};

  struct Stats {
    qint64 tracks = 0, plays = 0, likes = 0, fans = 0;
  };
  struct State {
    QList<MAlbum> albs;
    QList<MTrack> items;
    bool loaded = false;
    // Why the list could not be loaded (shown with another try while
    // nothing was loaded yet; a toast once something was).
    QString failed;
    bool cabinet = false;
    QString name;
    Stats stats;
  };
  ui::View body(ui::Ctx<State>& c) const;
  // The extra text of a row: "скрыт", "жалоб: N" or nothing (own tracks only).
  static QString flag(const QString& kind, const MTrack& t);
};

struct MAlbumPage {
  QString id;
  std::function<void()> onBack;
  std::function<void(const MTrack&)> onMore;
  std::function<void(const MAlbum&)> onEdit;

  struct State {
    std::optional<MAlbum> a;
    QList<MTrack> items;
    QString err;
    bool confirmDel = false;
    // A reload that failed over the album shown was told as a toast: the
    // next failures say nothing until a load brings the album again.
    bool toldFail = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
  // "12 треков · 41 мин · 1.5K прослушиваний"
  static QString statsLine(const MAlbum& a);
  // Deletes the own album `id`, sent once however often the user retries
  // (MAlbumActions.cpp): true once it is gone, by its answer or, after a
  // lost one, by the own albums read again.
  static async::Task<bool> remove(core::AppVm& vm, QString id);
};

struct MTrackSheet {
  MTrack t;
  std::function<void(const QString& key)> onArtist;

  struct State {
    int mode = 0;  // 0 menu, 1 edit, 2 report, 3 delete
    QString title, artist, why;
    bool busy = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace music
