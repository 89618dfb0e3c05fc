// Qt Multimedia's video player (platform::VideoPlayer's engine): the stream
// fetched into memory and played from a QBuffer, frames through a QVideoSink.
// Qt plays the pictures only; the sound track is decoded from the same bytes
// and played on a stream of our own (Sound.h), kept in step with the
// pictures. Qt 6.4's audio output hung or crashed when the sound server went
// away under it; ours lets the pictures play on in silence and is heard
// again once the server is back.
#include "Engines.h"
#include "Sound.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#if KELVO_QTMEDIA_FFMPEG
extern "C" {
#include <libavutil/cpu.h>
}
#endif

namespace qtmedia {

namespace {

// Qt's player opens its decoders (on the calling thread, inside
// setSourceDevice) with FFmpeg's automatic thread count: one thread per core
// and one more. An H.264 decoder keeps a copy of its state and frames in
// flight per thread: on eight cores a player of a small short video held
// ~13 MB more than on one thread, one of a 1080p video ~60 MB more, and the
// short-video feed keeps the pages on either side of the shown one ready,
// making and dropping a player at every turn. While one of ours is opened
// FFmpeg counts two cores, so its decoders run on three threads.
class FewDecoderThreads {
 public:
  static constexpr int kCores = 2;
  FewDecoderThreads() {
#if KELVO_QTMEDIA_FFMPEG
    av_cpu_force_count(kCores);
#endif
  }
  ~FewDecoderThreads() {
#if KELVO_QTMEDIA_FFMPEG
    av_cpu_force_count(0);  // counted again
#endif
  }
  FewDecoderThreads(const FewDecoderThreads&) = delete;
  FewDecoderThreads& operator=(const FewDecoderThreads&) = delete;
};

using platform::VideoPlayer;
using Status = VideoPlayer::Status;

QNetworkAccessManager& net() {
  static QNetworkAccessManager* m = new QNetworkAccessManager();
  return *m;
}

class QtVideoEngine : public QObject, public platform::VideoEngine {
 public:
  QtVideoEngine() {
    // No audio output: Qt's player never opens a stream on the sound server.
    player_.setVideoSink(&sink_);
    connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
      QImage img = f.toImage();
      if (img.isNull()) return;
      frame_ = std::move(img);
      ++serial_;
      tell(onFrame);
    });
    connect(&player_, &QMediaPlayer::positionChanged, this, [this] {
      hear();
      tell(onChanged);
    });
    connect(&player_, &QMediaPlayer::durationChanged, this, [this] { tell(onChanged); });
    connect(&player_, &QMediaPlayer::playbackStateChanged, this, [this] {
      hear();
      tell(onChanged);
    });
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
    sound_.reset();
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
      sound_.reset();
      held_ = false;
      noSound_ = false;
      buffer_.close();
      buffer_.setData(r->readAll());
      buffer_.open(QIODevice::ReadOnly);
      {
        FewDecoderThreads few;
        player_.setSourceDevice(&buffer_, req_.url());
      }
      if (wantPlay_) player_.play();
      tell(onChanged);
    });
    req_ = req;
  }
  void play() override {
    wantPlay_ = true;
    if (!reply_ && status_ != Status::Failed && status_ != Status::Idle) {
      if (player_.mediaStatus() == QMediaPlayer::EndOfMedia) player_.setPosition(0);
      player_.play();
    }
    tell(onChanged);
  }
  void pause() override {
    wantPlay_ = false;
    player_.pause();
    hear();
    tell(onChanged);
  }
  void seek(qint64 ms) override {
    player_.setPosition(std::max<qint64>(0, ms));
    hear();
  }
  void setMuted(bool m) override {
    muted_ = m;
    hear();
  }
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
  // The sound plays while the pictures do, unmuted: a paused or muted video
  // holds no stream on the sound server (a page of short videos keeps its
  // neighbours paused and ready; round videos in a conversation play
  // muted). It follows the pictures' clock: a jump (a seek, a loop) moves
  // it there, a small difference is taken up by skipping or waiting.
  void hear() {
    const bool want = !muted_ && !noSound_ && player_.playbackState() == QMediaPlayer::PlayingState &&
                      !buffer_.data().isEmpty();
    if (!want) {
      if (!sound_ || !sound_->streaming()) return;
      // At the end of a looping clip the pictures stop (before the player
      // says it is at the end) and start again at once: the stream is held,
      // silent, over that moment rather than made again at every loop. Not
      // started again soon, it is given up. (A pause is no stop.)
      if (loop_ && player_.playbackState() == QMediaPlayer::StoppedState && !muted_ && !noSound_) {
        if (!held_) {
          held_ = true;
          sound_->pause();
          QTimer::singleShot(kLoopHoldMs, this, [this] {
            if (!held_) return;
            held_ = false;
            if (sound_) sound_->release();
          });
        }
        return;
      }
      held_ = false;
      sound_->release();
      return;
    }
    if (!sound_) {
      Sound::Events ev;
      ev.opened = [this](bool ok) {
        if (!ok) {
          // No sound track (or none we play): the pictures alone.
          noSound_ = true;
          QMetaObject::invokeMethod(this, [this] { sound_.reset(); }, Qt::QueuedConnection);
          return;
        }
        hear();
      };
      // The server's return: heard again where the pictures are.
      ev.server = [this](bool up) {
        if (up) hear();
      };
      ev.ended = [] {};
      ev.name = "Видео";
      ev.role = "video";
      sound_ = std::make_unique<Sound>(buffer_.data(), Sound::kVideoFormats, std::move(ev));
      aligned_.invalidate();
    }
    if (!sound_->isOpen()) return;
    if (!sound_->streaming() || held_) {
      held_ = false;
      // No server now: the pictures play on in silence (the server's
      // return is told, see above).
      if (!sound_->serverUp() || !sound_->play()) return;
      aligned_.invalidate();
    }
    align();
  }
  void align() {
    // A step needs some time to show in what is heard: one at a time.
    if (aligned_.isValid() && aligned_.elapsed() < 400) return;
    const double ahead = double(player_.position()) / 1000.0 - sound_->position();
    if (std::abs(ahead) > 1.0) sound_->seek(double(player_.position()) / 1000.0);
    else if (std::abs(ahead) > 0.06 && !sound_->nudging()) sound_->nudge(ahead);
    else return;
    aligned_.restart();
  }
  QMediaPlayer player_;
  QVideoSink sink_;
  std::unique_ptr<Sound> sound_;  // made when first heard
  QElapsedTimer aligned_;         // since the sound was last moved to the pictures
  QBuffer buffer_;
  QNetworkRequest req_;
  QPointer<QNetworkReply> reply_;
  Status status_ = Status::Idle;
  bool wantPlay_ = false, loop_ = false, muted_ = true;
  bool held_ = false;  // the stream is held over a loop's restart
  static constexpr int kLoopHoldMs = 500;
  bool noSound_ = false;  // the video has no sound track we can play
  QImage frame_;
  quint64 serial_ = 0;
};

}  // namespace

platform::VideoEngine* makeVideo() { return new QtVideoEngine(); }

}  // namespace qtmedia
