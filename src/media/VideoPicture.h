#pragma once
// The picture of a playing video: the player's newest frame, painted by the
// view layer (no native video surface), fitted into or filling its frame.
#include <memory>
#include <optional>

#include "platform/VideoPlayer.h"
#include "ui/Ui.h"

namespace media {

struct VideoPicture {
  std::shared_ptr<platform::VideoPlayer> player;
  quint64 serial = 0;  // the frame to paint; a new serial repaints
  bool fill = false;   // true: cover the frame (the caller clips); false: fit inside it
  bool circle = false;  // cut to the circle of its frame as the caller's circle clip cuts it
  ui::View body() const;
  friend bool operator==(const VideoPicture&, const VideoPicture&) = default;
};

// The picture `frame` returns, fitted into or filling its frame; `key` names
// the picture shown (a new key repaints). With `cut`, cut to that shape laid
// in its frame, with the pixels a clip to the same shape leaves: that clip
// then needs no layer of its own, and a missing frame costs nothing.
ui::View FramePicture(QString key, std::function<QImage()> frame, bool fill,
                      std::optional<ui::Shape> cut = std::nullopt);

// A player whose changes rebuild the view that holds it: connects the
// player's signals to `poke`, which the view turns into a state write.
void watchPlayer(platform::VideoPlayer& p, std::function<void(bool frame)> poke);

// Stops a player whose view leaves the screen. Its connections hold the
// view's state, which holds the player: cutting them lets both go.
void releasePlayer(const std::shared_ptr<platform::VideoPlayer>& p);

}  // namespace media
