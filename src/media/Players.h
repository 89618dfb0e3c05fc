#pragma once
// The media players there is one of in the whole app: the voice-note player
// (one note plays at a time, wherever it was started) and the mark of the
// round video that plays with sound. The application entry owns one Players
// and puts it into the root's environment; tests put their own into the
// harness's. Views reach it with players(c).
#include <QObject>
#include <memory>

#include "media/CirclePlayer.h"
#include "media/VoicePlayer.h"
#include "ui/Env.h"

namespace ui {
class CtxBase;
}

namespace media {

struct Players {
  // Voice notes are downloaded through `net`, which outlives the players.
  // With an application running, the media libraries' code is let go once
  // the window has been still a while and no voice note plays
  // (media/LibraryPages.h).
  explicit Players(core::Net& net);
  ~Players();
  Players(const Players&) = delete;
  Players& operator=(const Players&) = delete;

  VoiceHub voice;
  CircleHub circle;

  // Puts the players into an environment; they must outlive the tree.
  void putInto(ui::Env& env) { env.setObject<Players>(this); }

 private:
  std::unique_ptr<QObject> idle_;  // owns the timer that lets the libraries' code go
};

// The players of the view's environment; nullptr where none was put (a view
// mounted alone: its notes and circles stay idle).
Players* players(const ui::Env& env);
Players* players(const ui::CtxBase& c);

}  // namespace media
