#include "music/MusicHub.h"

#include <QDebug>

#include "platform/MusicPipe.h"
#include "platform/Settings.h"

namespace music {

// The player's output until the library is loaded: every call is passed to
// the real output once there is one, its events passed back. Without the
// library a track fails at once (the player then says so and moves on).
class MusicHub::LazyOut final : public platform::MusicOut {
 public:
  std::unique_ptr<platform::MusicOut> real;
  bool tried = false;
  std::function<void()> ensure;
  float volume = 1;

  void adopt(std::unique_ptr<platform::MusicOut> o) {
    real = std::move(o);
    if (!real) return;
    real->onEnded = [this] {
      if (onEnded) onEnded();
    };
    real->onFailed = [this](const QString& w) {
      if (onFailed) onFailed(w);
    };
    real->onStatus = [this] {
      if (onStatus) onStatus();
    };
    real->onInterruption = [this](bool b, bool r) {
      if (onInterruption) onInterruption(b, r);
    };
    real->onOutput = [this](bool available) {
      if (onOutput) onOutput(available);
    };
    // A level set before the library was loaded was only remembered, so it is applied here.
    real->setVolume(volume);
  }
  void load(const QNetworkRequest& req) override {
    // ensure() runs synchronously and fills in `real` through adopt(), which is why `real` is
    // tested only afterwards.
    if (!tried && ensure) ensure();
    if (real) return real->load(req);
    if (onFailed) onFailed(QStringLiteral("no music pipeline"));
  }
  void clear() override {
    if (real) real->clear();
  }
  bool hasItem() const override { return real && real->hasItem(); }
  void play() override {
    if (real) real->play();
  }
  void pause() override {
    if (real) real->pause();
  }
  void seek(double secs, std::function<void()> done) override {
    if (real) real->seek(secs, std::move(done));
  }
  double position() const override { return real ? real->position() : 0; }
  double duration() const override { return real ? real->duration() : 0; }
  Status status() const override { return real ? real->status() : Status::Paused; }
  void setVolume(float v) override {
    volume = v;
    if (real) real->setVolume(v);
  }
};

// The factory runs while the player is being constructed and writes out_, which is declared ahead
// of the player and so is already initialised. The ensure hook is set in the body, once the player
// exists.
MusicHub::MusicHub(platform::Settings& settings, core::Net& net, async::Bus& events, QString busName)
    : eq(settings), player(net, events, [this] {
        auto o = std::make_unique<LazyOut>();
        out_ = o.get();
        return o;
      }()),
      busName_(std::move(busName)) {
  player.beat = &beat;
  out_->ensure = [this] { firstPlay(); };
  volume_ = std::make_unique<MVolume>(nullptr, [this](float v) { player.setVolume(v); });
}

MusicHub::~MusicHub() {
  // MVolume's destructor clears the callback on the system volume, which must therefore still
  // exist.
  volume_.reset();  // before the system volume it listens to
}

void MusicHub::firstPlay() {
  // Marked before the attempt, so a failed load is not repeated for each track; later ones go
  // straight to onFailed.
  out_->tried = true;
  QString why;
  pipe_ = platform::MusicPipe::load(&why);
  if (!pipe_) {
    qWarning("music: the pipeline library did not load: %s", qPrintable(why));
    return;
  }
  out_->adopt(pipe_->makeOut(&tap));
  player.setNowPlaying(pipe_->makeNowPlaying(QStringLiteral("Kelvo"), busName_));
  sysVolume_ = pipe_->makeVolume();
  // Without a system volume the model keeps setting the player's own level.
  if (sysVolume_) volume_->setSystem(sysVolume_.get());
}

}  // namespace music
