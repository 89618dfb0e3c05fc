#pragma once
// Helpers for tests: run the queued work and the virtual clock until a task
// has finished.
#include <QCoreApplication>
#include <QElapsedTimer>

#include "async/Clock.h"
#include "async/Task.h"

namespace async {

// Drains queued work, then advances the virtual clock (when one is installed)
// in steps of stepMs until the task is done or maxMs has passed. Returns
// whether the task finished.
template <class T>
bool runUntilDone(Task<T>& t, VirtualClock* vc = nullptr, qint64 maxMs = 600'000, qint64 stepMs = 10) {
  drain();
  if (vc) {
    for (qint64 spent = 0; !t.done(); spent += stepMs) {
      if (spent > maxMs) return false;
      vc->advance(stepMs);
    }
    return true;
  }
  QElapsedTimer timer;
  timer.start();
  while (!t.done()) {
    if (timer.elapsed() > maxMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    drain();
  }
  return true;
}

}  // namespace async
