#pragma once
// What the media library makes, one maker per device (see Entry.cpp).
#include <functional>

#include "platform/MediaLibrary.h"

namespace qtmedia {

platform::AudioOut* makeAudioOut();
bool haveAudioOutput();
platform::VoiceInput* makeVoiceInput();

// The microphone on a record stream of our own, AAC into an MPEG-4 audio
// file (MicInput.cpp; built with libpulse and FFmpeg only): the voice
// recorder, and the sound of round videos.
class MicRecording : public platform::VoiceInput {
 public:
  // steadyUs() when the first sample in the file was heard (an estimate,
  // within a fragment); -1 before the first.
  virtual qint64 firstHeardUs() = 0;
};
// `lost` is told when the stream is lost after it ran, on libpulse's
// thread with its lock held: hand it on, nothing more. `name` is what the
// desktop's sound settings call the stream while it records.
MicRecording* makeMicInput(std::function<void()> lost = {}, const char* name = "Голосовое");
// Microphone times: the monotonic clock in microseconds.
qint64 steadyUs();
platform::VideoEngine* makeVideo();
platform::CameraEngine* makeCamera();

}  // namespace qtmedia
