#pragma once
// The frames of the music animations and the player's clock. Things that
// change on screen together should change in the same frame: a frame of a
// period falls on a whole multiple of it on the process clock, and the first
// timer of a moment to fire runs everything waiting for that moment, so
// periods that divide each other (1/20 s, 1/10 s and the clock's 1/4 s)
// cost one rebuild and one paint for all of them.
#include <QtGlobal>
#include <coroutine>
#include <functional>

#include "async/Task.h"

namespace music {

// The frame rates of the music animations: those shown together share one,
// and each divides the player clock's quarter second.
// The wave card of the home page: its colours and its bars. The colours
// drift slowly under a heavy blur and the bars only hint at sound: twelve
// frames a second serve them.
inline constexpr double kHomeFrameMs = 1000.0 / 12;
// The full player: the aurora and the pulsing cover.
inline constexpr double kPlayerFrameMs = 1000.0 / 24;

namespace frames {

// Runs fn on the main thread at the next frame of `periodMs` (never now).
// Returns an id for cancel().
quint64 at(double periodMs, std::function<void()> fn);
// Forgets a waiting fn; ids that ran or are unknown are ignored.
void cancel(quint64 id);

// co_await next(periodMs): true at the next frame of that period, false when
// the task was cancelled first (then at once).
class next {
 public:
  explicit next(double periodMs) : period_(periodMs) {}

  bool await_ready() const noexcept { return false; }

  template <async::detail::HasToken P>
  void await_suspend(std::coroutine_handle<P> h) {
    start(h.promise().token(), h);
  }

  bool await_resume() const noexcept { return ok_; }

 private:
  void start(async::Token tok, std::coroutine_handle<> h);

  double period_;
  bool ok_ = true;
};

}  // namespace frames
}  // namespace music
