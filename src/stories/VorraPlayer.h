#pragma once
// The short-video player: one video streamed from the service with the
// sign-in headers, looping, played only while its page is the current one,
// muted from outside; its position as a fraction, shared with the scrub bar
// through the page's controller (VorraCtl); and the scrub bar (VorraBar).
#include <memory>

#include "async/Store.h"
#include "platform/VideoPlayer.h"
#include "ui/Ui.h"

namespace stories {

// The player's newest frame at the size it is drawn (VorraPlayer.cpp).
struct VorraScaled;

// Playback position (0…1) and seeking, shared by a page's player and bar.
class VorraCtl : public async::Store {
 public:
  async::Published<double> p{this, 0.0};
  // The bar is being dragged: the player's position reports wait meanwhile.
  bool dragging = false;
  std::weak_ptr<platform::VideoPlayer> player;
  // Seeks to a fraction of the length (the caller clamps it); nothing while
  // the length is unknown.
  void seek(double fraction);
};

struct VorraPlayer {
  QString path;
  bool active = false;
  bool muted = false;
  bool fit = false;  // true: the whole picture on black; false: it fills and is cropped
  // Whether it may hold a player at all. While its tab is hidden it holds
  // none: the decoder, the stream and the frames go, the position stays, and
  // the page that was playing keeps its last frame to show until a new player
  // has caught up with where it was.
  bool loaded = true;
  std::shared_ptr<VorraCtl> ctl;

  // Position reports come at most this often.
  static constexpr qint64 kTickMs = 100;

  struct State {
    std::shared_ptr<platform::VideoPlayer> player;
    quint64 serial = 0;
    bool fit = false;  // taken once, when the player is made
    bool was = false;  // the last activity applied
    // Where a player let go of was; its successor seeks there once it knows
    // its length. Negative: nowhere to go back to.
    qint64 resumeAt = -1;
    // The last frame of a player let go of while it played, shown until its
    // successor shows a frame from where it left off.
    QImage still;
    std::shared_ptr<VorraScaled> scaled = makeScaled();
  };
  static std::shared_ptr<VorraScaled> makeScaled();
  ui::View body(ui::Ctx<State>& c) const;
};

struct VorraBar {
  std::shared_ptr<VorraCtl> ctl;
  static constexpr double kHeight = 30;
  struct State {
    bool on = false;  // a drag is under way
  };
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace stories
