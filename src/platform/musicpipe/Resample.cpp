/*
 * Converts decoded frames through one libswresample context, keeping the format that context was
 * built for. convert() compares each frame with it, flushes and rebuilds on a difference, then
 * lets drainTo() append the result to the caller's vector.
 */
#include "Resample.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "Decoder.h"

namespace musicpipe {

Resampler::~Resampler() {
  swr_free(&swr_);
  av_channel_layout_uninit(&layout_);
}

bool Resampler::setUp(const AVChannelLayout& layout, int format, int rate) {
  // Old state goes first, so a failed setup leaves swr_ null and matches() false, and the next
  // frame tries again.
  swr_free(&swr_);
  av_channel_layout_uninit(&layout_);
  format_ = AV_SAMPLE_FMT_NONE;
  rate_ = 0;
  const int n = layout.nb_channels;
  if (rate <= 0 || rate > 768000 || n <= 0 || n > 64 || av_get_bytes_per_sample(AVSampleFormat(format)) <= 0 ||
      !av_channel_layout_check(&layout))
    return false;
  AVChannelLayout in{};
  // A count without named channels is mixed down as the usual layout of
  // that many.
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, n);
  else if (av_channel_layout_copy(&in, &layout) < 0) return false;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  const bool ok = swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLT, kRate, &in, AVSampleFormat(format), rate, 0,
                                      nullptr) >= 0 &&
                  swr_init(swr_) >= 0;
  av_channel_layout_uninit(&in);
  // layout_ keeps the layout as given, not the substituted default, or frames with unnamed
  // channels would never match.
  if (!ok || av_channel_layout_copy(&layout_, &layout) < 0) {
    swr_free(&swr_);
    return false;
  }
  format_ = format;
  rate_ = rate;
  return true;
}

void Resampler::reset() {
  // Initialising again clears the buffered samples but keeps the options.
  if (swr_) swr_init(swr_);
}

bool Resampler::convert(const AVFrame* f, std::vector<float>& out) {
  if (f && !matches(f)) {
    if (!drainTo(nullptr, out)) return false;
    if (f->nb_samples <= 0 || !setUp(f->ch_layout, f->format, f->sample_rate)) return true;  // dropped
  }
  return drainTo(f, out);
}

bool Resampler::matches(const AVFrame* f) const {
  return swr_ && f->format == format_ && f->sample_rate == rate_ && av_channel_layout_compare(&f->ch_layout, &layout_) == 0;
}

bool Resampler::drainTo(const AVFrame* f, std::vector<float>& out) {
  if (!swr_) return true;
  const int in = f ? f->nb_samples : 0;
  if (in < 0) return true;
  // An upper bound that counts held samples too.
  const int max = swr_get_out_samples(swr_, in);
  if (max <= 0) return true;
  const std::size_t at = out.size();
  out.resize(at + std::size_t(max) * kChannels);
  auto* o = reinterpret_cast<uint8_t*>(out.data() + at);
  const int got = swr_convert(swr_, &o, max, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, in);
  // Trims to what came: with max 1000 and got 960, 40 * kChannels floats go. A negative got counts
  // as 0, restoring the old size.
  out.resize(at + std::size_t(std::max(got, 0)) * kChannels);
  return got >= 0;
}

}  // namespace musicpipe
