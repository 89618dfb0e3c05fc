#pragma once
// Waiting on the real event loop in tests that speak over loopback sockets.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include "async/Executor.h"

namespace testsupport {

// Runs the event loop (and the queued task work) until pred holds or ms pass.
inline bool waitFor(const std::function<bool()>& pred, int ms = 8000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    async::drain();
  }
  return true;
}

}  // namespace testsupport
