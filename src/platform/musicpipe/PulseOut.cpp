#include "PulseOut.h"

#include <pulse/pulseaudio.h>
#include <utility>

#include "Decoder.h"
#include "PulseBits.h"

namespace musicpipe {

namespace {

constexpr int kRetryMs = 1000;
constexpr std::size_t kFrameBytes = sizeof(float) * kChannels;

void onContext(pa_context*, void* self) { static_cast<PulseOut*>(self)->contextState(); }
void onStream(pa_stream*, void* self) { static_cast<PulseOut*>(self)->streamState(); }
void onWrite(pa_stream*, std::size_t n, void* self) { static_cast<PulseOut*>(self)->write(n); }
void onLeaving(pa_stream* s, void* self) { static_cast<PulseOut*>(self)->leavingState(s); }
void onRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) { static_cast<PulseOut*>(self)->retry(); }

void unref(pa_operation* op) {
  if (op) pa_operation_unref(op);
}

}  // namespace

PulseOut::PulseOut(Events ev) : ev_(std::move(ev)) {
  loop_ = pulse::startLoop();
  // A server that does not answer soon is taken for none (it is looked for
  // again in the background).
  if (loop_) pulse::connectAndWait(loop_, [this] { connectNow(); }, answered_, 1500);
}

PulseOut::~PulseOut() {
  if (loop_)
    pulse::shutDown(loop_, retry_, ctx_, [this] {
      dropStream();
      cutLeaving();
    });
}

void PulseOut::locked(const std::function<void()>& fn) {
  if (!loop_) return fn();
  pa_threaded_mainloop_lock(loop_);
  fn();
  pa_threaded_mainloop_unlock(loop_);
}

void PulseOut::connectNow() {
  ctx_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Kelvo");
  if (!ctx_) {
    answered_ = true;
    scheduleRetry(kRetryMs);
    return;
  }
  pa_context_set_state_callback(ctx_, onContext, this);
  // No autospawn: a server is the desktop's to start, not ours.
  if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 && ctx_) {
    const pa_context_state_t s = pa_context_get_state(ctx_);
    if (s != PA_CONTEXT_FAILED && s != PA_CONTEXT_TERMINATED) {
      // Refused before it began: the same as a failed attempt.
      pa_context_set_state_callback(ctx_, nullptr, nullptr);
      pa_context_unref(ctx_);
      ctx_ = nullptr;
      const bool was = up_.exchange(false);
      answered_ = true;
      if ((was || tellFailure_) && ev_.server) ev_.server(false);
      tellFailure_ = false;
      scheduleRetry(kRetryMs);
    }
  }
}

void PulseOut::contextState() {
  if (!ctx_) return;
  const pa_context_state_t s = pa_context_get_state(ctx_);
  if (s == PA_CONTEXT_READY) {
    up_.store(true);
    everUp_.store(true);
    answered_ = true;
    tellFailure_ = false;
    if (ev_.server) ev_.server(true);
    return;
  }
  if (s != PA_CONTEXT_FAILED && s != PA_CONTEXT_TERMINATED) return;
  dropStream();
  const bool was = up_.exchange(false);
  answered_ = true;
  if ((was || tellFailure_) && ev_.server) ev_.server(false);
  tellFailure_ = false;
  // The context is let go on the retry, outside its own callback.
  scheduleRetry(kRetryMs);
}

void PulseOut::scheduleRetry(int ms) {
  pulse::arm(loop_, retry_, ms, onRetry, this);
}

void PulseOut::retry() {
  if (up_.load()) return;
  pulse::release(ctx_);
  connectNow();
}

void PulseOut::retryNow() {
  locked([this] {
    if (up_.load()) return;
    tellFailure_ = true;
    scheduleRetry(0);
  });
}

