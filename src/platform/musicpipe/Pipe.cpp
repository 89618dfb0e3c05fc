#include "Pipe.h"

#include <QCoreApplication>
#include <QTimer>
#include <cmath>
#include <cstring>

#include "HttpSource.h"
#include "PulseOut.h"

extern "C" {
#include <libavutil/log.h>
}

namespace musicpipe {

// One item's shared state: what the threads read and write.
struct Pipe::Item {
  quint64 gen = 0;
  Ring ring{std::size_t(kRate) * kChannels * 2};  // two seconds
  std::atomic<bool> stop{false};
  std::atomic<bool> decodeDone{false};
  std::atomic<bool> ended{false};
  std::atomic<long long> frames{0};   // real frames handed to the device since the base
  std::atomic<double> base{0};        // seconds at the last seek
  std::atomic<bool> starving{true};   // the ring ran dry before the end
  std::atomic<double> seekTo{-1};     // asked of the decoder
  std::unique_ptr<QThread> decoder;
};

namespace {

struct HttpReader final : ByteReader {
  explicit HttpReader(HttpSource& s) : src(s) {}
  int read(unsigned char* buf, int n) override { return src.read(buf, n); }
  long long seek(long long off, int whence) override { return src.seek(off, whence); }
  HttpSource& src;
};

// What the output pulls from: the ring, then the tap and the gain.
class RingDevice {
 public:
  RingDevice(platform::SampleTap* tap, std::atomic<float>& gain) : tap_(tap), gain_(gain) {}
  std::shared_ptr<Pipe::Item> item;  // changed on the output thread only, under the output's lock
  std::function<void(bool starving)> onStarve;
  std::function<void()> onEnd;

  qint64 pull(char* data, qint64 maxlen) {
    const std::size_t want = std::size_t(maxlen) / sizeof(float) / kChannels * kChannels;
    if (!item || want == 0) return 0;
    auto* out = reinterpret_cast<float*>(data);
    const std::size_t got = item->ring.read(out, want);
    const int frames = int(got / kChannels);
    if (frames > 0) {
      if (!prepared_) {
        if (tap_) tap_->prepare(kRate, kChannels);
        prepared_ = true;
      }
      if (tap_) tap_->process(out, frames, kChannels);
      const float g = gain_.load(std::memory_order_relaxed);
      if (g != 1.0f)
        for (std::size_t i = 0; i < got; ++i) out[i] *= g;
      item->frames.fetch_add(frames, std::memory_order_relaxed);
    }
    if (got == want) {
      setStarving(false);
      return qint64(got * sizeof(float));
    }
    if (item->decodeDone.load(std::memory_order_acquire) && !item->ring.staleAhead() && item->ring.readable() == 0) {
      if (got == 0 && !item->ended.exchange(true) && onEnd) onEnd();
      return qint64(got * sizeof(float));
    }
    // Waiting for the network: silence, so the device keeps running.
    std::memset(out + got, 0, (want - got) * sizeof(float));
    setStarving(got == 0);
    return qint64(want * sizeof(float));
  }
  void follow(std::shared_ptr<Pipe::Item> it) {
    item = std::move(it);
    prepared_ = false;
  }

 private:
  void setStarving(bool s) {
    if (!item || item->starving.exchange(s) == s) return;
    if (onStarve) onStarve(s);
  }
  platform::SampleTap* tap_;
  std::atomic<float>& gain_;
  bool prepared_ = false;
};

}  // namespace

// Lives on the output thread: the server's stream (or, where no sound server
// was ever there, a clock that takes the samples at a device's pace) and
// what it pulls from.
class OutputWorker final : public QObject {
 public:
  OutputWorker(Pipe* pipe, platform::SampleTap* tap) : pipe_(pipe), dev_(tap, gain) {}
  std::atomic<float> gain{1};
  std::atomic<qint64> pending{0};  // frames pulled and not heard yet

