#include "PulseIn.h"

#include <pulse/pulseaudio.h>

#include "PulseBits.h"

namespace musicpipe {

namespace {

void onContext(pa_context*, void* self) { static_cast<PulseIn*>(self)->contextState(); }
void onStream(pa_stream*, void* self) { static_cast<PulseIn*>(self)->streamState(); }
void onRead(pa_stream*, std::size_t, void* self) { static_cast<PulseIn*>(self)->read(); }

}  // namespace

PulseIn::PulseIn(Events ev, int rate, const char* name) : ev_(std::move(ev)), rate_(rate), name_(name) {
  loop_ = pulse::startLoop();
  if (!loop_) return;
  pulse::connectAndWait(
      loop_,
      [this] {
        ctx_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Kelvo");
        if (!ctx_) {
          settled_ = true;
          return;
        }
        pa_context_set_state_callback(ctx_, onContext, this);
        // No autospawn: a server is the desktop's to start, not ours.
        if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) settled_ = true;
      },
      settled_, 1500);
}

PulseIn::~PulseIn() {
  if (loop_) pulse::shutDown(loop_, timer_, ctx_, [this] { dropStream(); });
}

void PulseIn::locked(const std::function<void()>& fn) {
  if (!loop_) return fn();
  pa_threaded_mainloop_lock(loop_);
  fn();
  pa_threaded_mainloop_unlock(loop_);
}

void PulseIn::stop() {
  locked([this] {
    dropStream();
    running_.store(false);
  });
}

void PulseIn::contextState() {
  if (!ctx_) return;
  const pa_context_state_t s = pa_context_get_state(ctx_);
  if (s == PA_CONTEXT_READY) {
    if (!stream_ && !settled_) openStream();
    return;
  }
  if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) fail();
}

void PulseIn::openStream() {
  const pa_sample_spec samples{PA_SAMPLE_FLOAT32NE, uint32_t(rate_), 1};
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "phone");
  stream_ = pa_stream_new_with_proplist(ctx_, name_.c_str(), &samples, nullptr, props);
  pa_proplist_free(props);
  if (!stream_) {
    settled_ = true;
    return;
  }
  pa_stream_set_state_callback(stream_, onStream, this);
  pa_stream_set_read_callback(stream_, onRead, this);
  // A tenth of a second a fragment: the meter and the file keep up with
  // the voice, and a lost server costs no more than that.
  pa_buffer_attr attr;
  attr.maxlength = uint32_t(-1);
  attr.tlength = uint32_t(-1);
  attr.prebuf = uint32_t(-1);
  attr.minreq = uint32_t(-1);
  attr.fragsize = uint32_t(pa_usec_to_bytes(100 * PA_USEC_PER_MSEC, &samples));
  if (pa_stream_connect_record(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
    dropStream();
    settled_ = true;
  }
}

void PulseIn::streamState() {
  if (!stream_) return;
  const pa_stream_state_t s = pa_stream_get_state(stream_);
  if (s == PA_STREAM_READY) {
    settled_ = true;
    running_.store(true);
    return;
  }
  if (s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED) fail();
}

void PulseIn::fail() {
  dropStream();
  settled_ = true;
  // Only a stream that ran can be lost; one that never started is a refusal.
  if (running_.exchange(false)) {
    lost_.store(true);
    if (ev_.lost) ev_.lost();
  }
}

void PulseIn::dropStream() {
  if (!stream_) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulseIn::read() {
  while (stream_ && pa_stream_readable_size(stream_) > 0) {
    const void* data = nullptr;
    std::size_t n = 0;
    if (pa_stream_peek(stream_, &data, &n) < 0) return;
    if (n == 0) return;  // nothing queued after all
    // A hole (data null, n set) is samples the server lost: nothing to keep.
    if (data && ev_.samples) ev_.samples(static_cast<const float*>(data), n / sizeof(float));
    pa_stream_drop(stream_);
  }
}

}  // namespace musicpipe