bool PulseOut::play() {
  if (!loop_) return false;
  bool ok = false;
  locked([&] {
    if (!up_.load() || !ctx_) return;
    if (stream_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) dropStream();
    if (stream_) {
      unref(pa_stream_cork(stream_, 0, nullptr, nullptr));
      // After running dry at an end the server asks for nothing more: offer
      // what there is room for now.
      if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
        const std::size_t n = pa_stream_writable_size(stream_);
        if (n > 0 && n != std::size_t(-1)) write(n);
      }
      ok = true;
      return;
    }
    const pa_sample_spec samples{PA_SAMPLE_FLOAT32NE, uint32_t(kRate), uint8_t(kChannels)};
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, ev_.role);
    stream_ = pa_stream_new_with_proplist(ctx_, ev_.name, &samples, nullptr, props);
    pa_proplist_free(props);
    if (!stream_) return;
    pa_stream_set_state_callback(stream_, onStream, this);
    pa_stream_set_write_callback(stream_, onWrite, this);
    // A fifth of a second queued at the server: a pause, a seek or a new
    // track is heard that soon, and the clock is that close to the sound.
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(200 * PA_USEC_PER_MSEC, &samples));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
      dropStream();
      return;
    }
    ok = true;
  });
  return ok;
}

void PulseOut::pause() {
  locked([this] {
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) unref(pa_stream_cork(stream_, 1, nullptr, nullptr));
  });
}

void PulseOut::drop() {
  locked([this] { dropStream(); });
}

void PulseOut::dropStream() {
  if (ev_.pending) ev_.pending->store(0);
  if (!stream_) return;
  pa_stream* s = std::exchange(stream_, nullptr);
  pa_stream_set_write_callback(s, nullptr, nullptr);
  if (pa_stream_get_state(s) == PA_STREAM_CREATING) {
    // Not ours to cut yet: unreferenced now, the context would keep it, and
    // once made the server would keep it playing silence (shown in the
    // desktop's mixer, keeping the device awake) for as long as this
    // connection lives. A video that loops or is paused right after its
    // play does this at every turn.
    pa_stream_set_state_callback(s, onLeaving, this);
    leaving_.push_back(s);
    return;
  }
  pa_stream_set_state_callback(s, nullptr, nullptr);
  if (pa_stream_get_state(s) == PA_STREAM_READY) pa_stream_disconnect(s);
  pa_stream_unref(s);
}

void PulseOut::leavingState(pa_stream* s) {
  const pa_stream_state_t st = pa_stream_get_state(s);
  if (st == PA_STREAM_CREATING || st == PA_STREAM_UNCONNECTED) return;
  pa_stream_set_state_callback(s, nullptr, nullptr);
  if (st == PA_STREAM_READY) pa_stream_disconnect(s);
  std::erase(leaving_, s);
  pa_stream_unref(s);
}

void PulseOut::cutLeaving() {
  // The connection goes next, and every stream on the server with it.
  for (pa_stream* s : std::exchange(leaving_, {})) {
    pa_stream_set_state_callback(s, nullptr, nullptr);
    pa_stream_unref(s);
  }
}

void PulseOut::streamState() {
  if (!stream_) return;
  const pa_stream_state_t s = pa_stream_get_state(stream_);
  if (s != PA_STREAM_FAILED && s != PA_STREAM_TERMINATED) return;
  // The device went (its sink removed, say) while the server stays: the
  // stream is lost; the next play makes a new one.
  dropStream();
  if (ctx_ && pa_context_get_state(ctx_) == PA_CONTEXT_READY && ev_.server) ev_.server(false);
}

void PulseOut::write(std::size_t bytes) {
  if (!stream_) return;
  void* data = nullptr;
  std::size_t n = bytes;
  if (pa_stream_begin_write(stream_, &data, &n) < 0 || !data) return;
  n -= n % kFrameBytes;
  const qint64 got = n > 0 && ev_.pull ? ev_.pull(static_cast<char*>(data), qint64(n)) : 0;
  if (got <= 0) {
    pa_stream_cancel_write(stream_);
    return;
  }
  pa_stream_write(stream_, data, std::size_t(got), nullptr, 0, PA_SEEK_RELATIVE);
  pa_usec_t lat = 0;
  int negative = 0;
  if (ev_.pending && pa_stream_get_latency(stream_, &lat, &negative) == 0)
    ev_.pending->store(negative ? 0 : qint64(lat) * kRate / 1000000);
}

}  // namespace musicpipe