  void setItem(std::shared_ptr<Pipe::Item> it) {
    stopOutput();
    const quint64 gen = it ? it->gen : 0;
    withDev([&] {
      dev_.follow(std::move(it));
      dev_.onStarve = [this, gen](bool s) {
        pipe_->post(gen, [s](Pipe& p) {
          if (p.status() != platform::MusicOut::Status::Paused)
            p.setStatus(s ? platform::MusicOut::Status::Waiting : platform::MusicOut::Status::Playing);
        });
      };
      dev_.onEnd = [this, gen] {
        pipe_->post(gen, [gen](Pipe& p) {
          // The player hears first: the next track it loads takes over
          // without a pause between the two.
          if (p.onEnded) p.onEnded();
          if (p.hasItem() && p.gen() == gen) p.setStatus(platform::MusicOut::Status::Paused);
        });
      };
    });
  }
  void start() {
    if (!dev_.item) return;
    ensurePulse();
    if (pulse_->up()) {
      silent_.reset();
      if (pulse_->play()) {
        running_ = true;
        return;
      }
      return lost();
    }
    if (!pulse_->everUp()) return startSilent();
    // The server was here and went: look for it now; its answer decides
    // (it plays when the server is back, the listener is told otherwise).
    askedServer_ = true;
    pulse_->retryNow();
  }
  void pause() {
    running_ = false;
    askedServer_ = false;
    if (pulse_) pulse_->pause();
    if (silent_) silent_->stop();
  }
  void stopOutput() {
    running_ = false;
    askedServer_ = false;
    if (pulse_) pulse_->drop();
    silent_.reset();
    pending.store(0);
  }

 private:
  void ensurePulse() {
    if (pulse_) return;
    PulseOut::Events ev;
    ev.pull = [this](char* data, qint64 max) { return dev_.pull(data, max); };
    ev.pending = &pending;
    QPointer<QObject> self(this);
    ev.server = [this, self](bool up) {
      QMetaObject::invokeMethod(this, [this, self, up] {
        if (self) server(up);
      }, Qt::QueuedConnection);
    };
    pulse_ = std::make_unique<PulseOut>(std::move(ev));
  }
  void startSilent() {
    if (!silent_) {
      silent_ = std::make_unique<QTimer>();
      silent_->setInterval(20);
      QObject::connect(silent_.get(), &QTimer::timeout, this, [this] {
        static constexpr int kFrames = kRate / 50;
        float buf[kFrames * kChannels];
        withDev([&] { dev_.pull(reinterpret_cast<char*>(buf), sizeof buf); });
      });
    }
    silent_->start();
    running_ = true;
  }
  // The server came or went (output thread).
  void server(bool up) {
    if (up) {
      // A clock that stood in for a device gives way to the real one, and a
      // play that waited for the server goes on.
      const bool wasSilent = silent_ && silent_->isActive();
      silent_.reset();
      if ((wasSilent || askedServer_) && dev_.item) {
        askedServer_ = false;
        if (!pulse_->play()) return lost();
        running_ = true;
      }
      pipe_->postAny([](Pipe& p) { p.serverBack(); });
      return;
    }
    if (running_ || askedServer_) lost();
  }
  void lost() {
    running_ = false;
    askedServer_ = false;
    pending.store(0);
    pipe_->postAny([](Pipe& p) { p.outputLost(); });
  }
  template <class F>
  void withDev(F&& fn) {
    if (pulse_) pulse_->locked(fn);
    else fn();
  }

