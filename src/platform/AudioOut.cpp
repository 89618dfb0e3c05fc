#include <QObject>

#include "platform/MediaLibrary.h"

namespace platform {

namespace {

// Where the media library is missing: as on a machine without an output
// device, every note is refused, on a later turn as the player would.
class NoAudioOut : public AudioOut {
 public:
  void open(QByteArray, std::function<void(bool)> ready) override {
    QMetaObject::invokeMethod(
        &turn_,
        [this, n = ++opens_, ready = std::move(ready)] {
          if (n == opens_ && ready) ready(false);
        },
        Qt::QueuedConnection);
  }
  void play() override {}
  void pause() override {}
  void stop() override {}
  bool playing() const override { return false; }
  double position() const override { return 0; }
  double duration() const override { return 0; }

 private:
  QObject turn_;  // the queued refusal goes with this object
  quint64 opens_ = 0;
};

}  // namespace

std::unique_ptr<AudioOut> makeAudioOut(const MediaLibrary* lib) {
  if (!lib) return std::make_unique<NoAudioOut>();
  return std::unique_ptr<AudioOut>(lib->api().makeAudioOut());
}

bool haveAudioOutput(const MediaLibrary* lib) { return lib && lib->api().haveAudioOutput(); }

std::unique_ptr<AudioOut> AudioOut::real() { return makeAudioOut(MediaLibrary::shared()); }

bool AudioOut::haveOutput() { return haveAudioOutput(MediaLibrary::shared()); }

}  // namespace platform
