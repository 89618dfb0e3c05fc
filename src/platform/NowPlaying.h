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
  double rate = 0;      // 1 while playing, 0 paused
  QImage art;           // null: no artwork

  bool operator==(const NowPlayingInfo& o) const {
    return id == o.id && title == o.title && artist == o.artist && album == o.album && duration == o.duration &&
           elapsed == o.elapsed && rate == o.rate && art.cacheKey() == o.art.cacheKey();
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
};

}  // namespace platform
