#include "async/Worker.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWaitCondition>
#include <deque>

namespace async::detail {
namespace {

// Work handed to the pool and not back yet, and the completions waiting to
// run on the main thread.
struct Inbox {
  QMutex lock;
  QWaitCondition idle;
  int inFlight = 0;
  std::deque<std::function<void()>> done;
};

Inbox& inbox() {
  static Inbox b;
  return b;
}

// Runs the completions that came back (main thread).
void runDone() {
  std::deque<std::function<void()>> ready;
  {
    QMutexLocker l(&inbox().lock);
    ready.swap(inbox().done);
  }
  for (auto& fn : ready) fn();
}

}  // namespace

void runOnPool(std::function<void()> work, std::function<void()> done) {
  auto* app = QCoreApplication::instance();
  if (!app) {
    work();
    done();
    return;
  }
  {
    QMutexLocker l(&inbox().lock);
    ++inbox().inFlight;
  }
  QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)]() mutable {
    try {
      work();
    } catch (...) {
      // The result stays empty; the waiting task resumes without one.
    }
    {
      QMutexLocker l(&inbox().lock);
      inbox().done.push_back(std::move(done));
      if (--inbox().inFlight == 0) inbox().idle.wakeAll();
    }
    if (auto* a = QCoreApplication::instance()) QMetaObject::invokeMethod(a, [] { runDone(); }, Qt::QueuedConnection);
  });
}

void settleWorkers() {
  {
    QMutexLocker l(&inbox().lock);
    while (inbox().inFlight > 0) inbox().idle.wait(&inbox().lock);
  }
  runDone();
}

}  // namespace async::detail
