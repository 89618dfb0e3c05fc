#pragma once
// libpulse housekeeping that every connection of ours does alike. Call with
// the threaded loop's lock held (or from its own thread).
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <pulse/pulseaudio.h>

namespace musicpipe::pulse {

// Lets a context go; none of its callbacks runs after this.
inline void release(pa_context*& c) {
  if (!c) return;
  pa_context_set_state_callback(c, nullptr, nullptr);
  pa_context_set_subscribe_callback(c, nullptr, nullptr);
  pa_context_disconnect(c);
  pa_context_unref(c);
  c = nullptr;
}

// Arms the one-shot timer `t` (made on first use) to fire `ms` from now.
inline void arm(pa_threaded_mainloop* loop, pa_time_event*& t, int ms, pa_time_event_cb_t cb, void* self) {
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
  struct timeval tv;
  pa_gettimeofday(&tv);
  pa_timeval_add(&tv, pa_usec_t(ms) * PA_USEC_PER_MSEC);
  if (t) api->time_restart(t, &tv);
  else t = api->time_new(api, &tv, cb, self);
}

// A threaded loop, running; none when it cannot be made or started.
inline pa_threaded_mainloop* startLoop() {
  pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
  if (loop && pa_threaded_mainloop_start(loop) < 0) {
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
  }
  return loop;
}

// Runs `connect` under the loop's lock, then waits up to `ms` for the first
// attempt to end (`answered`, read under the lock). A local server answers
// within milliseconds.
inline void connectAndWait(pa_threaded_mainloop* loop, const std::function<void()>& connect, const bool& answered,
                           int ms) {
  pa_threaded_mainloop_lock(loop);
  connect();
  pa_threaded_mainloop_unlock(loop);
  QElapsedTimer t;
  t.start();
  for (;;) {
    pa_threaded_mainloop_lock(loop);
    const bool done = answered;
    pa_threaded_mainloop_unlock(loop);
    if (done || t.elapsed() >= ms) return;
    QThread::msleep(5);
  }
}

// Ends a connection. The timer, what `first` lets go and the context go while
// the loop that serves them is still there, with its lock held; then the
// loop. (The other way round the loop is freed with the context's io events
// still on it.)
inline void shutDown(pa_threaded_mainloop* loop, pa_time_event*& timer, pa_context*& c,
                     const std::function<void()>& first = {}) {
  pa_threaded_mainloop_lock(loop);
  if (timer) pa_threaded_mainloop_get_api(loop)->time_free(timer);
  timer = nullptr;
  if (first) first();
  release(c);
  pa_threaded_mainloop_unlock(loop);
  pa_threaded_mainloop_stop(loop);
  pa_threaded_mainloop_free(loop);
}

}  // namespace musicpipe::pulse
