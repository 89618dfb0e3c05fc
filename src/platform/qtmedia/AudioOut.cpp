// Qt Multimedia's player of sounds held in memory (platform::AudioOut).
#include "Engines.h"
#include "Server.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QMediaDevices>
#include <QMediaPlayer>

namespace qtmedia {

namespace {

class QtAudioOut : public platform::AudioOut {
 public:
  QtAudioOut() {
    QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::LoadedMedia) answer(true);
      if (s == QMediaPlayer::InvalidMedia) answer(false);
      if (s == QMediaPlayer::EndOfMedia) ended();
    });
    QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_, [this](QMediaPlayer::Error e, const QString&) {
      if (e == QMediaPlayer::NoError) return;
      if (ready_) answer(false);
      else ended();
    });
  }
  ~QtAudioOut() override {
    ready_ = nullptr;
    onEnded = nullptr;
    player_.stop();
    player_.setSourceDevice(nullptr);
  }
  void open(QByteArray bytes, std::function<void(bool)> ready) override {
    player_.stop();
    player_.setSourceDevice(nullptr);
    buf_.close();
    ready_ = std::move(ready);
    // The output is chosen per note, so a device that came or went since is
    // seen (and a sound server that went away: see Server.h). Without one nothing could be heard, and Qt 6.4's FFmpeg backend
    // would write the sound into an audio sink it never opened and crash:
    // such a note cannot be played. Answered on a later turn, as the backend
    // answers.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !soundServerReady()) {
      player_.setAudioOutput(nullptr);
      QMetaObject::invokeMethod(
          &player_, [this, n = ++opens_] { if (n == opens_) answer(false); }, Qt::QueuedConnection);
      return;
    }
    ++opens_;
    out_.setDevice(device);
    player_.setAudioOutput(&out_);
    buf_.setData(bytes);
    buf_.open(QIODevice::ReadOnly);
    // The name only hints the container to the backend; nothing is on disk.
    player_.setSourceDevice(&buf_, QUrl(QStringLiteral("memory:voice.m4a")));
  }
  void play() override {
    // The server went since the note was opened: nothing can be heard, and
    // opening Qt's sink now would crash.
    if (!soundServerReady()) {
      if (player_.mediaStatus() == QMediaPlayer::NoMedia) return;  // nothing was opened
      player_.stop();
      return ended();
    }
    player_.play();
  }
  void pause() override { player_.pause(); }
  void stop() override { player_.stop(); }
  bool playing() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
  double position() const override { return player_.position() / 1000.0; }
  double duration() const override { return player_.duration() / 1000.0; }

 private:
  void answer(bool ok) {
    if (auto r = std::exchange(ready_, nullptr)) r(ok);
  }
  void ended() {
    if (onEnded) onEnded();
  }
  QMediaPlayer player_;
  QAudioOutput out_;
  QBuffer buf_;
  std::function<void(bool)> ready_;
  quint64 opens_ = 0;  // a refusal still queued answers only the open that made it
};

}  // namespace

platform::AudioOut* makeAudioOut() { return new QtAudioOut(); }

bool haveAudioOutput() { return !QMediaDevices::audioOutputs().isEmpty(); }

}  // namespace qtmedia
