#include "platform/VideoPlayer.h"

#include <QCoreApplication>
#include <QPointer>
#include <optional>
#include <utility>

#include "platform/MediaLibrary.h"

namespace platform {

namespace {

// The library's engine behind the app's QObject: its callbacks become the
// signals. Made before the library is in, it takes the calls made until
// then and hands them to the engine once it comes (or fails the video, as a
// player without the library does).
class LoadedVideoPlayer : public VideoPlayer {
 public:
  LoadedVideoPlayer() = default;
  explicit LoadedVideoPlayer(std::unique_ptr<VideoEngine> e) { attach(std::move(e)); }
  ~LoadedVideoPlayer() override {
    if (!e_) return;
    // What the engine says while it stops reaches nobody: this is going.
    e_->onChanged = e_->onFrame = e_->onEnded = nullptr;
    e_.reset();
  }

  void attach(std::unique_ptr<VideoEngine> e) {
    e_ = std::move(e);
    e_->onChanged = [this] { Q_EMIT changed(); };
    e_->onFrame = [this] { Q_EMIT frameReady(); };
    e_->onEnded = [this] { Q_EMIT ended(); };
    const Told t = std::exchange(told_, {});
    if (t.looping) e_->setLooping(*t.looping);
    if (t.muted) e_->setMuted(*t.muted);
    if (t.req) e_->open(*t.req);
    if (t.seek) e_->seek(*t.seek);
    if (t.play) {
      if (*t.play) e_->play();
      else e_->pause();
    }
    Q_EMIT changed();
  }
  // No library: a video asked for fails, as without the library.
  void fail() {
    failed_ = true;
    if (told_.req) Q_EMIT changed();
  }

  void open(const QNetworkRequest& req) override {
    if (e_) return e_->open(req);
    told_.req = req;
    if (failed_) QMetaObject::invokeMethod(this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection);
  }
  void play() override { e_ ? e_->play() : void(told_.play = true); }
  void pause() override { e_ ? e_->pause() : void(told_.play = false); }
  void seek(qint64 ms) override { e_ ? e_->seek(ms) : void(told_.seek = ms); }
  void setMuted(bool m) override { e_ ? e_->setMuted(m) : void(told_.muted = m); }
  void setLooping(bool l) override { e_ ? e_->setLooping(l) : void(told_.looping = l); }
  void close() override { e_ ? e_->close() : void(told_ = {}); }
  Status status() const override {
    if (e_) return e_->status();
    if (!told_.req) return Status::Idle;
    return failed_ ? Status::Failed : Status::Loading;
  }
  bool playing() const override { return e_ && e_->playing(); }
  qint64 position() const override { return e_ ? e_->position() : 0; }
  qint64 duration() const override { return e_ ? e_->duration() : 0; }
  QImage frame() const override { return e_ ? e_->frame() : QImage(); }
  quint64 frameSerial() const override { return e_ ? e_->frameSerial() : 0; }

 private:
  // What was asked before the engine came; the last word of each kind.
  struct Told {
    std::optional<QNetworkRequest> req;
    std::optional<bool> play, muted, looping;
    std::optional<qint64> seek;
  };
  std::unique_ptr<VideoEngine> e_;
  Told told_;
  bool failed_ = false;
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
  void close() override { status_ = Status::Idle; }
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

std::unique_ptr<VideoPlayer> makeVideoPlayerLater(const LibraryWait& whenLoaded) {
  auto p = std::make_unique<LoadedVideoPlayer>();
  whenLoaded([alive = QPointer<LoadedVideoPlayer>(p.get())](const MediaLibrary* lib) {
    if (!alive) return;
    if (!lib) return alive->fail();
    chooseMediaBackend();
    alive->attach(std::unique_ptr<VideoEngine>(lib->api().makeVideo()));
  });
  return p;
}

std::unique_ptr<VideoPlayer> VideoPlayer::real() {
  // The first player of a run is made before the media library is in: the
  // view that wants it draws its frame meanwhile. The backend is settled
  // now all the same: anything that asks Qt Multimedia meanwhile finds it.
  chooseMediaBackend();
  if (MediaLibrary::settled()) return makeVideoPlayer(MediaLibrary::shared());
  return makeVideoPlayerLater([](std::function<void(const MediaLibrary*)> loaded) {
    MediaLibrary::loadBeside([loaded = std::move(loaded)] { loaded(MediaLibrary::shared()); });
  });
}

}  // namespace platform
