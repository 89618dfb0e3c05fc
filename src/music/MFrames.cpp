#include "music/MFrames.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "async/Clock.h"
#include "async/Executor.h"
#include "async/Race.h"

namespace music::frames {

namespace {

struct Waiter {
  async::Clock* clock;  // the clock its moment is on (tests put in their own)
  qint64 due;
  quint64 timer;
  std::function<void()> fn;
};

// Main thread only.
std::map<quint64, Waiter>& waiters() {
  static std::map<quint64, Waiter> all;
  return all;
}

// Runs what waits on `clock` for a moment that has come.
void runDue(async::Clock* clock) {
  const qint64 now = clock->nowMs();
  std::vector<std::function<void()>> due;
  auto& all = waiters();
  for (auto it = all.begin(); it != all.end();) {
    if (it->second.clock == clock && it->second.due <= now) {
      // Its own timer has not fired yet (or is this one): it runs now.
      clock->unschedule(it->second.timer);
      due.push_back(std::move(it->second.fn));
      it = all.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& fn : due) fn();
}

}  // namespace

quint64 at(double periodMs, std::function<void()> fn) {
  static quint64 ids = 0;
  const double period = std::max(1.0, periodMs);
  async::Clock* clock = &async::clock();
  const qint64 now = clock->nowMs();
  // The next whole multiple of the period, in whole milliseconds; the small
  // allowances keep 6 × (1000 / 24) on 250.
  const double k = std::floor(double(now) / period + 1e-6) + 1;
  const qint64 due = std::max(now + 1, qint64(std::ceil(k * period - 1e-6)));
  const quint64 id = ++ids;
  const quint64 timer = clock->schedule(due - now, [clock] { runDue(clock); });
  waiters()[id] = {clock, due, timer, std::move(fn)};
  return id;
}

void cancel(quint64 id) {
  auto& all = waiters();
  auto it = all.find(id);
  if (it == all.end()) return;
  // A clock a test put in may be gone by now (and its timers with it).
  if (it->second.clock == &async::clock()) it->second.clock->unschedule(it->second.timer);
  all.erase(it);
}

void next::start(async::Token tok, std::coroutine_handle<> h) {
  if (tok->cancelled()) {
    ok_ = false;
    async::post([h] { h.resume(); });
    return;
  }
  // Whichever of the frame and the cancel comes first resumes the task.
  auto frame = std::make_shared<quint64>(0);
  *frame = at(period_, async::resumeOnce(tok, h, [this, frame] {
    ok_ = false;
    cancel(*frame);
  }));
}

}  // namespace music::frames
