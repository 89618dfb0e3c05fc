// A served track is outside input: arbitrary bytes go through the decoder
// as the HTTP reader would hand them over. The first byte picks how the
// "server" behaves: the size it declares (true, none, huge), whether the
// connection breaks off part way, and whether a seek comes in the middle.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "Decoder.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace {

struct MemReader final : musicpipe::ByteReader {
  const uint8_t* data;
  long long size;      // what there is
  long long declared;  // what the "server" says there is
  long long cutAt;     // the connection breaks here (-1: never)
  long long pos = 0;
  int read(unsigned char* buf, int n) override {
    if (cutAt >= 0 && pos >= cutAt) return AVERROR(EIO);
    if (pos >= size) return AVERROR_EOF;
    long long end = size;
    if (cutAt >= 0) end = std::min(end, cutAt);
    const int k = int(std::min<long long>(n, end - pos));
    std::memcpy(buf, data + pos, k);
    pos += k;
    return k;
  }
  long long seek(long long off, int whence) override {
    if (whence & AVSEEK_SIZE) return declared;
    long long to = (whence & 3) == SEEK_SET ? off : (whence & 3) == SEEK_CUR ? pos + off : declared + off;
    if (to < 0) return -1;
    pos = to;
    return pos;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  av_log_set_level(AV_LOG_QUIET);
  const uint8_t mode = data[0];
  MemReader in;
  in.data = data + 1;
  in.size = (long long)size - 1;
  in.declared = (mode & 3) == 0 ? in.size : (mode & 3) == 1 ? -1 : (mode & 3) == 2 ? (1LL << 62) : in.size / 2;
  in.cutAt = (mode & 4) ? in.size / 2 : -1;
  const bool seekMidway = mode & 8;

  musicpipe::Ring ring(8192);
  std::atomic<bool> stop{false}, done{false}, failed{false};
  std::atomic<double> seekTo{-1};
  musicpipe::DecodeEvents ev;
  ev.failed = [&](const QString&) { failed = true; };
  musicpipe::DecodeJob job(in, ring, stop, seekTo, done, ev);
  // The "device": takes samples until the stream ends or fails.
  std::thread out([&] {
    float buf[1024];
    long long got = 0;
    bool sought = false;
    for (int idle = 0; idle < 2000 && !stop.load(); ) {
      const std::size_t n = ring.read(buf, 1024);
      got += (long long)n;
      if (seekMidway && !sought && got > 4096) sought = true, seekTo.store(0.5), ring.wake();
      if (n == 0) {
        if (done.load() || failed.load()) break;
        ++idle;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      } else {
        idle = 0;
      }
    }
    stop.store(true);
    ring.wake();
  });
  job.run();
  stop.store(true);
  out.join();
  return 0;
}
