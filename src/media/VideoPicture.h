#pragma once
// The picture of a playing video: the player's newest frame, painted by the
// view layer (no native video surface), fitted into or filling its frame.
#include <memory>

#include "platform/VideoPlayer.h"
#include "ui/Ui.h"

namespace media {

struct VideoPicture {
  std::shared_ptr<platform::VideoPlayer> player;
  quint64 serial = 0;  // the frame to paint; a new serial repaints
  bool fill = false;   // true: cover the frame (the caller clips); false: fit inside it
  ui::View body() const;
  friend bool operator==(const VideoPicture&, const VideoPicture&) = default;
};

// The picture `frame` returns, fitted into or filling its frame; `key` names
// the picture shown (a new key repaints).
ui::View FramePicture(QString key, std::function<QImage()> frame, bool fill);

// A player whose changes rebuild the view that holds it: connects the
// player's signals to `poke`, which the view turns into a state write.
void watchPlayer(platform::VideoPlayer& p, std::function<void(bool frame)> poke);

// Stops a player whose view leaves the screen. Its connections hold the
// view's state, which holds the player: cutting them lets both go.
void releasePlayer(const std::shared_ptr<platform::VideoPlayer>& p);

}  // namespace media
