#pragma once
// Everything music the app owns, made at start-up without loading anything
// heavy: the equaliser (with its stored settings), the level meter, the
// player and the volume. The pipeline library (decoding, the output
// device, the desktop's now-playing service and the output volume) is
// loaded when the first track plays.
#include <memory>

#include "music/MEqualizer.h"
#include "music/MVolume.h"
#include "music/MusicPlayer.h"
#include "music/MusicStore.h"
#include "music/MusicTap.h"

namespace platform {
class MusicPipe;
class Settings;
}  // namespace platform

namespace music {

class MusicHub {
  class LazyOut;
  LazyOut* out_ = nullptr;  // owned by the player; set while the player is made

 public:
  // `net` and `events` are the app's client of the service and its hub of
  // internal notifications, for the player; both outlive the hub.
  // `busName`: the now-playing service's name ("kelvo" →
  // org.mpris.MediaPlayer2.kelvo).
  MusicHub(platform::Settings& settings, core::Net& net, async::Bus& events, QString busName = QStringLiteral("kelvo"));
  ~MusicHub();

  MEqualizer eq;
  MBeat beat;
  MusicTap tap{eq, beat};
  MusicPlayer player;
  MusicStore store;
  // The volume the bar sets: the output's where a sound server answers
  // (known once music has played), else the player's own.
  MVolume& volume() { return *volume_; }

  // Whether the pipeline library has been loaded (tests of start-up use it).
  bool pipelineLoaded() const { return bool(pipe_); }

 private:
  void firstPlay();

  QString busName_;
  std::shared_ptr<platform::MusicPipe> pipe_;
  std::unique_ptr<platform::SystemVolume> sysVolume_;
  std::unique_ptr<MVolume> volume_;
};

}  // namespace music
