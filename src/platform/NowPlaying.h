#pragma once
// The desktop's now-playing information and remote controls (media keys,
// the panel's player controls). The real one speaks MPRIS over D-Bus; it is
// made when something first plays.
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace platform {

struct NowPlayingInfo {
  QString id;      // track id, for the object path of the track
  QString title;
  QString artist;
  QString album;
  double duration = 0;  // seconds
  double elapsed = 0;   // seconds
  double rate = 0;      // 1 while the sound moves on, 0 paused or waiting for it
  bool playing = false; // the status shown: playing (also between two tracks) or paused
  quint64 seeks = 0;    // counts the seeks done: a new value is a jump of the position
  double volume = 1;    // the player's own volume, 0...1
  QImage art;           // null: no artwork

  bool operator==(const NowPlayingInfo& o) const {
    return id == o.id && title == o.title && artist == o.artist && album == o.album && duration == o.duration &&
           elapsed == o.elapsed && rate == o.rate && playing == o.playing && seeks == o.seeks && volume == o.volume &&
           art.cacheKey() == o.art.cacheKey();
  }
};

class NowPlaying {
 public:
  virtual ~NowPlaying() = default;
  // The whole information each time; none clears it.
  virtual void set(const std::optional<NowPlayingInfo>& info) = 0;

  // Remote commands, on the main thread. onSetPosition answers whether the
  // command was taken.
  std::function<void()> onPlay, onPause, onToggle, onNext, onPrev;
  std::function<bool(double secs)> onSetPosition;
  // The desktop set the player's volume (0...1).
  std::function<void(double volume)> onVolume;
};

}  // namespace platform
