#pragma once
// Playing a sound held in memory (a voice note, a draft).
//
// Why bytes and not a file: voice notes arrive from the server as bytes and
// must not be written to disk unencrypted; Qt Multimedia's
// QMediaPlayer::setSourceDevice plays straight from a QBuffer. The backend
// is Qt's own choice (Debian's Qt 6.4 ships an FFmpeg and a GStreamer
// plugin; main() prefers FFmpeg, which decodes AAC in MPEG-4 without extra
// GStreamer plugins). Loading is asynchronous: `open` answers once the
// backend has read the media (or failed to), on the main thread. Where there
// is no audio output device the answer is no: a note nobody can hear cannot
// be played.
//
// Tests install a factory that makes FakeAudioOut and drive its answers.
#include <QByteArray>
#include <functional>
#include <memory>

namespace platform {

class AudioOut {
 public:
  virtual ~AudioOut() = default;
  // Reads `bytes`; `ready(true)` once they decode, `ready(false)` when they
  // do not or there is no output device. Called at most once per open;
  // never after this object is gone.
  virtual void open(QByteArray bytes, std::function<void(bool)> ready) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual bool playing() const = 0;
  virtual double position() const = 0;  // seconds
  virtual double duration() const = 0;  // seconds; 0 when unknown
  // Told once when playback reaches the end or breaks off, on the main thread.
  std::function<void()> onEnded;

  using Factory = std::function<std::unique_ptr<AudioOut>()>;
  // A new player: the installed factory's, else Qt Multimedia's.
  static std::unique_ptr<AudioOut> make();
  static void install(Factory f);  // nullptr: Qt Multimedia again
  // Whether Qt Multimedia has an audio output device here.
  static bool haveOutput();
};

// Scripted by tests: `open` answers from `decodes` at once unless `hold`.
class FakeAudioOut : public AudioOut {
 public:
  struct Log {
    int opens = 0, plays = 0, pauses = 0, stops = 0;
    QByteArray lastBytes;
  };
  explicit FakeAudioOut(std::shared_ptr<Log> log = std::make_shared<Log>(), double dur = 10)
      : log_(std::move(log)), dur_(dur) {}
  std::function<bool(const QByteArray&)> decodes = [](const QByteArray& b) { return b.startsWith("AUDIO"); };
  void open(QByteArray bytes, std::function<void(bool)> ready) override {
    ++log_->opens;
    log_->lastBytes = bytes;
    ready(decodes(bytes));
  }
  void play() override {
    ++log_->plays;
    playing_ = true;
  }
  void pause() override {
    ++log_->pauses;
    playing_ = false;
  }
  void stop() override {
    ++log_->stops;
    playing_ = false;
    pos_ = 0;
  }
  bool playing() const override { return playing_; }
  double position() const override { return pos_; }
  double duration() const override { return dur_; }
  // Test side: move the clock, or end the sound.
  void seek(double s) { pos_ = s; }
  void end() {
    playing_ = false;
    if (onEnded) onEnded();
  }

 private:
  std::shared_ptr<Log> log_;
  double dur_;
  double pos_ = 0;
  bool playing_ = false;
};

}  // namespace platform
