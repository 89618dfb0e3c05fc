#pragma once
// Turns decoded audio frames into interleaved float stereo at kRate, for the
// decoder (Decoder.h). Each frame is taken as it is: a damaged stream (one
// flipped bit in an MP3 frame header is enough) changes its channel layout,
// sample format or rate part way, and a resampler set up for the frames
// before would read planes or samples the frame does not have. So it is set
// up again whenever they change, after giving out what it still holds of the
// frames before; a frame it cannot be set up for is dropped.
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVFrame;
struct SwrContext;

namespace musicpipe {

class Resampler {
 public:
  Resampler() = default;
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Set up for frames of this kind; false when they cannot be resampled.
  bool setUp(const AVChannelLayout& layout, int format, int rate);
  // Drops what it holds (a seek).
  void reset();
  // Appends `f` converted to `out` (nullptr: what is still held); false when
  // converting failed. A frame unlike the ones before sets it up anew.
  bool convert(const AVFrame* f, std::vector<float>& out);

 private:
  bool matches(const AVFrame* f) const;
  bool drainTo(const AVFrame* f, std::vector<float>& out);

  SwrContext* swr_ = nullptr;
  AVChannelLayout layout_{};
  int format_ = -1;  // AV_SAMPLE_FMT_NONE
  int rate_ = 0;
};

}  // namespace musicpipe
