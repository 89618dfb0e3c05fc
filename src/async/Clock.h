#pragma once
// Time for the whole program. Sleeps, debounces, polls and animations read the
// process clock, which tests replace with a VirtualClock and step by hand.
#include <QtGlobal>
#include <coroutine>
#include <functional>
#include <map>

#include "async/Task.h"

namespace async {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds, for measuring intervals.
  virtual qint64 nowMs() const = 0;
  // Wall time in Unix milliseconds, for dates shown to people.
  virtual qint64 wallMs() const = 0;
  // One-shot timer: fn runs on the main thread after delayMs. Returns an id.
  virtual quint64 schedule(qint64 delayMs, std::function<void()> fn) = 0;
  // Forgets a timer that has not fired yet; unknown ids are ignored.
  virtual void unschedule(quint64 id) = 0;

  qint64 wallSecs() const { return wallMs() / 1000; }
};

// The process clock: the real one unless a test installed another.
Clock& clock();
// Installs c as the process clock (nullptr restores the real one). The caller
// keeps ownership and must restore before c dies.
void setClock(Clock* c);

class RealClock final : public Clock {
 public:
  RealClock();
  ~RealClock() override;
  qint64 nowMs() const override;
  qint64 wallMs() const override;
  quint64 schedule(qint64 delayMs, std::function<void()> fn) override;
  void unschedule(quint64 id) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// A clock that only moves when told. advance() fires due timers in time order
// and runs the queued work after each, so a chain of sleeps unrolls exactly.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(qint64 wallStartMs = 1'760'000'000'000LL) : wall0_(wallStartMs) {}
  qint64 nowMs() const override { return now_; }
  qint64 wallMs() const override { return wall0_ + now_; }
  quint64 schedule(qint64 delayMs, std::function<void()> fn) override;
  void unschedule(quint64 id) override;

  void advance(qint64 ms);
  void setWallMs(qint64 ms) { wall0_ = ms - now_; }
  std::size_t pending() const { return timers_.size(); }

 private:
  qint64 now_ = 0;
  qint64 wall0_;
  quint64 next_ = 0;
  // (due, id) keeps timers of equal due time in the order they were made.
  std::map<std::pair<qint64, quint64>, std::function<void()>> timers_;
};

// Installs a VirtualClock for the lifetime of this object.
class ScopedVirtualClock {
 public:
  explicit ScopedVirtualClock(qint64 wallStartMs = 1'760'000'000'000LL) : clock_(wallStartMs) { setClock(&clock_); }
  ~ScopedVirtualClock() { setClock(nullptr); }
  VirtualClock* operator->() { return &clock_; }
  VirtualClock& get() { return clock_; }

 private:
  VirtualClock clock_;
};

// co_await sleep(ms): true after the full time, false when the task was
// cancelled first (then it returns at once).
class sleep {
 public:
  explicit sleep(qint64 ms) : ms_(ms) {}

  bool await_ready() const noexcept { return false; }

  template <detail::HasToken P>
  void await_suspend(std::coroutine_handle<P> h) {
    start(h.promise().token(), h);
  }

  bool await_resume() const noexcept { return ok_; }

 private:
  void start(Token tok, std::coroutine_handle<> h);

  qint64 ms_;
  bool ok_ = true;
};

}  // namespace async
