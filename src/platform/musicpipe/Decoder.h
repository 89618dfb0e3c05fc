#pragma once
// Decodes one track on its own thread: FFmpeg reads it through HttpSource
// (or any byte reader), the audio is resampled to interleaved float stereo
// at kRate and written into the ring. Seeks are asked for from any thread
// and done between packets.
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include "Ring.h"

namespace musicpipe {

inline constexpr int kRate = 44100;
inline constexpr int kChannels = 2;

// What the decoder reads from: FFmpeg's read and seek.
struct ByteReader {
  virtual ~ByteReader() = default;
  virtual int read(unsigned char* buf, int n) = 0;
  virtual long long seek(long long offset, int whence) = 0;
};

struct DecodeEvents {
  std::function<void(double seconds)> duration;  // once known
  std::function<void(const QString& why)> failed;
  std::function<void()> seeked;                   // a seek is in place
  std::function<void()> opened;                   // the stream decodes (after duration, before any samples)
};

// Runs the decoding of one stream, from the calling thread, until the end,
// a failure or `stop`. Sleeps while the ring is full, and once everything up
// to the end is in it, until the reader makes room, a seek or a stop.
class DecodeJob {
 public:
  // `seekTo`: any thread stores seconds there to move (the latest wins; -1
  // none). `done`: raised while everything up to the end is in the ring.
  // Whoever raises `stop` or stores a seek calls ring.wake() after it: the
  // job may be asleep waiting for room.
  DecodeJob(ByteReader& in, Ring& ring, const std::atomic<bool>& stop, std::atomic<double>& seekTo,
            std::atomic<bool>& done, DecodeEvents ev);
  void run();
  // The demuxers this job may open with, in FFmpeg's names separated by
  // commas (kServedFormats unless told otherwise before run()).
  void setFormats(const char* formats) { formats_ = formats; }

  // For the fuzz target: the largest input it will look into.
  static constexpr int kProbeBytes = 1 << 20;
  // The demuxers a served track may open with (FFmpeg's names): MP3, the
  // MPEG-4 family and ADTS AAC. Anything else is a failed track.
  static constexpr const char* kServedFormats = "mp3,mov,mp4,m4a,aac";

 private:
  bool push(const float* s, std::size_t n);
  bool interrupted() const;  // a stop or a seek is asked for
  ByteReader& in_;
  Ring& ring_;
  const std::atomic<bool>& stop_;
  DecodeEvents ev_;
  std::atomic<double>& seekTo_;
  std::atomic<bool>& done_;
  const char* formats_ = kServedFormats;
};

}  // namespace musicpipe