  Pipe* pipe_;
  RingDevice dev_;
  std::unique_ptr<PulseOut> pulse_;
  std::unique_ptr<QTimer> silent_;
  bool running_ = false;      // the output was started and not paused since
  bool askedServer_ = false;  // a play waits for the server's answer
};

Pipe::Pipe(platform::SampleTap* tap)
    : tap_(tap),
      corkFollow_({.status = [this] { return status_; },
                   .pause = [this] { pauseOutput(); },
                   .interruption =
                       [this](bool began, bool resume) {
                         if (onInterruption) onInterruption(began, resume);
                       }}) {
  av_log_set_level(AV_LOG_ERROR);  // a damaged frame skipped is no news
  outThread_.setObjectName(QStringLiteral("music-out"));
  worker_ = new OutputWorker(this, tap_);
  worker_->moveToThread(&outThread_);
  QObject::connect(&outThread_, &QThread::finished, worker_, &QObject::deleteLater);
  outThread_.start(QThread::TimeCriticalPriority);
}

Pipe::~Pipe() {
  if (cork_) cork_->onHeld = nullptr;
  cork_.reset();
  stopItem();
  QMetaObject::invokeMethod(worker_, [w = worker_] { w->stopOutput(); }, Qt::BlockingQueuedConnection);
  outThread_.quit();
  outThread_.wait();
}

void Pipe::postAny(std::function<void(Pipe&)> fn) {
  QPointer<QObject> self(this);
  QMetaObject::invokeMethod(this, [self, this, fn = std::move(fn)] {
    if (self) fn(*this);
  }, Qt::QueuedConnection);
}

void Pipe::outputLost() {
  lost_ = true;
  setStatus(Status::Paused);
  if (onOutput) onOutput(false);
}

void Pipe::serverBack() {
  if (!lost_) return;
  lost_ = false;
  if (onOutput) onOutput(true);
  if (wantPlay_ && item_) play();
}

void Pipe::post(quint64 gen, std::function<void(Pipe&)> fn) {
  QPointer<QObject> self(this);
  QMetaObject::invokeMethod(this, [self, this, gen, fn = std::move(fn)] {
    if (self && item_ && item_->gen == gen) fn(*this);
  }, Qt::QueuedConnection);
}

void Pipe::setStatus(Status s) {
  if (s == status_) return;
  status_ = s;
  if (onStatus) onStatus();
}

void Pipe::stopItem() {
  if (!item_) return;
  auto it = std::move(item_);
  it->stop.store(true);
  it->ring.wake();
  QMetaObject::invokeMethod(worker_, [w = worker_] { w->setItem(nullptr); }, Qt::BlockingQueuedConnection);
  if (it->decoder) {
    it->decoder->wait();
  }
}

void Pipe::load(const QNetworkRequest& req) {
  stopItem();
  duration_ = 0;
  wantPlay_ = false;
  seekDone_ = nullptr;
  auto it = std::make_shared<Item>();
  it->gen = ++gen_;
  item_ = it;
  const quint64 gen = it->gen;
  Item* raw = it.get();
  it->decoder.reset(QThread::create([this, it, raw, req, gen] {
    HttpSource src(req, raw->stop);
    HttpReader reader(src);
    DecodeEvents ev;
    ev.duration = [this, gen](double d) { post(gen, [d](Pipe& p) { p.duration_ = d; }); };
    ev.failed = [this, gen](const QString& why) {
      post(gen, [why](Pipe& p) {
        p.setStatus(Status::Paused);
        if (p.onFailed) p.onFailed(why);
      });
    };
    ev.seeked = [this, gen] {
      post(gen, [](Pipe& p) {
        if (auto d = std::move(p.seekDone_)) d();
      });
    };
    DecodeJob job(reader, raw->ring, raw->stop, raw->seekTo, raw->decodeDone, ev);
    job.run();
  }));
  it->decoder->setObjectName(QStringLiteral("music-decode"));
  it->decoder->start();
  QMetaObject::invokeMethod(worker_, [w = worker_, it] { w->setItem(it); }, Qt::BlockingQueuedConnection);
  setStatus(Status::Paused);
}

void Pipe::clear() {
  wantPlay_ = false;
  stopItem();
  duration_ = 0;
  setStatus(Status::Paused);
}

void Pipe::play() {
  corkFollow_.chose();
  if (!item_ || item_->ended.load()) {
    if (item_ && item_->ended.load()) seek(0, nullptr);
    if (!item_) return;
  }
  wantPlay_ = true;
  QMetaObject::invokeMethod(worker_, [w = worker_] { w->start(); }, Qt::QueuedConnection);
  // Without the server it waits for the answer to the look for it.
  setStatus(item_->starving.load() || lost_ ? Status::Waiting : Status::Playing);
}

void Pipe::pause() {
  corkFollow_.chose();
  wantPlay_ = false;
  pauseOutput();
}

void Pipe::pauseOutput() {
  if (!item_) return;
  QMetaObject::invokeMethod(worker_, [w = worker_] { w->pause(); }, Qt::QueuedConnection);
  setStatus(Status::Paused);
}

void Pipe::setCork(std::unique_ptr<CorkEvents> cork) {
  cork_ = std::move(cork);
  if (!cork_) return;
  QPointer<QObject> self(this);
  cork_->onHeld = [self, this](bool held) {
    if (self) corkFollow_.held(held);
  };
}

void Pipe::seek(double secs, std::function<void()> done) {
  if (!item_ || !std::isfinite(secs)) return;
  secs = std::max(0.0, secs);
  if (duration_ > 0) secs = std::min(secs, duration_);
  item_->base.store(secs);
  item_->frames.store(0);
  item_->ended.store(false);
  item_->decodeDone.store(false);
  seekDone_ = std::move(done);
  item_->seekTo.store(secs, std::memory_order_release);
  item_->ring.wake();
}

double Pipe::position() const {
  if (!item_) return 0;
  // What was handed to the server less what it has not played yet.
  const long long heard = item_->frames.load(std::memory_order_relaxed) - worker_->pending.load(std::memory_order_relaxed);
  return item_->base.load() + double(std::max(0LL, heard)) / kRate;
}

void Pipe::setVolume(float v) { worker_->gain.store(std::clamp(v, 0.0f, 1.0f)); }

}  // namespace musicpipe
