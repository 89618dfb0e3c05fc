#include "Server.h"

#include <QElapsedTimer>
#include <pulse/pulseaudio.h>

namespace qtmedia {

namespace {

// A fresh connection: ready, failed, or no answer within a short wait.
bool answers() {
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return false;
  pa_context* ctx = pa_context_new(pa_mainloop_get_api(loop), "Kelvo");
  bool ok = false;
  if (ctx && pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    QElapsedTimer t;
    t.start();
    for (;;) {
      const pa_context_state_t s = pa_context_get_state(ctx);
      if (s == PA_CONTEXT_READY) {
        ok = true;
        break;
      }
      if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED || t.elapsed() > 500) break;
      // Waits at most 50 ms for the next event, so a server that does not
      // answer cannot hold us.
      if (pa_mainloop_prepare(loop, 50'000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) break;
    }
    pa_context_disconnect(ctx);
  }
  if (ctx) pa_context_unref(ctx);
  pa_mainloop_free(loop);
  return ok;
}

}  // namespace

bool soundServerAnswers() { return answers(); }

}  // namespace qtmedia
