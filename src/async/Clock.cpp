/*
 * Provides a clock driven by Qt timers, one stepped by hand, and the sleep awaitable that runs on
 * whichever is current. A sleep schedules a callback that posts the task's resumption to the run
 * queue. Stepping by hand drains that queue after each timer, so follow-up sleeps register before
 * the next due time is picked.
 */
#include "async/Clock.h"

#include "async/Worker.h"
#include "async/Race.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <unordered_map>

namespace async {

namespace {
Clock* g_clock = nullptr;
}

Clock& clock() {
  if (g_clock) return *g_clock;
  static RealClock real;
  return real;
}

void setClock(Clock* c) { g_clock = c; }

struct RealClock::Impl {
  QElapsedTimer started;
  quint64 next = 0;
  std::unordered_map<quint64, QTimer*> timers;
};

RealClock::RealClock() : d(std::make_unique<Impl>()) { d->started.start(); }

RealClock::~RealClock() {
  for (auto& [id, t] : d->timers) delete t;
}

qint64 RealClock::nowMs() const { return d->started.elapsed(); }

qint64 RealClock::wallMs() const { return QDateTime::currentMSecsSinceEpoch(); }

quint64 RealClock::schedule(qint64 delayMs, std::function<void()> fn) {
  quint64 id = ++d->next;
  auto* t = new QTimer;
  t->setSingleShot(true);
  t->setTimerType(Qt::PreciseTimer);
  QObject::connect(t, &QTimer::timeout, t, [this, id, fn = std::move(fn)] {
    auto it = d->timers.find(id);
    if (it == d->timers.end()) return;
    // This runs inside the timer's own signal, so deletion is deferred; erasing before fn() makes
    // an unschedule of this id from fn a no-op.
    it->second->deleteLater();
    d->timers.erase(it);
    fn();
  });
  d->timers.emplace(id, t);
  t->start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
  return id;
}

void RealClock::unschedule(quint64 id) {
  auto it = d->timers.find(id);
  if (it == d->timers.end()) return;
  it->second->stop();
  it->second->deleteLater();
  d->timers.erase(it);
}

quint64 VirtualClock::schedule(qint64 delayMs, std::function<void()> fn) {
  quint64 id = ++next_;
  timers_.emplace(std::pair{now_ + std::max<qint64>(delayMs, 0), id}, std::move(fn));
  return id;
}

void VirtualClock::unschedule(quint64 id) {
  std::erase_if(timers_, [id](auto& kv) { return kv.first.second == id; });
}

void VirtualClock::advance(qint64 ms) {
  const qint64 target = now_ + std::max<qint64>(ms, 0);
  detail::settleWorkers();
  drain();
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    auto it = timers_.begin();
    // Time stops at each due point: from 0, advance(100) firing a timer at 30 that schedules 50
    // more also fires that one, at 80.
    now_ = std::max(now_, it->first.first);
    auto fn = std::move(it->second);
    timers_.erase(it);
    fn();
    detail::settleWorkers();
    drain();
  }
  now_ = target;
  drain();
}

void sleep::start(Token tok, std::coroutine_handle<> h) {
  if (tok->cancelled()) {
    ok_ = false;
    post([h] { h.resume(); });
    return;
  }
  // Whichever of the timer and the cancel comes first resumes the task.
  Clock* c = &clock();
  // The cancel callback is built before schedule() returns the id, so it holds this shared cell
  // and reads the id only on cancel.
  auto timer = std::make_shared<quint64>(0);
  *timer = c->schedule(ms_, resumeOnce(tok, h, [this, c, timer] {
    ok_ = false;
    c->unschedule(*timer);
  }));
}

}  // namespace async
