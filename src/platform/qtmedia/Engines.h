#pragma once
// What the media library makes, one maker per device (see Entry.cpp).
#include "platform/MediaLibrary.h"

namespace qtmedia {

platform::AudioOut* makeAudioOut();
bool haveAudioOutput();
platform::VoiceInput* makeVoiceInput();
platform::VoiceInput* makeMicInput();  // built with libpulse and FFmpeg only
platform::VideoEngine* makeVideo();
platform::CameraEngine* makeCamera();

}  // namespace qtmedia
