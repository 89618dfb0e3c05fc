#pragma once
// The volume of the desktop's default output. The real one speaks to the
// sound server through libpulse (PulseAudio, or PipeWire's PulseAudio
// service), loaded with the music pipeline; where no server answers it is
// not available and the music bar sets the player's own volume instead.
#include <functional>

namespace platform {

class SystemVolume {
 public:
  virtual ~SystemVolume() = default;
  // A sound server answered and its default output is known.
  virtual bool available() const = 0;
  // 0...1 (the server's normal volume is 1; louder settings read as 1).
  virtual float volume() const = 0;
  virtual void set(float v) = 0;
  // The volume changed outside the program (keys, the panel), main thread.
  std::function<void(float)> onChanged;
};

}  // namespace platform
