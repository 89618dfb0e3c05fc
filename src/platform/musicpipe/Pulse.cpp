/*
 * Keeps two connections to the sound server on libpulse's own threads: one reads and sets the
 * default output's volume, the other tells whether a stream of this process is muted there. Both
 * sit on a shared link that hands over a context each time the server answers and makes a new one
 * after a failure. A server event only starts a fresh query, whose answer updates the state.
 * Changes then go through Qt's queue to the thread the object lives on.
 */
#include "Pulse.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <pulse/pulseaudio.h>

#include "PulseBits.h"
#include <unistd.h>

namespace musicpipe {

// ---- PulseLink ----------------------------------------------------------------

namespace {

constexpr int kRetryMs = 1000;

void onLinkState(pa_context*, void* self) { static_cast<PulseLink*>(self)->stateChanged(); }
void onLinkRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
  static_cast<PulseLink*>(self)->retry();
}

}  // namespace

PulseLink::PulseLink(Events ev) : ev_(std::move(ev)) {}

PulseLink::~PulseLink() {
  if (loop_) pulse::shutDown(loop_, retry_, ctx_);
}

// Without a loop there is nothing to retry on, so false is final then. Otherwise it only means not
// connected yet, and the timer keeps trying.
bool PulseLink::start(int waitMs) {
  loop_ = pulse::startLoop();
  if (!loop_) return false;
  pulse::connectAndWait(loop_, [this] { connectNow(); }, answered_, waitMs);
  pa_threaded_mainloop_lock(loop_);
  const bool up = up_;
  pa_threaded_mainloop_unlock(loop_);
  return up;
}

void PulseLink::locked(const std::function<void(pa_context*)>& fn) {
  if (!loop_) return fn(nullptr);
  // libpulse's thread already holds the loop lock while it runs callbacks and must not take it
  // again, so a call from there goes straight to fn.
  const bool inLoop = pa_threaded_mainloop_in_thread(loop_);
  if (!inLoop) pa_threaded_mainloop_lock(loop_);
  fn(up_ ? ctx_ : nullptr);
  if (!inLoop) pa_threaded_mainloop_unlock(loop_);
}

bool PulseLink::inThread() const { return loop_ && pa_threaded_mainloop_in_thread(loop_); }

void PulseLink::connectNow() {
  ctx_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Kelvo");
  if (!ctx_) {
    answered_ = true;
    return scheduleRetry();
  }
  pa_context_set_state_callback(ctx_, onLinkState, this);
  // No autospawn: a server is the desktop's to start, not ours.
  if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    const pa_context_state_t s = pa_context_get_state(ctx_);
    // Failed states were told through the callback already.
    if (s != PA_CONTEXT_FAILED && s != PA_CONTEXT_TERMINATED) {
      answered_ = true;
      scheduleRetry();
    }
  }
}

void PulseLink::stateChanged() {
  if (!ctx_) return;
  const pa_context_state_t s = pa_context_get_state(ctx_);
  if (s == PA_CONTEXT_READY) {
    up_ = true;
    answered_ = true;
    if (ev_.ready) ev_.ready(ctx_);
    return;
  }
  if (s != PA_CONTEXT_FAILED && s != PA_CONTEXT_TERMINATED) return;
  // The exchange tells of a loss once per broken connection. An attempt that fails before it was
  // ready finds up_ false and only arms the next retry.
  const bool was = std::exchange(up_, false);
  answered_ = true;
  if (was && ev_.lost) ev_.lost();
  // The context is let go on the retry, outside its own callback.
  scheduleRetry();
}

void PulseLink::scheduleRetry() {
  pulse::arm(loop_, retry_, kRetryMs, onLinkRetry, this);
}

void PulseLink::retry() {
  if (up_) return;
  // Release clears the callbacks before it disconnects, so stateChanged() does not take the old
  // context's end for another failure.
  pulse::release(ctx_);
  connectNow();
}

// ---- PulseVolume --------------------------------------------------------------

namespace {

// The closing call and an error both set eol and carry no sink. The loudest channel stands for the
// whole output, capped at full: 32768 and 49152 against a norm of 65536 give 0.75, while 98304
// gives 1.0.
void onSink(pa_context*, const pa_sink_info* i, int eol, void* self) {
  if (eol || !i) return;
  const float v = float(pa_cvolume_max(&i->volume)) / float(PA_VOLUME_NORM);
  static_cast<PulseVolume*>(self)->gotVolume(std::min(v, 1.0f), i->name, i->volume.channels);
}

void onServer(pa_context* c, const pa_server_info* i, void* self) {
  if (!i || !i->default_sink_name) return;
  pa_operation* op = pa_context_get_sink_info_by_name(c, i->default_sink_name, onSink, self);
  if (op) pa_operation_unref(op);
}

void onEvent(pa_context* c, pa_subscription_event_type_t, uint32_t, void* self) {
  static_cast<PulseVolume*>(self)->refresh(c);
}

}  // namespace

