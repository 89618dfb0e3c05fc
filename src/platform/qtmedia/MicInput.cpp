// The voice recorder on a record stream of our own (platform::VoiceInput):
// the microphone's samples are encoded to AAC as they come and written into
// an MPEG-4 audio file, which is ended whole when the recording stops, also
// after the sound server went away in the middle (what came before it is
// kept). The meter reads the same samples.
#include <QFile>
#include <chrono>
#include <cmath>
#include <cstring>

#include "../musicpipe/PulseIn.h"
#include "Engines.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace qtmedia {

namespace {

constexpr int kRate = 44100;
constexpr int kBitRate = 48000;

// Mono AAC into an MPEG-4 audio file, a frame at a time.
class AacFile {
 public:
  AacFile() = default;
  AacFile(const AacFile&) = delete;
  ~AacFile() { release(); }

  bool open(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec || avformat_alloc_output_context2(&oc_, nullptr, "mp4", name.constData()) < 0 || !oc_) return fail();
    enc_ = avcodec_alloc_context3(codec);
    if (!enc_) return fail();
    enc_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc_->sample_rate = kRate;
    av_channel_layout_default(&enc_->ch_layout, 1);
    enc_->bit_rate = kBitRate;
    enc_->time_base = AVRational{1, kRate};
    if (oc_->oformat->flags & AVFMT_GLOBALHEADER) enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc_, codec, nullptr) < 0) return fail();
    st_ = avformat_new_stream(oc_, nullptr);
    if (!st_ || avcodec_parameters_from_context(st_->codecpar, enc_) < 0) return fail();
    st_->time_base = enc_->time_base;
    if (avio_open(&oc_->pb, name.constData(), AVIO_FLAG_WRITE) < 0) return fail();
    if (avformat_write_header(oc_, nullptr) < 0) return fail();
    frame_ = av_frame_alloc();
    pkt_ = av_packet_alloc();
    if (!frame_ || !pkt_) return fail();
    frame_->format = enc_->sample_fmt;
    frame_->sample_rate = kRate;
    frame_->nb_samples = enc_->frame_size > 0 ? enc_->frame_size : 1024;
    if (av_channel_layout_copy(&frame_->ch_layout, &enc_->ch_layout) < 0 || av_frame_get_buffer(frame_, 0) < 0)
      return fail();
    return true;
  }

  void push(const float* s, std::size_t n) {
    while (n > 0 && !bad_) {
      if (filled_ == 0 && av_frame_make_writable(frame_) < 0) {
        bad_ = true;
        return;
      }
      const std::size_t k = std::min(n, std::size_t(frame_->nb_samples - filled_));
      std::memcpy(reinterpret_cast<float*>(frame_->data[0]) + filled_, s, k * sizeof(float));
      filled_ += int(k);
      s += k;
      n -= k;
      if (filled_ == frame_->nb_samples) sendFrame();
    }
  }

  // Ends the file: true when it was written whole, with sound in it.
  bool close() {
    if (!oc_ || !frame_) return false;
    if (filled_ > 0 && !bad_) {
      // The last frame is filled up with silence, a few milliseconds at most.
      std::memset(reinterpret_cast<float*>(frame_->data[0]) + filled_, 0,
                  std::size_t(frame_->nb_samples - filled_) * sizeof(float));
      filled_ = frame_->nb_samples;
      sendFrame();
    }
    if (!bad_) encode(nullptr);
    const bool whole = !bad_ && packets_ > 0 && av_write_trailer(oc_) == 0 && avio_closep(&oc_->pb) == 0;
    release();
    return whole;
  }

 private:
  bool fail() {
    release();
    return false;
  }
  void sendFrame() {
    frame_->pts = pts_;
    pts_ += frame_->nb_samples;
    filled_ = 0;
    encode(frame_);
  }
  void encode(AVFrame* f) {
    if (avcodec_send_frame(enc_, f) < 0) {
      bad_ = true;
      return;
    }
    for (;;) {
      const int r = avcodec_receive_packet(enc_, pkt_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) {
        bad_ = true;
        return;
      }
      av_packet_rescale_ts(pkt_, enc_->time_base, st_->time_base);
      pkt_->stream_index = st_->index;
      if (av_interleaved_write_frame(oc_, pkt_) < 0) bad_ = true;
      else ++packets_;
      av_packet_unref(pkt_);
    }
  }
  void release() {
    av_packet_free(&pkt_);
    av_frame_free(&frame_);
    avcodec_free_context(&enc_);
    if (oc_) {
      if (oc_->pb) avio_closep(&oc_->pb);
      avformat_free_context(oc_);
      oc_ = nullptr;
    }
    st_ = nullptr;
  }

  AVFormatContext* oc_ = nullptr;
  AVCodecContext* enc_ = nullptr;
  AVStream* st_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* pkt_ = nullptr;
  int filled_ = 0;
  int64_t pts_ = 0;
  qint64 packets_ = 0;
  bool bad_ = false;
};

class MicInput : public MicRecording {
 public:
  MicInput(std::function<void()> lost, const char* name) : onLost_(std::move(lost)), name_(name) {}
  ~MicInput() override { stop(); }

  bool start(const QString& path) override {
    if (in_ || !file_.open(path)) return false;
    heard_ = 0;
    firstUs_ = -1;
    musicpipe::PulseIn::Events ev;
    ev.samples = [this](const float* s, std::size_t n) {
      // The file and the meter are this object's; the pulse lock guards both.
      file_.push(s, n);
      for (std::size_t i = 0; i < n; ++i) sum_ += double(s[i]) * s[i];
      count_ += qsizetype(n);
      // Every batch arrives after its samples were heard: the earliest
      // answer is the nearest to when the first one was.
      heard_ += qint64(n);
      const qint64 began = steadyUs() - heard_ * 1'000'000 / kRate;
      if (firstUs_ < 0 || began < firstUs_) firstUs_ = began;
    };
    ev.lost = onLost_;
    in_ = std::make_unique<musicpipe::PulseIn>(std::move(ev), kRate, name_);
    if (in_->running()) return true;
    // No server, or no microphone on it: said at once, nothing recorded.
    in_.reset();
    file_.close();
    return false;
  }

  bool stop() override {
    if (!in_) return false;
    in_->stop();  // no sample comes after this
    const bool whole = file_.close();
    in_.reset();
    return whole;
  }

  bool lost() const override { return in_ && in_->lost(); }

  float averagePowerDb() override {
    if (!in_) return -160.0f;
    double sum = 0;
    qsizetype n = 0;
    in_->locked([&] {
      sum = std::exchange(sum_, 0.0);
      n = std::exchange(count_, 0);
    });
    return platform::powerDb(sum, n);
  }

  qint64 firstHeardUs() override {
    if (!in_) return firstUs_;  // stopped: nothing else touches it
    qint64 at = -1;
    in_->locked([&] { at = firstUs_; });  // written on libpulse's thread
    return at;
  }

 private:
  AacFile file_;
  std::function<void()> onLost_;
  const char* name_;  // the stream's name on the sound server
  std::unique_ptr<musicpipe::PulseIn> in_;
  double sum_ = 0;
  qsizetype count_ = 0;
  qint64 heard_ = 0;     // samples so far
  qint64 firstUs_ = -1;  // steadyUs() of the first sample; -1 before it
};

}  // namespace

qint64 steadyUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

MicRecording* makeMicInput(std::function<void()> lost, const char* name) {
  return new MicInput(std::move(lost), name);
}

}  // namespace qtmedia
