// The player of sounds held in memory (platform::AudioOut): FFmpeg decodes
// them, and they play on a stream of our own on the sound server (Sound.h).
#include "Engines.h"
#include "Server.h"
#include "Sound.h"

#include <QTimer>

namespace qtmedia {

namespace {

class PulseAudioOut : public platform::AudioOut {
 public:
  ~PulseAudioOut() override {
    ready_ = nullptr;
    onEnded = nullptr;
    onBroken = nullptr;
    sound_.reset();
  }
  void open(QByteArray bytes, std::function<void(bool)> ready) override {
    sound_.reset();
    playing_ = false;
    ready_ = std::move(ready);
    Sound::Events ev;
    ev.opened = [this](bool ok) { answer(ok); };
    ev.ended = [this] {
      playing_ = false;
      if (onEnded) onEnded();
    };
    ev.server = [this](bool up) {
      // The server went under the note: it cannot be heard to its end.
      if (!up && playing_) broke();
    };
    sound_ = std::make_unique<Sound>(std::move(bytes), Sound::kVoiceFormats, std::move(ev));
    ++opens_;
    if (!sound_->serverUp()) {
      // Nobody could hear it: such a note cannot be played. Answered on a
      // later turn, as a decoded note is.
      sound_.reset();
      QTimer::singleShot(0, &turn_, [this, n = opens_] {
        if (n == opens_) answer(false);
      });
    }
  }
  void play() override {
    if (!sound_ || !sound_->isOpen()) return;  // nothing was opened
    if (!sound_->play()) return broke();      // the server went since the note was opened
    playing_ = true;
  }
  void pause() override {
    if (sound_) sound_->pause();
    playing_ = false;
  }
  void stop() override {
    playing_ = false;
    if (!sound_) return;
    sound_->release();
    sound_->seek(0);
  }
  bool playing() const override { return playing_; }
  double position() const override { return sound_ ? sound_->position() : 0; }
  double duration() const override { return sound_ ? sound_->duration() : 0; }

 private:
  void answer(bool ok) {
    if (auto r = std::exchange(ready_, nullptr)) r(ok);
  }
  void broke() {
    playing_ = false;
    if (sound_) sound_->release();
    if (onBroken) onBroken();
    else if (onEnded) onEnded();
  }
  std::unique_ptr<Sound> sound_;
  std::function<void(bool)> ready_;
  bool playing_ = false;
  QObject turn_;       // a queued refusal goes with this object
  quint64 opens_ = 0;  // and answers only the open that made it
};

}  // namespace

platform::AudioOut* makeAudioOut() { return new PulseAudioOut(); }

bool haveAudioOutput() { return soundServerAnswers(); }

}  // namespace qtmedia
