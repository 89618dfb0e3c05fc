#pragma once
// The music layer over every tab: the mini bar while a track is current and
// no conversation is open, and the full-screen player while the player asks
// for it. Space plays and pauses from anywhere no text field has the focus.
#include <QStringList>

#include <memory>

#include "music/MusicModels.h"
#include "shell/Forms.h"
#include "ui/Ui.h"

namespace music {

class MusicPlayer;
// The media keys of a keyboard (play, pause, stop, next, previous) drive
// the player as the desktop's media controls do; true when key was one.
bool mediaKey(MusicPlayer& mp, int key);

struct MusicOverlay {
  ui::View body(ui::Ctx<>& c) const;
};

struct MMiniBar {
  struct State {
    double dx = 0;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// The full-screen player.
struct MFullPlayer {
  struct State {
    bool showQueue = false;
    bool showEq = false;
    std::optional<MTrack> menu;
    // Counted with the full-screen sheets: a toast sits 40 points above
    // the bottom of the player as on them.
    std::shared_ptr<shell::SheetCount::Mark> mark = std::make_shared<shell::SheetCount::Mark>();
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The artists' names' size: 96, 72 or 52 points by their joined length.
  static double namesSize(const QStringList& artists);
};

}  // namespace music
