// The library's one entry: what platform::MediaLibrary looks up by name.
#include "Engines.h"

namespace {

const platform::MediaApi kApi{platform::kMediaApi, qtmedia::makeAudioOut, qtmedia::haveAudioOutput,
                              qtmedia::makeVoiceInput, qtmedia::makeVideo, qtmedia::makeCamera};

}  // namespace

extern "C" __attribute__((visibility("default"))) const platform::MediaApi* kelvo_qtmedia_api() { return &kApi; }
