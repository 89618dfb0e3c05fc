// The library's one entry: what platform::MusicPipe looks up by name.
#include "Mpris.h"
#include "Pipe.h"
#include "Pulse.h"
#include "platform/MusicPipe.h"

namespace {

// The caller owns the result. The cork goes in before the pipe is handed out, so hold notices find
// their handler from the start.
platform::MusicOut* makeOut(platform::SampleTap* tap) {
  auto* out = new musicpipe::Pipe(tap);
  out->setCork(musicpipe::PulseCork::make());
  return out;
}
// Null when the session bus can't be reached or refuses the object or service name.
platform::NowPlaying* makeNowPlaying(const QString& identity, const QString& name) {
  return musicpipe::Mpris::make(identity, name);
}
platform::SystemVolume* makeVolume() { return musicpipe::PulseVolume::make(); }

const platform::MusicPipe::Api kApi{platform::kMusicPipeApi, makeOut, makeNowPlaying, makeVolume};

}  // namespace

extern "C" __attribute__((visibility("default"))) const platform::MusicPipe::Api* kelvo_musicpipe_api() { return &kApi; }
