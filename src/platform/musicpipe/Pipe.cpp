#include "Pipe.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>
#include <cmath>
#include <cstring>

#include "HttpSource.h"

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

// What the sink pulls from: the ring, then the tap and the gain.
class RingDevice final : public QIODevice {
 public:
  RingDevice(platform::SampleTap* tap, std::atomic<float>& gain) : tap_(tap), gain_(gain) {}
  std::shared_ptr<Pipe::Item> item;  // set on the output thread only
  std::function<void(bool starving)> onStarve;
  std::function<void()> onEnd;

  qint64 readData(char* data, qint64 maxlen) override {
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
  qint64 writeData(const char*, qint64) override { return -1; }
  qint64 bytesAvailable() const override { return 1 << 16; }
  bool isSequential() const override { return true; }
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

// Lives on the output thread: the sink (or the silent clock) and the device.
class OutputWorker final : public QObject {
 public:
  OutputWorker(Pipe* pipe, platform::SampleTap* tap) : pipe_(pipe), dev_(tap, gain) {}
  std::atomic<float> gain{1};

  void setItem(std::shared_ptr<Pipe::Item> it) {
    stopOutput();
    dev_.follow(std::move(it));
    const quint64 gen = dev_.item ? dev_.item->gen : 0;
    dev_.onStarve = [this, gen](bool s) {
      pipe_->post(gen, [s](Pipe& p) {
        if (p.status() != platform::MusicOut::Status::Paused)
          p.setStatus(s ? platform::MusicOut::Status::Waiting : platform::MusicOut::Status::Playing);
      });
    };
    dev_.onEnd = [this, gen] {
      pipe_->post(gen, [](Pipe& p) {
        p.setStatus(platform::MusicOut::Status::Paused);
        if (p.onEnded) p.onEnded();
      });
    };
  }
  void start() {
    if (!dev_.item) return;
    if (!dev_.isOpen()) dev_.open(QIODevice::ReadOnly);
    if (sink_ && sink_->state() == QAudio::IdleState) {
      // It ran out at the end; after a seek back it starts afresh.
      sink_->stop();
      sink_.reset();
    }
    if (sink_) {
      sink_->resume();
      return;
    }
    if (silent_) {
      silent_->start();
      return;
    }
    const QAudioDevice out = QMediaDevices::defaultAudioOutput();
    QAudioFormat f;
    f.setSampleRate(kRate);
    f.setChannelCount(kChannels);
    f.setSampleFormat(QAudioFormat::Float);
    if (!out.isNull() && out.isFormatSupported(f)) {
      sink_ = std::make_unique<QAudioSink>(out, f);
      sink_->setBufferSize(kRate * kChannels * int(sizeof(float)) / 5);  // 200 ms
      QObject::connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State s) {
        if (s == QAudio::StoppedState && sink_ && sink_->error() != QAudio::NoError) deviceLost();
      });
      sink_->start(&dev_);
      if (sink_->state() != QAudio::StoppedState) return;
      sink_.reset();
    }
    // No device: take the samples at the pace a device would.
    silent_ = std::make_unique<QTimer>();
    silent_->setInterval(20);
    QObject::connect(silent_.get(), &QTimer::timeout, this, [this] {
      static constexpr int kFrames = kRate / 50;
      float buf[kFrames * kChannels];
      dev_.read(reinterpret_cast<char*>(buf), sizeof buf);
    });
    silent_->start();
  }
  void pause() {
    if (sink_) sink_->suspend();
    if (silent_) silent_->stop();
  }
  void stopOutput() {
    if (sink_) {
      sink_->stop();
      sink_.reset();
    }
    silent_.reset();
    dev_.close();
  }

 private:
  void deviceLost() {
    const quint64 gen = dev_.item ? dev_.item->gen : 0;
    sink_.reset();
    pipe_->post(gen, [](Pipe& p) {
      p.setStatus(platform::MusicOut::Status::Paused);
      if (p.onInterruption) p.onInterruption(true, false);
    });
  }
  Pipe* pipe_;
  RingDevice dev_;
  std::unique_ptr<QAudioSink> sink_;
  std::unique_ptr<QTimer> silent_;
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
  QMetaObject::invokeMethod(worker_, [w = worker_] { w->start(); }, Qt::QueuedConnection);
  setStatus(item_->starving.load() ? Status::Waiting : Status::Playing);
}

void Pipe::pause() {
  corkFollow_.chose();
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
}

double Pipe::position() const {
  if (!item_) return 0;
  return item_->base.load() + double(item_->frames.load(std::memory_order_relaxed)) / kRate;
}

void Pipe::setVolume(float v) { worker_->gain.store(std::clamp(v, 0.0f, 1.0f)); }

}  // namespace musicpipe
