#pragma once
// libpulse housekeeping that every connection of ours does alike. Call with
// the threaded loop's lock held (or from its own thread).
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

}  // namespace musicpipe::pulse
