#pragma once
// Playing a sound held in memory (a voice note, a draft).
//
// Why bytes and not a file: voice notes arrive from the server as bytes and
// must not be written to disk unencrypted. They are decoded with FFmpeg and
// played on a sound-server stream of our own (libpulse, also served by
// PipeWire), not through Qt Multimedia's output: Qt 6.4's output hung or
// crashed when the server went away under a playing sound, where ours
// notices, breaks off and finds the server again once it is back. Loading is
// asynchronous: `open` answers once the bytes decode (or fail to), on the
// main thread. Where no sound server answers the answer is no: a note nobody
// can hear cannot be played.
//
// Tests make a scripted one instead (tests/support/FakeMedia.h) and drive
// its answers.
#include <QByteArray>
#include <functional>
#include <memory>

namespace platform {

class AudioOut {
 public:
  virtual ~AudioOut() = default;
  // Reads `bytes`; `ready(true)` once they decode, `ready(false)` when they
  // do not or there is no output device. Called at most once per open;
  // never after this object is gone.
  virtual void open(QByteArray bytes, std::function<void(bool)> ready) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual bool playing() const = 0;
  virtual double position() const = 0;  // seconds
  virtual double duration() const = 0;  // seconds; 0 when unknown
  // Told once when playback reaches the end, on the main thread; also when
  // it breaks off and onBroken is not set.
  std::function<void()> onEnded;
  // Told once, on the main thread, when playback breaks off before its end
  // (the sound server went away, or was gone when play() was asked): the
  // sound cannot be heard now (told inside play() when the server was
  // gone). A later open and play tries again.
  std::function<void()> onBroken;

  // The real player, from the media library loaded on first use
  // (platform/MediaLibrary.h). The app reaches it through its services
  // (platform/Services.h); tests make fakes there instead.
  static std::unique_ptr<AudioOut> real();
  // Whether a sound server answers here (no when the media library cannot
  // be loaded).
  static bool haveOutput();
};

}  // namespace platform
