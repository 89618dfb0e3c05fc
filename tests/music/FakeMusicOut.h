#pragma once
// An audio output for the player's tests: no sound, a position that moves
// with the process clock while playing, and switches to end, fail or
// interrupt the current item.
#include <QNetworkRequest>
#include <vector>

#include "async/Clock.h"
#include "async/Executor.h"
#include "platform/MusicOut.h"
#include "platform/NowPlaying.h"

namespace musictest {

class FakeMusicOut final : public platform::MusicOut {
 public:
  std::vector<QNetworkRequest> loads;
  int plays = 0, pauses = 0, clears = 0;
  std::vector<double> seeks;
  float volume = 1;
  double itemDuration = 0;  // what the "decoder" reports once loaded

  void load(const QNetworkRequest& req) override {
    loads.push_back(req);
    item_ = true;
    pos_ = 0;
    setStatus(Status::Paused);
  }
  void clear() override {
    ++clears;
    item_ = false;
    pos_ = 0;
  }
  bool hasItem() const override { return item_; }
  void play() override {
    ++plays;
    if (!item_) return;
    if (holdSound) return setStatus(Status::Waiting);
    since_ = async::clock().nowMs();
    setStatus(Status::Playing);
  }
  // With holdSound a play waits (fetching) until sound() lets the first
  // sound out.
  bool holdSound = false;
  void sound() {
    since_ = async::clock().nowMs();
    setStatus(Status::Playing);
  }
  void pause() override {
    ++pauses;
    pos_ = position();
    setStatus(Status::Paused);
  }
  void seek(double secs, std::function<void()> done) override {
    seeks.push_back(secs);
    pos_ = secs;
    since_ = async::clock().nowMs();
    if (done) async::post(std::move(done));
  }
  double position() const override {
    if (status_ != Status::Playing) return pos_;
    return pos_ + double(async::clock().nowMs() - since_) / 1000.0;
  }
  double duration() const override { return item_ ? itemDuration : 0; }
  Status status() const override { return status_; }
  void setVolume(float v) override { volume = v; }

  // Test side.
  QString lastPath() const { return loads.empty() ? QString() : loads.back().url().path(QUrl::FullyEncoded); }
  void end() {
    pos_ = position();
    const std::size_t n = loads.size();
    if (onEnded) onEnded();
    if (loads.size() == n) setStatus(Status::Paused);
  }
  void fail() {
    setStatus(Status::Paused);
    if (onFailed) onFailed(QStringLiteral("broken"));
  }
  // The sound server goes: paused, nothing to hear; when it is back, what
  // was meant to play plays again.
  void loseServer() {
    lost_ = true;
    wanted_ = status_ != Status::Paused;
    pos_ = position();
    setStatus(Status::Paused);
    if (onOutput) onOutput(false);
  }
  void serverBack() {
    lost_ = false;
    if (onOutput) onOutput(true);
    if (wanted_) play();
  }
  void interrupt(bool began, bool resume) {
    if (began) pause();
    if (onInterruption) onInterruption(began, resume);
  }

 private:
  void setStatus(Status s) {
    if (s == status_) return;
    status_ = s;
    if (onStatus) onStatus();
  }
  bool item_ = false;
  double pos_ = 0;
  qint64 since_ = 0;
  Status status_ = Status::Paused;
  bool lost_ = false, wanted_ = false;
};

class FakeNowPlaying final : public platform::NowPlaying {
 public:
  std::vector<std::optional<platform::NowPlayingInfo>> sets;
  void set(const std::optional<platform::NowPlayingInfo>& info) override { sets.push_back(info); }
  const std::optional<platform::NowPlayingInfo>& last() const { return sets.back(); }
};

}  // namespace musictest
