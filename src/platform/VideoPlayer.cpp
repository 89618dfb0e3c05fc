#include "platform/VideoPlayer.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QAudioDevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

namespace platform {

namespace {

QNetworkAccessManager& net() {
  static QNetworkAccessManager* m = new QNetworkAccessManager();
  return *m;
}

class QtVideoPlayer : public VideoPlayer {
 public:
  QtVideoPlayer() {
    // Without an output device Qt 6.4's FFmpeg backend writes audio into a
    // device it never opened and crashes: such a machine plays pictures only.
    if (!QMediaDevices::defaultAudioOutput().isNull()) player_.setAudioOutput(&audio_);
    player_.setVideoSink(&sink_);
    audio_.setMuted(true);
    connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
      QImage img = f.toImage();
      if (img.isNull()) return;
      frame_ = std::move(img);
      ++serial_;
      Q_EMIT frameReady();
    });
    connect(&player_, &QMediaPlayer::positionChanged, this, [this] { Q_EMIT changed(); });
    connect(&player_, &QMediaPlayer::durationChanged, this, [this] { Q_EMIT changed(); });
    connect(&player_, &QMediaPlayer::playbackStateChanged, this, [this] { Q_EMIT changed(); });
    connect(&player_, &QMediaPlayer::errorOccurred, this, [this] {
      status_ = Status::Failed;
      Q_EMIT changed();
    });
    connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) {
        if (status_ == Status::Loading) status_ = Status::Ready;
      } else if (s == QMediaPlayer::InvalidMedia) {
        status_ = Status::Failed;
      } else if (s == QMediaPlayer::EndOfMedia) {
        Q_EMIT ended();
        if (loop_) {
          player_.setPosition(0);
          player_.play();
        }
      }
      Q_EMIT changed();
    });
  }
  ~QtVideoPlayer() override {
    if (reply_) reply_->abort();
    player_.stop();
  }

  void open(const QNetworkRequest& req) override {
    if (reply_) reply_->abort();
    status_ = Status::Loading;
    QNetworkReply* r = net().get(req);
    reply_ = r;
    connect(r, &QNetworkReply::downloadProgress, this, [r](qint64 got, qint64) {
      if (got > kMaxBytes) r->abort();
    });
    connect(r, &QNetworkReply::finished, this, [this, r] {
      r->deleteLater();
      if (reply_ != r) return;
      reply_ = nullptr;
      const int code = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (r->error() != QNetworkReply::NoError || code >= 300) {
        status_ = Status::Failed;
        Q_EMIT changed();
        return;
      }
      buffer_.close();
      buffer_.setData(r->readAll());
      buffer_.open(QIODevice::ReadOnly);
      player_.setSourceDevice(&buffer_, req_.url());
      if (wantPlay_) player_.play();
      Q_EMIT changed();
    });
    req_ = req;
  }
  void play() override {
    wantPlay_ = true;
    if (!reply_ && status_ != Status::Failed && status_ != Status::Idle) {
      if (player_.mediaStatus() == QMediaPlayer::EndOfMedia) player_.setPosition(0);
      player_.play();
    }
    Q_EMIT changed();
  }
  void pause() override {
    wantPlay_ = false;
    player_.pause();
    Q_EMIT changed();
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

std::unique_ptr<VideoPlayer> VideoPlayer::real() {
  chooseMediaBackend();
  return std::make_unique<QtVideoPlayer>();
}

}  // namespace platform
