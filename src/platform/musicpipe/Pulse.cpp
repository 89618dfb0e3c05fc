#include "Pulse.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <pulse/pulseaudio.h>
#include <unistd.h>

namespace musicpipe {

namespace {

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

void onEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
  static_cast<PulseVolume*>(self)->refresh();
}

void onState(pa_context* c, void* loop) {
  const pa_context_state_t s = pa_context_get_state(c);
  if (s == PA_CONTEXT_READY || s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED)
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

}  // namespace

PulseVolume* PulseVolume::make() {
  auto* p = new PulseVolume;
  p->loop_ = pa_threaded_mainloop_new();
  if (!p->loop_) return delete p, nullptr;
  p->ctx_ = pa_context_new(pa_threaded_mainloop_get_api(p->loop_), "Kelvo");
  if (!p->ctx_) return delete p, nullptr;
  pa_context_set_state_callback(p->ctx_, onState, p->loop_);
  // No autospawn: a machine without a server stays without one.
  if (pa_context_connect(p->ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || pa_threaded_mainloop_start(p->loop_) < 0)
    return delete p, nullptr;
  pa_threaded_mainloop_lock(p->loop_);
  pa_context_state_t s;
  while ((s = pa_context_get_state(p->ctx_)) != PA_CONTEXT_READY && s != PA_CONTEXT_FAILED && s != PA_CONTEXT_TERMINATED)
    pa_threaded_mainloop_wait(p->loop_);
  if (s != PA_CONTEXT_READY) {
    pa_threaded_mainloop_unlock(p->loop_);
    delete p;
    return nullptr;
  }
  pa_context_set_subscribe_callback(p->ctx_, onEvent, p);
  if (pa_operation* op = pa_context_subscribe(p->ctx_, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr))
    pa_operation_unref(op);
  pa_threaded_mainloop_unlock(p->loop_);
  p->refresh();
  // The first answer, so the bar starts at the real level.
  QElapsedTimer t;
  t.start();
  while (!p->ready_.load() && t.elapsed() < 1000) QThread::msleep(5);
  return p;
}

PulseVolume::~PulseVolume() {
  if (loop_) pa_threaded_mainloop_stop(loop_);
  if (ctx_) {
    pa_context_disconnect(ctx_);
    pa_context_unref(ctx_);
  }
  if (loop_) pa_threaded_mainloop_free(loop_);
}

void PulseVolume::refresh() {
  // Called on the pulse thread (events) or with the loop unlocked.
  const bool onLoop = pa_threaded_mainloop_in_thread(loop_);
  if (!onLoop) pa_threaded_mainloop_lock(loop_);
  if (pa_operation* op = pa_context_get_server_info(ctx_, onServer, this)) pa_operation_unref(op);
  if (!onLoop) pa_threaded_mainloop_unlock(loop_);
}

void PulseVolume::gotVolume(float v, const char* sink, unsigned channels) {
  {
    std::lock_guard lock(m_);
    sink_ = QByteArray(sink);
    channels_ = std::max(1u, channels);
  }
  const bool first = !ready_.exchange(true);
  const float old = volume_.exchange(v);
  // Our own change coming back is no news; someone else's is.
  if (first || std::abs(old - v) < 0.001f || std::abs(v - setByUs_.load()) < 0.001f) return;
  QMetaObject::invokeMethod(this, [this, v] {
    if (onChanged) onChanged(v);
  }, Qt::QueuedConnection);
}

void PulseVolume::set(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  setByUs_.store(v);
  volume_.store(v);
  QByteArray sink;
  unsigned channels;
  {
    std::lock_guard lock(m_);
    sink = sink_;
    channels = channels_;
  }
  if (sink.isEmpty()) return;
  pa_cvolume cv;
  pa_cvolume_set(&cv, channels, pa_volume_t(v * PA_VOLUME_NORM));
  pa_threaded_mainloop_lock(loop_);
  if (pa_operation* op = pa_context_set_sink_volume_by_name(ctx_, sink.constData(), &cv, nullptr, nullptr))
    pa_operation_unref(op);
  pa_threaded_mainloop_unlock(loop_);
}

namespace {

void onCorkState(pa_context* c, void* self) {
  if (pa_context_get_state(c) != PA_CONTEXT_READY) return;
  auto* p = static_cast<PulseCork*>(self);
  pa_context_set_subscribe_callback(
      c, [](pa_context*, pa_subscription_event_type_t, uint32_t, void* s) { static_cast<PulseCork*>(s)->query(); }, p);
  if (pa_operation* op = pa_context_subscribe(c, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr)) pa_operation_unref(op);
  p->query();
}

void onInput(pa_context*, const pa_sink_input_info* i, int eol, void* self) {
  auto* p = static_cast<PulseCork*>(self);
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
  p->loop_ = pa_threaded_mainloop_new();
  if (!p->loop_) return nullptr;
  p->ctx_ = pa_context_new(pa_threaded_mainloop_get_api(p->loop_), "Kelvo");
  if (!p->ctx_) return nullptr;
  pa_context_set_state_callback(p->ctx_, onCorkState, p.get());
  if (pa_context_connect(p->ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || pa_threaded_mainloop_start(p->loop_) < 0)
    return nullptr;
  return p;
}

PulseCork::~PulseCork() {
  if (loop_) pa_threaded_mainloop_stop(loop_);
  if (ctx_) {
    pa_context_disconnect(ctx_);
    pa_context_unref(ctx_);
  }
  if (loop_) pa_threaded_mainloop_free(loop_);
}

void PulseCork::query() {
  // Listings asked while one runs are read as one: the last end reports.
  if (pending_++ == 0) anyMuted_ = false;
  if (pa_operation* op = pa_context_get_sink_input_info_list(ctx_, onInput, this)) pa_operation_unref(op);
}

void PulseCork::gotInput(bool ours, bool muted) { anyMuted_ = anyMuted_ || (ours && muted); }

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
