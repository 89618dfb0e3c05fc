#pragma once
// The music pipeline's library (FFmpeg decoding into a QAudioSink, the
// desktop's now-playing service over D-Bus, the output volume through
// libpulse), loaded when music first plays so that start-up does not pay
// for it. It is looked for next to the executable (KELVO_MUSICPIPE names
// another file).
#include <QString>
#include <memory>

#include "platform/MusicOut.h"
#include "platform/NowPlaying.h"
#include "platform/SystemVolume.h"

namespace platform {

class MusicPipe {
 public:
  // Loads the library; none, with the reason in `why`, when it cannot.
  static std::shared_ptr<MusicPipe> load(QString* why = nullptr);
  ~MusicPipe();

  // A new output; `tap` (not owned, may be null) sees every buffer.
  std::unique_ptr<MusicOut> makeOut(SampleTap* tap);
  // The desktop's now-playing service for `identity` ("Kelvo"); none when
  // there is no session bus or the name is taken.
  std::unique_ptr<NowPlaying> makeNowPlaying(const QString& identity, const QString& busSuffix);
  // The default output's volume; none when no sound server answers.
  std::unique_ptr<SystemVolume> makeVolume();

  struct Api;

 private:
  MusicPipe() = default;
  struct Lib;
  std::unique_ptr<Lib> lib_;
  const Api* api_ = nullptr;
};

// The library's entry points, by C name "kelvo_musicpipe_api".
struct MusicPipe::Api {
  int version;  // kMusicPipeApi
  MusicOut* (*makeOut)(SampleTap* tap);
  NowPlaying* (*makeNowPlaying)(const QString& identity, const QString& busSuffix);
  SystemVolume* (*makeVolume)();
};
inline constexpr int kMusicPipeApi = 1;

}  // namespace platform
