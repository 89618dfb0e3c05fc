#include "platform/MediaLibrary.h"

namespace platform {

namespace {

// Where the media library is missing: as on a machine without a microphone.
class NoVoiceInput : public VoiceInput {
 public:
  bool start(const QString&) override { return false; }
  bool stop() override { return false; }
  float averagePowerDb() override { return -160.0f; }
};

}  // namespace

std::unique_ptr<VoiceInput> makeVoiceInput(const MediaLibrary* lib) {
  if (!lib) return std::make_unique<NoVoiceInput>();
  return std::unique_ptr<VoiceInput>(lib->api().makeVoiceInput());
}

std::unique_ptr<VoiceInput> VoiceInput::real() { return makeVoiceInput(MediaLibrary::shared()); }

}  // namespace platform
