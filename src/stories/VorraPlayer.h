#pragma once
// The short-video player: one video streamed from the service with the
// sign-in headers, looping, played only while its page is the current one,
// muted from outside; its position as a fraction, shared with the scrub bar
// through the page's controller (VorraCtl); and the scrub bar (VorraBar).
#include <deque>
#include <functional>
#include <memory>

#include "async/Store.h"
#include "platform/VideoPlayer.h"
#include "ui/Ui.h"

namespace stories {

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

// The players of a feed's pages, handed from page to page. A page that
// leaves the few kept around the one shown gives its player back, and the
// next page to come near takes it and opens its own video on it: turning
// pages then makes no player and drops none, each of which left the heap a
// little fuller. A player given back lets go of its video at once (its
// bytes, decoder, frames and sound): the page that slides in next takes it
// soon, and until then it holds nothing. Two are kept idle: at the end of
// the feed, where pages leave and none comes, both are there when the user
// turns back; in between, one is.
class VorraPlayers {
 public:
  static constexpr std::size_t kSpare = 2;
  using Make = std::function<std::shared_ptr<platform::VideoPlayer>()>;
  // An idle player; with none idle, one made by `make` (none when that fails).
  std::shared_ptr<platform::VideoPlayer> take(const Make& make);
  // Takes back a page's player: it is cut from that page and closed. Past
  // kSpare idle ones, the one idle longest goes.
  void give(std::shared_ptr<platform::VideoPlayer> player);
  // Lets go of the idle players: a hidden feed keeps none.
  void clear() { idle_.clear(); }

 private:
  std::deque<std::shared_ptr<platform::VideoPlayer>> idle_;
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
  // The feed's players, taken and given back; none: the page makes its own
  // and drops it.
  std::shared_ptr<VorraPlayers> players;

  // Position reports come at most this often.
  static constexpr qint64 kTickMs = 100;

  struct State {
    std::shared_ptr<platform::VideoPlayer> player;
    // The player's frame to show; 0 until it has one of this page's video.
    quint64 serial = 0;
    bool fit = false;  // taken once, when the player is made
    bool was = false;  // the last activity applied
    // Where a player let go of was; its successor seeks there once it knows
    // its length. Negative: nowhere to go back to.
    qint64 resumeAt = -1;
    // The last frame of a player let go of while it played, shown until its
    // successor shows a frame from where it left off.
    QImage still;
  };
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