PulseVolume* PulseVolume::make() {
  auto* p = new PulseVolume;
  p->link_ = std::make_unique<PulseLink>(PulseLink::Events{
      .ready =
          [p](pa_context* c) {
            pa_context_set_subscribe_callback(c, onEvent, p);
            const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr)) pa_operation_unref(op);
            p->refresh(c);
          },
      .lost = [p] { p->lost(); },
  });
  // No server now: the player's own volume serves for this run.
  if (!p->link_->start(1000)) return delete p, nullptr;
  // The first answer, so the bar starts at the real level.
  QElapsedTimer t;
  t.start();
  while (!p->ready_.load() && t.elapsed() < 1000) QThread::msleep(5);
  // Returned even when no level came within that second; available() stays false until gotVolume()
  // runs.
  return p;
}

// As the first member declared, link_ would be destroyed last. It goes by hand so that the pulse
// thread has stopped before the mutex and sink name its callbacks use are gone.
PulseVolume::~PulseVolume() { link_.reset(); }

void PulseVolume::refresh(pa_context* c) {
  if (pa_operation* op = pa_context_get_server_info(c, onServer, this)) pa_operation_unref(op);
}

void PulseVolume::lost() {
  // Until it is back (and its default output known again) the player's
  // own volume serves.
  ready_.store(false);
  std::lock_guard lock(m_);
  sink_.clear();
}

void PulseVolume::gotVolume(float v, const char* sink, unsigned channels) {
  {
    std::lock_guard lock(m_);
    sink_ = QByteArray(sink);
    channels_ = std::max(1u, channels);
  }
  ready_.store(true);
  const bool first = !std::exchange(everReady_, true);
  // set() has already put its value in volume_, so the echo differs only by rounding: 0.3 is sent
  // as 19660 of 65536 and comes back as 0.29999, within the 0.001 margin.
  const float old = volume_.exchange(v);
  // Our own change coming back is no news; someone else's is (and so is
  // another level found on a server that came back).
  if (first || std::abs(old - v) < 0.001f || std::abs(v - setByUs_.load()) < 0.001f) return;
  QPointer<PulseVolume> self(this);
  QMetaObject::invokeMethod(this, [self, v] {
    if (self && self->onChanged) self->onChanged(v);
  }, Qt::QueuedConnection);
}

void PulseVolume::set(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  setByUs_.store(v);
  volume_.store(v);
  QByteArray sink;
  unsigned channels;
  {
    // Copied out so that m_ is free before the loop lock is taken below. gotVolume() takes m_ with
    // the loop lock held, so holding m_ while waiting for that lock could deadlock.
    std::lock_guard lock(m_);
    sink = sink_;
    channels = channels_;
  }
  if (sink.isEmpty()) return;
  pa_cvolume cv;
  pa_cvolume_set(&cv, channels, pa_volume_t(v * PA_VOLUME_NORM));
  link_->locked([&](pa_context* c) {
    if (!c) return;
    if (pa_operation* op = pa_context_set_sink_volume_by_name(c, sink.constData(), &cv, nullptr, nullptr))
      pa_operation_unref(op);
  });
}

// ---- PulseCork ----------------------------------------------------------------

namespace {

void onInput(pa_context*, const pa_sink_input_info* i, int eol, void* self) {
  auto* p = static_cast<PulseCork*>(self);
  // A failed listing ends here too, with a negative eol, so pending_ still comes down.
  if (eol) {
    p->listed();
    return;
  }
  if (!i) return;
  const char* pid = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_PROCESS_ID);
  const bool ours = pid && QByteArray(pid) == QByteArray::number(qint64(::getpid()));
  p->gotInput(ours, i->mute != 0);
}

}  // namespace

std::unique_ptr<PulseCork> PulseCork::make() {
  std::unique_ptr<PulseCork> p(new PulseCork);
  PulseCork* raw = p.get();
  p->link_ = std::make_unique<PulseLink>(PulseLink::Events{
      .ready =
          [raw](pa_context* c) {
            pa_context_set_subscribe_callback(
                c, [](pa_context* cc, pa_subscription_event_type_t, uint32_t, void* s) { static_cast<PulseCork*>(s)->query(cc); },
                raw);
            if (pa_operation* op = pa_context_subscribe(c, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
              pa_operation_unref(op);
            raw->query(c);
          },
      // The listings under way went with the connection.
      .lost = [raw] { raw->pending_ = 0; },
  });
  // Nothing waits for the server: it reports once it answers.
  p->link_->start(0);
  return p;
}

PulseCork::~PulseCork() { link_.reset(); }

void PulseCork::query(pa_context* c) {
  // Listings asked while one runs are read as one: the last end reports.
  if (pending_++ == 0) anyMuted_ = false;
  // Without an operation no closing call will come, so the count is taken back at once.
  if (pa_operation* op = pa_context_get_sink_input_info_list(c, onInput, this)) pa_operation_unref(op);
  else --pending_;
}

void PulseCork::gotInput(bool ours, bool muted) { anyMuted_ = anyMuted_ || (ours && muted); }

// Two queries close together raise pending_ to 2: the first end lowers it to 1 and returns, the
// second reaches 0 and compares. held_ outlives a lost connection, so the first full listing after
// it is measured against what was last reported.
void PulseCork::listed() {
  if (pending_ > 0 && --pending_ > 0) return;
  if (anyMuted_ == held_) return;
  held_ = anyMuted_;
  QPointer<PulseCork> self(this);
  QMetaObject::invokeMethod(this, [self, h = held_] {
    if (self && self->onHeld) self->onHeld(h);
  }, Qt::QueuedConnection);
}

}  // namespace musicpipe
