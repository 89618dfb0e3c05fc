#pragma once
// co_await offMain<T>(fn): runs fn on a pool thread and resumes the task on
// the main loop with its result. For work that would freeze the window
// (parsing a large document, decoding). fn must not touch main-thread state
// nor wait for the main thread.
// When the waiting task is cancelled first it resumes at once with nothing;
// the work still runs to its end and its result is dropped.
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

#include "async/Task.h"

namespace async {

namespace detail {
// Runs work on the global thread pool, then done on the main thread. Without
// an application object both run here and now.
void runOnPool(std::function<void()> work, std::function<void()> done);
// Waits for the work on the pool to end and runs what came back (main thread).
// The virtual clock calls it before it moves: under it, work off the main
// thread takes no time, so tests stay deterministic.
void settleWorkers();
}  // namespace detail

template <class T>
class offMain {
 public:
  explicit offMain(std::function<T()> fn) : fn_(std::move(fn)) {}

  bool await_ready() const noexcept { return false; }

  template <detail::HasToken P>
  void await_suspend(std::coroutine_handle<P> h) {
    start(h.promise().token(), h);
  }

  // The result, or nothing when the task was cancelled before it came.
  std::optional<T> await_resume() { return std::move(slot_->value); }

 private:
  struct Slot {
    std::optional<T> value;
    bool settled = false;
    int cancelId = 0;
  };

  void start(Token tok, std::coroutine_handle<> h) {
    auto slot = slot_;
    if (tok->cancelled()) {
      slot->settled = true;
      post([h] { h.resume(); });
      return;
    }
    // Written by the pool thread, read on the main thread once the queued
    // completion runs: the event queue orders the two.
    auto result = std::make_shared<std::optional<T>>();
    slot->cancelId = tok->onCancel([slot, h] {
      if (slot->settled) return;
      slot->settled = true;
      post([h] { h.resume(); });
    });
    detail::runOnPool([fn = std::move(fn_), result] { result->emplace(fn()); },
                      [slot, result, tok, h] {
                        if (slot->settled) return;
                        slot->settled = true;
                        tok->remove(slot->cancelId);
                        slot->value = std::move(*result);
                        post([h] { h.resume(); });
                      });
  }

  std::function<T()> fn_;
  std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
};

}  // namespace async
