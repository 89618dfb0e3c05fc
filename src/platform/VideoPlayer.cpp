#include "platform/VideoPlayer.h"

#include <QCoreApplication>

#include "platform/MediaLibrary.h"

namespace platform {

namespace {

// The library's engine behind the app's QObject: its callbacks become the
// signals.
class LoadedVideoPlayer : public VideoPlayer {
 public:
  explicit LoadedVideoPlayer(std::unique_ptr<VideoEngine> e) : e_(std::move(e)) {
    e_->onChanged = [this] { Q_EMIT changed(); };
    e_->onFrame = [this] { Q_EMIT frameReady(); };
    e_->onEnded = [this] { Q_EMIT ended(); };
  }
  ~LoadedVideoPlayer() override {
    // What the engine says while it stops reaches nobody: this is going.
    e_->onChanged = e_->onFrame = e_->onEnded = nullptr;
    e_.reset();
  }
  void open(const QNetworkRequest& req) override { e_->open(req); }
  void play() override { e_->play(); }
  void pause() override { e_->pause(); }
  void seek(qint64 ms) override { e_->seek(ms); }
  void setMuted(bool m) override { e_->setMuted(m); }
  void setLooping(bool l) override { e_->setLooping(l); }
  Status status() const override { return e_->status(); }
  bool playing() const override { return e_->playing(); }
  qint64 position() const override { return e_->position(); }
  qint64 duration() const override { return e_->duration(); }
  QImage frame() const override { return e_->frame(); }
  quint64 frameSerial() const override { return e_->frameSerial(); }

 private:
  std::unique_ptr<VideoEngine> e_;
};

// Where the media library is missing: every video fails to open, on a later
// turn, as one that cannot be decoded does.
class NoVideoPlayer : public VideoPlayer {
 public:
  void open(const QNetworkRequest&) override {
    status_ = Status::Loading;
    QMetaObject::invokeMethod(
        this,
        [this] {
          status_ = Status::Failed;
          Q_EMIT changed();
        },
        Qt::QueuedConnection);
  }
  void play() override {}
  void pause() override {}
  void seek(qint64) override {}
  void setMuted(bool) override {}
  void setLooping(bool) override {}
  Status status() const override { return status_; }
  bool playing() const override { return false; }
  qint64 position() const override { return 0; }
  qint64 duration() const override { return 0; }
  QImage frame() const override { return {}; }
  quint64 frameSerial() const override { return 0; }

 private:
  Status status_ = Status::Idle;
};

}  // namespace

void chooseMediaBackend() {
  // Must be settled before Qt Multimedia loads its first backend.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  // Decoded frames become images on the processor. Where the display offers
  // GL, QVideoFrame::toImage otherwise converts them on a GL context of its
  // own, and the first round video in a conversation loads the whole GL
  // stack for it (without a graphics card Mesa's software rasteriser and
  // LLVM, 50-60 MB resident) to convert pictures a few hundred pixels wide.
  // This attribute is what Qt Multimedia reads to stay on the processor;
  // the app has no widgets that would draw through GL.
  QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
}

std::unique_ptr<VideoPlayer> makeVideoPlayer(const MediaLibrary* lib) {
  if (!lib) return std::make_unique<NoVideoPlayer>();
  chooseMediaBackend();
  return std::make_unique<LoadedVideoPlayer>(std::unique_ptr<VideoEngine>(lib->api().makeVideo()));
}

std::unique_ptr<VideoPlayer> VideoPlayer::real() { return makeVideoPlayer(MediaLibrary::shared()); }

}  // namespace platform
