#pragma once
// Playing a sound held in memory (a voice note, a draft).
//
// Why bytes and not a file: voice notes arrive from the server as bytes and
// must not be written to disk unencrypted; Qt Multimedia's
// QMediaPlayer::setSourceDevice plays straight from a QBuffer. The backend
// is Qt's own choice (Debian's Qt 6.4 ships an FFmpeg and a GStreamer
// plugin; main() prefers FFmpeg, which decodes AAC in MPEG-4 without extra
// GStreamer plugins). Loading is asynchronous: `open` answers once the
// backend has read the media (or failed to), on the main thread. Where there
// is no audio output device the answer is no: a note nobody can hear cannot
// be played.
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
  // Told once when playback reaches the end or breaks off, on the main thread.
  std::function<void()> onEnded;

  // Qt Multimedia's player, from the media library loaded on first use
  // (platform/MediaLibrary.h). The app reaches it through its services
  // (platform/Services.h); tests make fakes there instead.
  static std::unique_ptr<AudioOut> real();
  // Whether Qt Multimedia has an audio output device here (no when the
  // media library cannot be loaded).
  static bool haveOutput();
};

}  // namespace platform
