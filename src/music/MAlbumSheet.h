#pragma once
// The album sheet: an album put together from the user's own tracks (a
// title, an artist line, at least two tracks in a chosen order, a cover from
// one of them), or an own album changed. Saved albums open their page.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <QSet>
#include <optional>

#include "async/Task.h"
#include "music/MusicModels.h"
#include "ui/Ui.h"

namespace core {
class AppVm;
}

namespace music {

// The choosing rules, kept apart from the view so they can be checked alone.
namespace albumpick {
// Chosen ids in album order: a tap appends a track or takes it out.
void toggle(QStringList& sel, const QString& id);
// Moves the chosen track at position i one place earlier / later; nothing at the ends.
void up(QStringList& sel, int i);
void down(QStringList& sel, int i);
// The cover sent and outlined: the picked track when it is chosen and has a
// cover, else the first chosen track with a cover, else none.
QString effectiveCover(const QStringList& sel, const QList<MTrack>& mine, const QString& picked);
// Chosen tracks first (album order), then the rest of the own tracks.
QList<MTrack> listOrder(const QStringList& sel, const QList<MTrack>& mine);
// "Выбрано: 2 трека · 1 мин".
QString summary(const QStringList& sel, const QList<MTrack>& mine);
}  // namespace albumpick

struct MAlbumSheet {
  // The album being changed, or nothing for a new one. An album given by
  // its id alone (no track ids) is loaded first.
  std::optional<MAlbum> album;
  std::function<void()> onClose;
  std::function<void(const QString& id)> onDone;

  struct State {
    QList<MTrack> mine;
    bool loaded = false;
    QString title, artist;
    QStringList sel;
    QString cvt;
    bool busy = false;
    std::optional<MAlbum> alb;  // the album as loaded (editing)
    bool started = false;
    // The own albums' ids as loaded with the tracks: a lost answer to a new
    // album is settled by an id that was not among them.
    std::optional<QSet<QString>> albumsBefore;
    // Why the album or the own tracks could not be loaded (shown with
    // another try in place of the list); `tries` moves on for each try.
    QString failed;
    int tries = 0;
  };
  ui::View body(ui::Ctx<State>& c) const;

  // Fills the form from the album given (loaded first when only its id is
  // known) and loads the own tracks to choose from. A load that fails says
  // why in `failed`; another try loads only what is still missing and keeps
  // what the user typed meanwhile.
  static async::Task<void> load(ui::Ctx<State> c, core::AppVm& vm, std::optional<MAlbum> given);
  // Saves the album with `cover` (a track id, or empty), once the own tracks
  // are there. A new album is made once however often the answer is lost;
  // after a lost answer to an edit the album is read again, and an album
  // that already holds the edit is saved. `onDone` hears the album's id.
  static void save(ui::Ctx<State> c, core::AppVm& vm, bool editing, std::function<void(const QString&)> onDone,
                   const QString& cover);
};

}  // namespace music
