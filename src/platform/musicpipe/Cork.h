#pragma once
// Another program taking the sound device. When something that outranks
// music starts (a call, say), the sound server holds our playback stream:
// it mutes it and asks us to pause; when that ends it lets go and asks us to
// go on. `CorkEvents` tells whether our stream is held (the real one reads
// the server's view of our stream through libpulse, Pulse.cpp; tests use
// their own), and `CorkFollow` turns that into the output's interruption:
// pause at once, and go on afterwards only when the hold paused us. A pause
// the listener chose stays a pause.
#include <functional>

#include "platform/MusicOut.h"

namespace musicpipe {

class CorkEvents {
 public:
  virtual ~CorkEvents() = default;
  // Whether the server holds our stream; main thread, only on a change.
  std::function<void(bool held)> onHeld;
};

class CorkFollow {
 public:
  // What the output does for a change: pause itself, and tell the player
  // an interruption began or ended (with whether it may resume).
  struct Out {
    std::function<platform::MusicOut::Status()> status;
    std::function<void()> pause;
    std::function<void(bool began, bool shouldResume)> interruption;
  };
  explicit CorkFollow(Out out) : out_(std::move(out)) {}

  void held(bool h) {
    if (h == held_) return;
    held_ = h;
    if (h) {
      pausedByHold_ = out_.status() != platform::MusicOut::Status::Paused;
      if (pausedByHold_) out_.pause();
      out_.interruption(true, false);
      return;
    }
    const bool resume = pausedByHold_ && out_.status() == platform::MusicOut::Status::Paused;
    pausedByHold_ = false;
    out_.interruption(false, resume);
  }
  // The listener paused or played during the hold: the end of the hold
  // must not undo that.
  void chose() { pausedByHold_ = false; }
  bool isHeld() const { return held_; }

 private:
  Out out_;
  bool held_ = false;
  bool pausedByHold_ = false;
};

}  // namespace musicpipe
