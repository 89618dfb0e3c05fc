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
#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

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
// short-video feed keeps the pages on either side of the shown one ready.
// While one of ours is opened FFmpeg counts one core, so its decoders run
// on the one thread Qt gives them: a short video (phone-sized, compressed
// by the service) or a round one decodes many times faster than it plays on
// one core, and three threads held ~5 MB more per player of the feed.
class FewDecoderThreads {
 public:
  static constexpr int kCores = 1;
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

// A video's bytes in memory of their own, outside the heap: an anonymous
// memory file that the decoder opens by its name under /proc (never a file
// on disk) and the sound track reads through a mapping. Handed a device
// instead, Qt 6.4's player keeps the reading context it makes for it when
// the video goes (32 KiB a video: every page of the short-video feed left
// it behind), and a download of some megabytes in the heap leaves a hole
// there when it goes.
class MemFile {
 public:
  static std::unique_ptr<MemFile> make(const QByteArray& bytes) {
    const int fd = memfd_create("kelvo-video", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    auto f = std::unique_ptr<MemFile>(new MemFile(fd, bytes.size()));
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return nullptr;
      done += n;
    }
    if (bytes.isEmpty()) return f;
    void* m = mmap(nullptr, std::size_t(bytes.size()), PROT_READ, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) return nullptr;
    f->map_ = static_cast<const char*>(m);
    return f;
  }
  ~MemFile() {
    if (map_) munmap(const_cast<char*>(map_), std::size_t(size_));
    ::close(fd_);
  }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  QUrl url() const { return QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(fd_)); }
  // The bytes, not copied: valid while this lives.
  QByteArray bytes() const { return map_ ? QByteArray::fromRawData(map_, size_) : QByteArray(); }

 private:
  MemFile(int fd, qsizetype size) : fd_(fd), size_(size) {}
  int fd_;
  qsizetype size_;
  const char* map_ = nullptr;
};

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
      // Frames of the video this player played before it was opened again
      // may still be queued: they are not the new one's.
      if (!taking_) return;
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
    // Opened again: the last video goes at once, its decoder and sound
    // with it, and none of its frames is shown as the new one's.
    close();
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
      file_.reset();
      {
        const QByteArray got = r->readAll();
        file_ = MemFile::make(got);
        // Without a memory file (an old kernel), from the heap.
        if (!file_) buffer_.setData(got);
      }
      buffer_.open(QIODevice::ReadOnly);
      taking_ = true;
      {
        FewDecoderThreads few;
        if (file_) player_.setSource(file_->url());
        else player_.setSourceDevice(&buffer_, req_.url());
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
    // Nor does it keep the sound track's decoding (its thread, its ring of
    // samples): the short-video pages turned away from stay paused. Played
    // again, the sound is decoded anew and put where the pictures are.
    held_ = false;
    sound_.reset();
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
  void close() override {
    if (QNetworkReply* r = reply_) {
      reply_ = nullptr;  // its end is no failure of a video asked for later
      r->abort();
    }
    if (status_ == Status::Idle) return;
    forget();
    wantPlay_ = false;
    status_ = Status::Idle;
  }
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
  // Lets go of the video loaded: the player holds no source (nor reads the
  // buffer any longer), and no frame or sound of it is kept.
  void forget() {
    taking_ = false;
    sound_.reset();
    held_ = false;
    noSound_ = false;
    player_.stop();
    player_.setSource(QUrl());
    buffer_.close();
    buffer_.setData(QByteArray());
    file_.reset();
    frame_ = QImage();
  }
  // The sound plays while the pictures do, unmuted: a paused or muted video
  // holds no stream on the sound server (a page of short videos keeps its
  // neighbours paused and ready; round videos in a conversation play
  // muted). It follows the pictures' clock: a jump (a seek, a loop) moves
  // it there, a small difference is taken up by skipping or waiting.
  void hear() {
    const bool want = !muted_ && !noSound_ && player_.playbackState() == QMediaPlayer::PlayingState &&
                      !bytes().isEmpty();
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
      sound_ = std::make_unique<Sound>(bytes(), Sound::kVideoFormats, std::move(ev));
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
  std::unique_ptr<MemFile> file_;  // goes after sound_, which reads its bytes
  std::unique_ptr<Sound> sound_;  // made when first heard
  QElapsedTimer aligned_;         // since the sound was last moved to the pictures
  // The video loaded: in a memory file, or in the buffer where there is none.
  QByteArray bytes() const { return file_ ? file_->bytes() : buffer_.data(); }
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
  bool taking_ = false;  // frames are the video's now loaded
};

}  // namespace

platform::VideoEngine* makeVideo() { return new QtVideoEngine(); }

}  // namespace qtmedia
