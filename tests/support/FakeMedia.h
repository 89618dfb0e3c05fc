#pragma once
// Test doubles of the machine's devices (platform/Services.h): scripted
// cameras, players, recorders and file choosers. A test puts the factories it
// needs into its own registry's services, e.g.
//   registry.services.videoPlayer = platform::FakeVideoPlayer::factory();
// The live() lists only track the fakes that still exist; each fake leaves
// its list as it is destroyed, so nothing is reset between tests.
#include <QColor>
#include <QImage>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/AudioOut.h"
#include "platform/Camera.h"
#include "platform/Picker.h"
#include "platform/Services.h"
#include "platform/VideoPlayer.h"
#include "platform/VoiceInput.h"

namespace platform {

// Test double: a scripted camera that writes `bytes` into the movie file
// when a recording ends (no file at all when negative).
class FakeCamera : public Camera {
  Q_OBJECT
 public:
  // What the "hardware" allows.
  bool hasCamera = true, hasBack = true, outputWorks = true, recordWorks = true, torchable = true, allowed = true;
  bool noSound = false;  // no sound server: movies without sound
  qsizetype bytes = 5000;
  // Keep an ending until deliver() instead of reporting it on the next
  // event-loop turn.
  bool hold = false;

  // What was done.
  int configures = 0, starts = 0;
  bool running_ = false, front_ = true, torch_ = false, configured_ = false;
  QString path;
  QImage img;
  quint64 serial = 0;

  void start() override;
  void stop() override;
  bool running() const override { return running_; }
  bool cameraOk() const override { return configured_ && hasCamera; }
  bool outputOk() const override { return configured_ && outputWorks; }
  bool front() const override { return front_; }
  bool useFront(bool f) override;
  bool hasTorch() const override { return cameraOk() && torchable && !front_; }
  bool torchOn() const override { return torch_; }
  void setTorch(bool on) override;
  bool record(const QString& p) override;
  void stopRecording() override;
  bool recording() const override { return recording_; }
  QImage frame() const override { return img; }
  quint64 frameSerial() const override { return serial; }
  bool permitted() override { return allowed; }
  bool soundless() const override { return noSound; }
  bool soundLost() const override { return soundCut_; }

  // Test controls.
  // Ends the recording as the camera itself would (an error, its limit).
  void endByItself(bool error, bool limit);
  // The sound server went: the movie ends there, as the camera ends it.
  void loseSound();
  // Reports an ending kept by `hold`.
  void deliver();
  void showFrame(QColor c);

  // Every fake made through factory() that is still alive, newest last.
  static std::vector<FakeCamera*>& live();
  // A factory of fakes for Services::camera; `setup` adjusts each new one.
  static std::function<std::unique_ptr<Camera>()> factory(std::function<void(FakeCamera&)> setup = {});
  ~FakeCamera() override;

 private:
  void end(bool error, bool limit);
  bool recording_ = false;
  bool soundCut_ = false;
  std::function<void()> pending_;
};


// Test double: does what it is told and records it.
class FakeVideoPlayer : public VideoPlayer {
  Q_OBJECT
 public:
  QNetworkRequest opened;  // the video open now (none once closed)
  int opens = 0, closes = 0;
  bool muted_ = true, looping_ = false, playing_ = false;
  Status status_ = Status::Idle;
  qint64 pos = 0, dur = 0;
  QImage img;
  quint64 serial = 0;
  std::vector<qint64> seeks;

  void open(const QNetworkRequest& req) override;
  void play() override;
  void pause() override;
  void seek(qint64 ms) override;
  void setMuted(bool m) override;
  void setLooping(bool l) override;
  void close() override;
  Status status() const override { return status_; }
  bool playing() const override { return playing_; }
  qint64 position() const override { return pos; }
  qint64 duration() const override { return dur; }
  QImage frame() const override { return img; }
  quint64 frameSerial() const override { return serial; }

  // Test controls.
  void load(qint64 durationMs, QSize size = {64, 64});
  void fail();
  void showFrame(QColor c);
  void reachEnd();

  // Every fake made through factory() that is still alive, newest last.
  static std::vector<FakeVideoPlayer*>& live();
  // A factory of fakes for Services::videoPlayer.
  static std::function<std::unique_ptr<VideoPlayer>()> factory();
  ~FakeVideoPlayer() override;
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


// Writes `bytes` into the file at start; reports the scripted levels.
class FakeVoiceInput : public VoiceInput {
 public:
  bool ok = true;
  qsizetype bytes = 4000;
  float db = -20;
  bool gone = false;   // the microphone went away under the recording
  bool whole = true;   // what stop() says of the file
  bool start(const QString& path) override;
  bool stop() override { return whole; }
  bool lost() const override { return gone; }
  float averagePowerDb() override { return db; }
};


// Tests queue the answers the "user" gives and read what was asked.
class FakePicker : public Picker {
 public:
  // A chooser that answers through `fn` (the request's max and the answer).
  static std::shared_ptr<FakePicker> from(std::function<void(int max, Done done)> fn) {
    auto p = std::make_shared<FakePicker>();
    p->answer = std::move(fn);
    return p;
  }
  std::function<void(int max, Done done)> answer;  // when set, it answers every pick
  QList<QStringList> answers;  // one per pick, taken from the front
  QList<Request> asked;
  bool hold = false;  // keep `done` in `pending` instead of answering at once
  Done pending;
  bool pick(const Request& r, Done done) override {
    asked.push_back(r);
    if (answer) {
      answer(r.max, std::move(done));
      return true;
    }
    if (hold) {
      pending = std::move(done);
      return true;
    }
    QStringList a = answers.isEmpty() ? QStringList() : answers.takeFirst();
    if (a.size() > r.max) a = a.mid(0, r.max);
    done(a);
    return true;
  }
};

}  // namespace platform
