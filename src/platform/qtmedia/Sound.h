#pragma once
// A sound held in memory (a voice note, the sound track of a video), decoded
// with FFmpeg on a thread of its own and played on a stream of our own on
// the sound server (musicpipe::PulseOut), not through Qt Multimedia's
// output: Qt 6.4's output hung or crashed when the server went away under a
// playing sound. Ours notices, says so, and finds the server again in the
// background; the next play() after its return is heard.
//
// Main thread only; every event is told on the main thread and never after
// this object is gone.
#include <QByteArray>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

#include "../musicpipe/Decoder.h"
#include "../musicpipe/Ring.h"

class QThread;

namespace musicpipe {
class PulseOut;
}

namespace qtmedia {

class Sound final : public QObject {
 public:
  struct Events {
    // Once: the bytes decode (with their duration known, where the
    // container tells it) or they do not.
    std::function<void(bool ok)> opened;
    // The last of the sound was heard.
    std::function<void()> ended;
    // The sound server went (false) or came back (true). A stream that was
    // playing is gone with it.
    std::function<void(bool up)> server;
    // What the desktop's sound settings call the stream, and its media role.
    const char* name = "Голосовое сообщение";
    const char* role = "music";
  };
  // The demuxers the bytes may open with, in FFmpeg's names.
  static constexpr const char* kVoiceFormats = "mov,mp4,m4a,aac,mp3,wav,ogg";
  static constexpr const char* kVideoFormats = "mov,mp4,m4a,matroska,webm";

  // Connects to the sound server (waiting briefly for its first answer) and
  // starts decoding at once.
  Sound(QByteArray bytes, const char* formats, Events ev);
  ~Sound() override;

  bool serverUp() const;
  bool isOpen() const { return open_; }
  // Makes the stream when needed and lets it run; false without a server
  // (it is then looked for again at once).
  bool play();
  // Holds the stream where it is; play() goes on from there.
  void pause();
  // Gives the stream up: nothing is held on the server until play().
  void release();
  bool streaming() const { return streaming_; }
  void seek(double secs);
  // Moves what is heard by `secs` without a seek: ahead skips samples,
  // back inserts silence. Not taken while the last nudge is under way.
  void nudge(double secs);
  bool nudging() const { return nudge_.load() != 0; }
  // Seconds of the sound heard so far; the duration, 0 while unknown.
  double position() const;
  double duration() const { return duration_.load(); }

 private:
  qint64 pull(char* data, qint64 max);  // pulse thread, its lock held
  void post(std::function<void()> fn);
  void tellOpened(bool ok);

  QByteArray bytes_;
  Events ev_;
  musicpipe::Ring ring_{std::size_t(musicpipe::kRate) * musicpipe::kChannels * 2};
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};        // everything to the end is in the ring
  std::atomic<double> seekTo_{-1};
  std::atomic<double> base_{0};          // seconds at the last seek
  std::atomic<long long> frames_{0};     // frames of the sound handed on since
  std::atomic<qint64> pending_{0};       // frames handed on, not yet heard
  std::atomic<long long> nudge_{0};      // frames to skip (>0) or to wait (<0)
  std::atomic<bool> endTold_{false};
  std::atomic<double> duration_{0};
  std::unique_ptr<QThread> decoder_;
  std::unique_ptr<musicpipe::PulseOut> out_;
  bool answered_ = false;
  bool open_ = false;
  bool streaming_ = false;
};

}  // namespace qtmedia
