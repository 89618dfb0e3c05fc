#pragma once
// Waiting in tests on the real event loop: for loopback sockets, worker
// threads and, through a step of the caller's, a virtual clock. The one wait
// of the tests: nothing here waits a fixed time.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

#include "async/Executor.h"

namespace testsupport {

// One round of the event loop and the queued task work; then, when nothing
// came, waits for the next event (a reply, a result posted from a worker,
// a timer) for at most `paceMs`.
inline void turnLoop(int paceMs) {
  bool busy = QCoreApplication::instance() &&
              QAbstractEventDispatcher::instance() &&
              QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
  busy |= async::drain();
  if (busy || paceMs <= 0 || !QAbstractEventDispatcher::instance()) return;
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(paceMs);
  QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  async::drain();
}

// Runs the event loop (and the queued task work) until pred holds or ms pass.
// `step`, when given, runs once a round after the events (it may move a
// virtual clock or lay out a harness); a round with nothing to do waits for
// the next event for at most `paceMs`.
inline bool waitFor(const std::function<bool()>& pred, int ms = 8000, const std::function<void()>& step = {},
                    int paceMs = 10) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return false;
    turnLoop(paceMs);
    if (step) step();
  }
  return true;
}

// Holds when `count` (requests in flight, pictures being made) has been
// zero on `rounds` checks in a row: what was started has ended and nothing
// new started from it. For waitFor's predicate.
class Quiet {
 public:
  explicit Quiet(std::function<int()> count, int rounds = 5) : count_(std::move(count)), rounds_(rounds) {}
  bool operator()() {
    seen_ = count_() == 0 ? seen_ + 1 : 0;
    return seen_ >= rounds_;
  }

 private:
  std::function<int()> count_;
  int rounds_;
  int seen_ = 0;
};

}  // namespace testsupport
