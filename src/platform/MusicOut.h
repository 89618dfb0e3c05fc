#pragma once
// Where the music player sends a track: fetching, decoding, the equaliser and
// level meter, and the output device. The real one (platform/musicpipe,
// FFmpeg decoding into a QAudioSink) lives in a library loaded on first use;
// tests drive a fake of their own.
//
// One item at a time: load() replaces the current item and leaves it paused
// until play(). Events are delivered on the main thread and only for the
// current item.
#include <QNetworkRequest>
#include <QString>
#include <functional>
#include <memory>

namespace platform {

// What runs on the decoded samples just before they reach the device (the
// equaliser and the level meter): called on the audio thread, so it must not
// allocate, lock or block. Samples are interleaved 32-bit floats.
class SampleTap {
 public:
  virtual ~SampleTap() = default;
  // The stream's format, before its first buffer (audio thread).
  virtual void prepare(double rate, int channels) = 0;
  virtual void process(float* samples, int frames, int channels) = 0;
};

class MusicOut {
 public:
  enum class Status { Paused, Waiting, Playing };

  virtual ~MusicOut() = default;
  // Starts fetching the audio of `req` (its headers and redirect policy as
  // given: a request carrying the session stays on the service's origin).
  virtual void load(const QNetworkRequest& req) = 0;
  // Drops the current item; nothing plays until the next load.
  virtual void clear() = 0;
  virtual bool hasItem() const = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  // Moves to `secs`; `done` runs once the new position is in place (or the
  // seek was overtaken by another).
  virtual void seek(double secs, std::function<void()> done = nullptr) = 0;
  // Seconds of the current item the listener has heard (not what was
  // decoded ahead).
  virtual double position() const = 0;
  // Seconds; 0 while unknown.
  virtual double duration() const = 0;
  virtual Status status() const = 0;
  // The player's own gain, 0...1, applied to the samples.
  virtual void setVolume(float v) = 0;

  // The item played to its end (the output pauses itself afterwards unless
  // a new item was loaded meanwhile).
  std::function<void()> onEnded;
  // The item cannot be played: the stream failed or is not audio.
  std::function<void(const QString& why)> onFailed;
  // status() changed.
  std::function<void()> onStatus;
  // Another program took the device or the device went away (began), or it
  // came back (ended, with whether playback may resume on its own).
  std::function<void(bool began, bool shouldResume)> onInterruption;
  // The sound server went away (false: the output paused itself, nothing
  // can be heard, and a play waits for the server) or came back (true:
  // what was meant to play plays again by itself).
  std::function<void(bool available)> onOutput;
};

}  // namespace platform
