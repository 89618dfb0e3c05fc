/*
 * Keeps callbacks in posting order and at most one pending wake-up in the Qt event loop, which
 * drains them.
 */
#include "async/Executor.h"

#include <QCoreApplication>
#include <QObject>
#include <deque>

namespace async {
namespace {

struct Queue {
  std::deque<std::function<void()>> items;
  bool wakePosted = false;
};

Queue& queue() {
  static Queue q;
  return q;
}

void wake() {
  auto& q = queue();
  if (q.wakePosted) return;
  auto* app = QCoreApplication::instance();
  if (!app) return;  // without a loop only drain() runs the queue
  q.wakePosted = true;
  QMetaObject::invokeMethod(
      app,
      [] {
        // Cleared before draining, so work posted during the drain can request a wake-up of its
        // own.
        queue().wakePosted = false;
        drain();
      },
      Qt::QueuedConnection);
}

}  // namespace

void post(std::function<void()> fn) {
  queue().items.push_back(std::move(fn));
  wake();
}

bool drain() {
  auto& q = queue();
  bool ran = false;
  while (!q.items.empty()) {
    // Taken off the queue before the call, because fn may post or drain again.
    auto fn = std::move(q.items.front());
    q.items.pop_front();
    ran = true;
    fn();
  }
  return ran;
}

}  // namespace async
