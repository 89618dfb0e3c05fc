#include "Decoder.h"

#include <cmath>
#include <limits>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "Resample.h"

namespace musicpipe {

namespace {

int readPacket(void* opaque, uint8_t* buf, int n) { return static_cast<ByteReader*>(opaque)->read(buf, n); }
int64_t seekIn(void* opaque, int64_t off, int whence) { return static_cast<ByteReader*>(opaque)->seek(off, whence); }

struct Ctx {
  AVIOContext* io = nullptr;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* dec = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  ~Ctx() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    if (fmt) avformat_close_input(&fmt);  // frees nothing of io: it is ours (AVFMT_FLAG_CUSTOM_IO)
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
};

// A room no ring has: a wait for it ends only by a seek or a stop.
constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

QString errText(int e) {
  char b[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(e, b, sizeof b);
  return QString::fromUtf8(b);
}

}  // namespace

DecodeJob::DecodeJob(ByteReader& in, Ring& ring, const std::atomic<bool>& stop, std::atomic<double>& seekTo,
                     std::atomic<bool>& done, DecodeEvents ev)
    : in_(in), ring_(ring), stop_(stop), ev_(std::move(ev)), seekTo_(seekTo), done_(done) {}

bool DecodeJob::interrupted() const {
  return stop_.load(std::memory_order_relaxed) || seekTo_.load(std::memory_order_acquire) >= 0;
}

bool DecodeJob::push(const float* s, std::size_t n) {
  while (n > 0) {
    if (interrupted()) return false;
    const std::size_t w = ring_.write(s, n);
    s += w;
    n -= w;
    // The ring is full: sleep until a good part of it has been played (a
    // quarter, or what is left to write when that is more), a seek or a stop.
    if (n > 0) ring_.waitRoom(std::min(std::max(n, ring_.capacity() / 4), ring_.capacity()), [this] { return interrupted(); });
  }
  return true;
}

void DecodeJob::run() {
  // A failure is told once; the item does not also come to an end.
  auto fail = [this](const QString& why) {
    if (!stop_.load() && ev_.failed) ev_.failed(why);
  };
  Ctx c;
  constexpr int kBuf = 64 * 1024;
  auto* iobuf = static_cast<unsigned char*>(av_malloc(kBuf));
  c.io = avio_alloc_context(iobuf, kBuf, 0, &in_, readPacket, nullptr, seekIn);
  if (!c.io) return fail(QStringLiteral("no memory"));
  c.io->seekable = AVIO_SEEKABLE_NORMAL;
  c.fmt = avformat_alloc_context();
  c.fmt->pb = c.io;
  c.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  c.fmt->probesize = kProbeBytes;
  c.fmt->max_analyze_duration = 5 * AV_TIME_BASE;
  // The service serves MP3 and MPEG-4 audio (M4A, or bare AAC) only: bytes
  // that probe as anything else (anything but the formats this job was
  // given) are refused before a demuxer reads them, so a stray file can
  // neither reach the rest of FFmpeg's demuxers nor play as hours of noise.
  c.fmt->format_whitelist = av_strdup(formats_);
  int e = avformat_open_input(&c.fmt, nullptr, nullptr, nullptr);
  if (e < 0) {
    c.fmt = nullptr;  // freed by the failed open
    return fail(QStringLiteral("not audio: ") + errText(e));
  }
  if ((e = avformat_find_stream_info(c.fmt, nullptr)) < 0) return fail(QStringLiteral("no stream info: ") + errText(e));
  const AVCodec* codec = nullptr;
  const int si = av_find_best_stream(c.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (si < 0 || !codec) return fail(QStringLiteral("no audio stream"));
  AVStream* st = c.fmt->streams[si];
  c.dec = avcodec_alloc_context3(codec);
  if (!c.dec || avcodec_parameters_to_context(c.dec, st->codecpar) < 0 || avcodec_open2(c.dec, codec, nullptr) < 0)
    return fail(QStringLiteral("cannot open the decoder"));
  // What the stream says its frames are: a track that cannot be played as
  // that fails before any sound (its frames are still taken one by one).
  Resampler res;
  if (!res.setUp(c.dec->ch_layout, c.dec->sample_fmt, c.dec->sample_rate))
    return fail(QStringLiteral("unplayable format"));

  double dur = 0;
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) dur = double(st->duration) * av_q2d(st->time_base);
  else if (c.fmt->duration != AV_NOPTS_VALUE && c.fmt->duration > 0) dur = double(c.fmt->duration) / AV_TIME_BASE;
  if (std::isfinite(dur) && dur > 0 && dur < 86400 * 7 && ev_.duration) ev_.duration(dur);
  if (ev_.opened) ev_.opened();

  // Where the audio data starts (the first packet's place), for seeking by bytes.
  const QByteArray fmtName(c.fmt->iformat->name);
  const bool byRate = c.fmt->bit_rate > 0 && (fmtName == "mp3" || fmtName == "aac");
  int64_t dataStart = -1;
  std::vector<float> out;
  auto drain = [&](AVFrame* f) -> bool {
    out.clear();
    const bool ok = res.convert(f, out);
    return push(out.data(), out.size()) && ok;
  };

  bool eof = false;
  while (!stop_.load()) {
    const double to = seekTo_.exchange(-1, std::memory_order_acq_rel);
    if (to >= 0) {
      const int64_t ts = int64_t(to / av_q2d(st->time_base));
      // A stream of constant rate without an index (MP3, ADTS) would be
      // "sought" by reading every byte up to the place: go by bytes there,
      // so the reader asks the server for the range it needs.
      bool sought = false;
      if (byRate && dataStart >= 0) {
        const int64_t pos = dataStart + int64_t(to * double(c.fmt->bit_rate) / 8);
        sought = av_seek_frame(c.fmt, -1, pos, AVSEEK_FLAG_BYTE) >= 0;
      }
      if (!sought) avformat_seek_file(c.fmt, si, INT64_MIN, ts, ts, 0);
      avcodec_flush_buffers(c.dec);
      res.reset();  // drops what it held
      ring_.markStale();
      eof = false;
      done_.store(false, std::memory_order_release);
      if (ev_.seeked) ev_.seeked();
      continue;
    }
    if (eof) {
      // Played out: sleep until a seek back, or the end of the item.
      ring_.waitRoom(kNever, [this] { return interrupted(); });
      continue;
    }
    e = av_read_frame(c.fmt, c.pkt);
    if (e == AVERROR_EXIT) break;
    if (e < 0) {
      if (e != AVERROR_EOF) return fail(QStringLiteral("read: ") + errText(e));
      avcodec_send_packet(c.dec, nullptr);
      while (avcodec_receive_frame(c.dec, c.frame) >= 0) drain(c.frame);
      drain(nullptr);
      eof = true;
      done_.store(true, std::memory_order_release);
      continue;
    }
    if (c.pkt->stream_index == si) {
      if (dataStart < 0 && c.pkt->pos >= 0) dataStart = c.pkt->pos;
      if (avcodec_send_packet(c.dec, c.pkt) >= 0) {
        while (avcodec_receive_frame(c.dec, c.frame) >= 0) {
          if (!drain(c.frame)) break;
        }
      }
      // A damaged packet is skipped, as players do; a stream that breaks
      // off shows up as a read error above.
    }
    av_packet_unref(c.pkt);
  }
}

}  // namespace musicpipe
