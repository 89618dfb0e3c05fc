#include "Sound.h"

#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "../musicpipe/PulseOut.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace qtmedia {

using musicpipe::kChannels;
using musicpipe::kRate;

namespace {

// FFmpeg's reader over bytes in memory.
struct MemoryReader final : musicpipe::ByteReader {
  explicit MemoryReader(QByteArray b) : bytes(std::move(b)) {}
  int read(unsigned char* buf, int n) override {
    const qint64 left = bytes.size() - pos;
    if (left <= 0 || n <= 0) return AVERROR_EOF;
    const int k = int(std::min<qint64>(n, left));
    std::memcpy(buf, bytes.constData() + pos, std::size_t(k));
    pos += k;
    return k;
  }
  long long seek(long long off, int whence) override {
    if (whence & AVSEEK_SIZE) return bytes.size();
    whence &= ~AVSEEK_FORCE;
    qint64 to = -1;
    if (whence == SEEK_SET) to = off;
    else if (whence == SEEK_CUR) to = pos + off;
    else if (whence == SEEK_END) to = bytes.size() + off;
    if (to < 0 || to > bytes.size()) return -1;
    pos = to;
    return to;
  }
  QByteArray bytes;
  qint64 pos = 0;
};

}  // namespace

Sound::Sound(QByteArray bytes, const char* formats, Events ev) : bytes_(std::move(bytes)), ev_(std::move(ev)) {
  musicpipe::PulseOut::Events pe;
  pe.pull = [this](char* data, qint64 max) { return pull(data, max); };
  pe.pending = &pending_;
  pe.name = ev_.name;
  pe.role = ev_.role;
  pe.server = [this](bool up) {
    post([this, up] {
      if (!up) streaming_ = false;
      if (ev_.server) ev_.server(up);
    });
  };
  out_ = std::make_unique<musicpipe::PulseOut>(std::move(pe));

  decoder_.reset(QThread::create([this, formats] {
    MemoryReader in(bytes_);
    musicpipe::DecodeEvents de;
    de.duration = [this](double d) { duration_.store(d); };
    de.opened = [this] { post([this] { tellOpened(true); }); };
    de.failed = [this](const QString&) {
      // Broken off midway: what was decoded plays to its end.
      done_.store(true, std::memory_order_release);
      post([this] { tellOpened(false); });
    };
    musicpipe::DecodeJob job(in, ring_, stop_, seekTo_, done_, std::move(de));
    job.setFormats(formats);
    job.run();
  }));
  decoder_->setObjectName(QStringLiteral("sound-decode"));
  decoder_->start();
}

Sound::~Sound() {
  // The stream first: the pull reads the ring, which goes with this.
  out_.reset();
  stop_.store(true);
  ring_.wake();
  decoder_->wait();
}

void Sound::post(std::function<void()> fn) {
  // Dropped with this object: nothing is told after it is gone.
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void Sound::tellOpened(bool ok) {
  if (answered_) return;  // a failure after the start is no answer
  answered_ = true;
  open_ = ok;
  if (ev_.opened) ev_.opened(ok);
}

bool Sound::serverUp() const { return out_->up(); }

bool Sound::play() {
  if (!out_->up()) {
    out_->retryNow();
    streaming_ = false;
    return false;
  }
  if (endTold_.load()) seek(0);  // played out: from the start
  streaming_ = out_->play();
  return streaming_;
}

void Sound::pause() { out_->pause(); }

void Sound::release() {
  streaming_ = false;
  out_->drop();
}

void Sound::seek(double secs) {
  if (!std::isfinite(secs)) return;
  secs = std::max(0.0, secs);
  if (const double d = duration_.load(); d > 0) secs = std::min(secs, d);
  out_->locked([&] {
    base_.store(secs);
    frames_.store(0);
    nudge_.store(0);
    endTold_.store(false);
    done_.store(false, std::memory_order_release);
    seekTo_.store(secs, std::memory_order_release);
  });
  ring_.wake();
  // A stream that ran dry at the end asks for nothing more by itself.
  if (streaming_) out_->play();
}

void Sound::nudge(double secs) {
  const long long n = std::llround(secs * kRate);
  long long none = 0;
  if (n == 0 || !nudge_.compare_exchange_strong(none, n)) return;
  if (streaming_) out_->play();
}

double Sound::position() const {
  const long long heard = frames_.load(std::memory_order_relaxed) - pending_.load(std::memory_order_relaxed);
  double at = base_.load() + double(std::max(0LL, heard)) / kRate;
  if (const double d = duration_.load(); d > 0) at = std::min(at, d);
  return at;
}

qint64 Sound::pull(char* data, qint64 max) {
  auto* out = reinterpret_cast<float*>(data);
  const std::size_t want = std::size_t(max) / sizeof(float) / kChannels * kChannels;
  std::size_t at = 0;
  // A nudge first: samples skipped, or silence before the next ones.
  if (long long n = nudge_.load(); n > 0) {
    float scratch[1024];
    long long left = n;
    while (left > 0) {
      const std::size_t ask = std::size_t(std::min<long long>(left, std::size(scratch) / kChannels)) * kChannels;
      const std::size_t got = ring_.read(scratch, ask) / kChannels;
      if (got == 0) break;
      left -= qint64(got);
      frames_.fetch_add(qint64(got), std::memory_order_relaxed);
    }
    // Past the end there is nothing left to skip.
    if (done_.load(std::memory_order_acquire) && ring_.readable() == 0) left = 0;
    nudge_.store(left);
  } else if (n < 0) {
    const std::size_t quiet = std::min<std::size_t>(std::size_t(-n), want / kChannels);
    std::memset(out, 0, quiet * kChannels * sizeof(float));
    at = quiet * kChannels;
    nudge_.store(n + qint64(quiet));
  }
  const std::size_t got = ring_.read(out + at, want - at);
  frames_.fetch_add(qint64(got / kChannels), std::memory_order_relaxed);
  at += got;
  if (at == want) return qint64(want * sizeof(float));
  if (done_.load(std::memory_order_acquire) && !ring_.staleAhead() && ring_.readable() == 0) {
    // The end: what is queued at the server plays out, then it is heard.
    if (got == 0 && !endTold_.exchange(true)) {
      const int ms = int(pending_.load() * 1000 / kRate);
      post([this, ms] {
        QTimer::singleShot(ms, this, [this] {
          if (endTold_.load() && ev_.ended) ev_.ended();
        });
      });
    }
    return qint64(at * sizeof(float));
  }
  // The decoder is behind (just started or sought): silence meanwhile, so
  // the stream keeps running.
  std::memset(out + at, 0, (want - at) * sizeof(float));
  return qint64(want * sizeof(float));
}

}  // namespace qtmedia
