// Qt Multimedia's video player (platform::VideoPlayer's engine): the stream
// fetched into memory and played from a QBuffer, frames through a QVideoSink.
#include "Engines.h"
#include "Server.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QAudioDevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

namespace qtmedia {

namespace {

using platform::VideoPlayer;
using Status = VideoPlayer::Status;

QNetworkAccessManager& net() {
  static QNetworkAccessManager* m = new QNetworkAccessManager();
  return *m;
}

class QtVideoEngine : public QObject, public platform::VideoEngine {
 public:
  QtVideoEngine() {
    // The sound output is attached while it plays (see hear()).
    player_.setVideoSink(&sink_);
    audio_.setMuted(true);
    connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
      QImage img = f.toImage();
      if (img.isNull()) return;
      frame_ = std::move(img);
      ++serial_;
      tell(onFrame);
    });
    connect(&player_, &QMediaPlayer::positionChanged, this, [this] { tell(onChanged); });
    connect(&player_, &QMediaPlayer::durationChanged, this, [this] { tell(onChanged); });
    connect(&player_, &QMediaPlayer::playbackStateChanged, this, [this] { tell(onChanged); });
    connect(&player_, &QMediaPlayer::errorOccurred, this, [this] {
      status_ = Status::Failed;
      tell(onChanged);
    });
    connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) {
        if (status_ == Status::Loading) status_ = Status::Ready;
      } else if (s == QMediaPlayer::InvalidMedia) {
        status_ = Status::Failed;
      } else if (s == QMediaPlayer::EndOfMedia) {
        tell(onEnded);
        if (loop_) {
          player_.setPosition(0);
          player_.play();
        }
      }
      tell(onChanged);
    });
  }
  ~QtVideoEngine() override {
    if (reply_) reply_->abort();
    player_.stop();
  }

  void open(const QNetworkRequest& req) override {
    if (reply_) reply_->abort();
    status_ = Status::Loading;
    QNetworkReply* r = net().get(req);
    reply_ = r;
    connect(r, &QNetworkReply::downloadProgress, this, [r](qint64 got, qint64) {
      if (got > VideoPlayer::kMaxBytes) r->abort();
    });
    connect(r, &QNetworkReply::finished, this, [this, r] {
      r->deleteLater();
      if (reply_ != r) return;
      reply_ = nullptr;
      const int code = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (r->error() != QNetworkReply::NoError || code >= 300) {
        status_ = Status::Failed;
        tell(onChanged);
        return;
      }
      buffer_.close();
      buffer_.setData(r->readAll());
      buffer_.open(QIODevice::ReadOnly);
      player_.setSourceDevice(&buffer_, req_.url());
      if (wantPlay_) {
        hear(true);
        player_.play();
      }
      tell(onChanged);
    });
    req_ = req;
  }
  void play() override {
    wantPlay_ = true;
    if (!reply_ && status_ != Status::Failed && status_ != Status::Idle) {
      if (player_.mediaStatus() == QMediaPlayer::EndOfMedia) player_.setPosition(0);
      hear(true);
      player_.play();
    }
    tell(onChanged);
  }
  void pause() override {
    wantPlay_ = false;
    player_.pause();
    hear(false);
    tell(onChanged);
  }
  void seek(qint64 ms) override { player_.setPosition(std::max<qint64>(0, ms)); }
  void setMuted(bool m) override { audio_.setMuted(m); }
  void setLooping(bool l) override { loop_ = l; }
  Status status() const override { return status_; }
  bool playing() const override {
    return reply_ ? wantPlay_ : player_.playbackState() == QMediaPlayer::PlayingState;
  }
  qint64 position() const override { return player_.position(); }
  qint64 duration() const override { return player_.duration(); }
  QImage frame() const override { return frame_; }
  quint64 frameSerial() const override { return serial_; }

 private:
  static void tell(const std::function<void()>& f) {
    if (f) f();
  }
  // A paused video holds no stream on the sound server (a page of short
  // videos keeps its neighbours paused and ready): the output is attached
  // for playing only. Without an output device Qt 6.4's FFmpeg backend
  // writes audio into a device it never opened and crashes: such a machine
  // plays pictures only.
  void hear(bool on) {
    if (on && !QMediaDevices::defaultAudioOutput().isNull() && soundServerReady()) {
      if (player_.audioOutput() != &audio_) player_.setAudioOutput(&audio_);
    } else if (player_.audioOutput()) {
      player_.setAudioOutput(nullptr);
    }
  }
  QMediaPlayer player_;
  QAudioOutput audio_;
  QVideoSink sink_;
  QBuffer buffer_;
  QNetworkRequest req_;
  QPointer<QNetworkReply> reply_;
  Status status_ = Status::Idle;
  bool wantPlay_ = false, loop_ = false;
  QImage frame_;
  quint64 serial_ = 0;
};

}  // namespace

platform::VideoEngine* makeVideo() { return new QtVideoEngine(); }

}  // namespace qtmedia
