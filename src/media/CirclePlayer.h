#pragma once
// The player inside a round video circle: it plays the stream muted and
// endlessly while the circle is on screen; given the sound it starts again
// from the beginning, unmuted, and stops a playing voice note; losing the
// sound mutes it where it is.
#include <functional>
#include <memory>

#include "async/Store.h"
#include "platform/VideoPlayer.h"
#include "ui/Ui.h"

namespace media {

// The mark of the round video that plays with sound: its id, empty when
// none. The app has one (media::Players, in the view environment).
class CircleHub : public async::Store {
 public:
  async::Published<QString> sound{this};
};

struct CirclePlayer {
  QString path;
  bool sound = false;
  std::function<void(double)> onProgress;

  struct State {
    std::shared_ptr<platform::VideoPlayer> player;
    quint64 serial = 0;
    bool snd = false;  // what the player was last set to
  };
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace media
