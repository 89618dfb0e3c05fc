/*
 * Encodes small movies with the linked FFmpeg and reads movies back for inspection. writeVideo and
 * writeSound drive a Writer in a fixed order: make, set up the encoder, open, set up the frame,
 * send each frame, close. probe walks through a file's packets to collect stream counts, times and
 * picture data while decoding them, and loudest decodes the sound to find its peak. Failures come
 * back as false, an empty value or a cleared flag, so the calling test decides what they mean.
 */
#pragma once
// Pictures and sound made with the linked FFmpeg libraries, and what a movie
// holds, for the tests of putting a round video together.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace muxtest {

// An unreadable file and an empty one both give an empty array.
inline QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
inline bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// An encoder writing into an MPEG-4 file; everything freed on the way out.
class Writer {
 public:
  // Runs correctly after a failure at any step: FFmpeg's free functions accept null pointers, and
  // oc_ is tested because its pb is read here. The file is closed first, as pb belongs to the
  // context freed after it.
  ~Writer() {
    av_packet_free(&pkt_);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    if (oc_) {
      if (oc_->pb) avio_closep(&oc_->pb);
      avformat_free_context(oc_);
    }
  }
  // Makes the encoder context; the caller sets it up, then open().
  bool make(const QString& path, AVCodecID id) {
    // Kept in a member because open() needs the encoded name again to create the file.
    name_ = QFile::encodeName(path);
    codec_ = avcodec_find_encoder(id);
    if (!codec_ || avformat_alloc_output_context2(&oc_, nullptr, "mp4", name_.constData()) < 0) return false;
    enc = avcodec_alloc_context3(codec_);
    frame = av_frame_alloc();
    pkt_ = av_packet_alloc();
    return enc && frame && pkt_;
  }
  bool open(bool faststart) {
    // Must be set before the encoder is opened. MP4 keeps the codec's setup data in the file's
    // header and not in the packets.
    if (oc_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc, codec_, nullptr) < 0) return false;
    st_ = avformat_new_stream(oc_, nullptr);
    // Copied after avcodec_open2, because opening is what fills in the encoder's setup data.
    if (!st_ || avcodec_parameters_from_context(st_->codecpar, enc) < 0) return false;
    // A wish and no more: avformat_write_header may pick another time base, which is why send()
    // converts every packet.
    st_->time_base = enc->time_base;
    if (avio_open(&oc_->pb, name_.constData(), AVIO_FLAG_WRITE) < 0) return false;
    AVDictionary* opts = nullptr;
    if (faststart) av_dict_set(&opts, "movflags", "+faststart", 0);
    const int r = avformat_write_header(oc_, &opts);
    // Writing the header replaces opts with the options it did not use, so the dictionary is freed
    // whether or not that worked.
    av_dict_free(&opts);
    return r >= 0;
  }
  // One frame can yield no packet or several, so packets are fetched until the encoder wants more
  // input (EAGAIN) or is fully drained (EOF). Both are success.
  bool send(AVFrame* f) {
    if (avcodec_send_frame(enc, f) < 0) return false;
    for (;;) {
      const int r = avcodec_receive_packet(enc, pkt_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // From encoder ticks to stream ticks. If the muxer settled on 1/12800, picture 3 at 1/25
      // becomes 3 × 512 = 1536.
      av_packet_rescale_ts(pkt_, enc->time_base, st_->time_base);
      pkt_->stream_index = st_->index;
      // Takes over the packet's data and leaves pkt_ blank, ready for the next round.
      if (av_interleaved_write_frame(oc_, pkt_) < 0) return false;
    }
  }
  // The null frame makes the encoder hand out what it still holds. The trailer comes after those
  // packets, because it completes the file's index.
  bool close() { return send(nullptr) && av_write_trailer(oc_) >= 0; }

  AVCodecContext* enc = nullptr;
  AVFrame* frame = nullptr;

 private:
  QByteArray name_;
  const AVCodec* codec_ = nullptr;
  AVFormatContext* oc_ = nullptr;
  AVStream* st_ = nullptr;
  AVPacket* pkt_ = nullptr;
};

// `frames` pictures of 160×160 at 25 a second, each a different shade and
// every twelfth a key frame; the index at the front when `faststart`.
inline bool writeVideo(const QString& path, int frames, bool faststart) {
  Writer w;
  if (!w.make(path, AV_CODEC_ID_MPEG4)) return false;
  w.enc->width = w.enc->height = 160;
  w.enc->pix_fmt = AV_PIX_FMT_YUV420P;
  w.enc->time_base = AVRational{1, 25};
  w.enc->framerate = AVRational{25, 1};
  w.enc->gop_size = 12;
  w.enc->bit_rate = 400'000;
  if (!w.open(faststart)) return false;
  w.frame->format = w.enc->pix_fmt;
  w.frame->width = w.frame->height = 160;
  if (av_frame_get_buffer(w.frame, 0) < 0) return false;
  for (int i = 0; i < frames; ++i) {
    // The encoder may still refer to the previous picture's buffer; this gives the frame its own
    // copy before it is painted over.
    if (av_frame_make_writable(w.frame) < 0) return false;
    for (int p = 0; p < 3; ++p) {
      // In YUV420P the two colour planes have half the width and height of the brightness plane.
      const int h = p == 0 ? 160 : 80;
      // Rows are linesize bytes apart, which can be more than the plane's width. The shade wraps
      // at 256: the corner of plane 1 in picture 2 is 0 + 0 + 10 + 40 = 50.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < h; ++x) w.frame->data[p][y * w.frame->linesize[p] + x] = uint8_t((x + y + i * 5 + p * 40) & 0xFF);
    }
    // Counted in units of 1/25 second, so picture 25 stands at one second.
    w.frame->pts = i;
    if (!w.send(w.frame)) return false;
  }
  return w.close();
}

// `secs` of a 440 Hz tone, mono AAC at 44.1 kHz, as the microphone's are.
inline bool writeSound(const QString& path, double secs) {
  Writer w;
  if (!w.make(path, AV_CODEC_ID_AAC)) return false;
  w.enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
  w.enc->sample_rate = 44100;
  av_channel_layout_default(&w.enc->ch_layout, 1);
  w.enc->bit_rate = 48000;
  w.enc->time_base = AVRational{1, 44100};
  if (!w.open(false)) return false;
  w.frame->format = w.enc->sample_fmt;
  w.frame->sample_rate = 44100;
  // Known once the encoder is open, so it cannot be read earlier. The AAC encoder takes this many
  // samples per frame.
  w.frame->nb_samples = w.enc->frame_size;
  if (av_channel_layout_copy(&w.frame->ch_layout, &w.enc->ch_layout) < 0 || av_frame_get_buffer(w.frame, 0) < 0)
    return false;
  const int64_t total = int64_t(secs * 44100);
  // Whole frames are sent, so the sound can run a little over: 0.1 s is 4410 samples, and with
  // frames of 1024 five are sent, 5120 samples.
  for (int64_t at = 0; at < total; at += w.frame->nb_samples) {
    if (av_frame_make_writable(w.frame) < 0) return false;
    auto* s = reinterpret_cast<float*>(w.frame->data[0]);
    // The phase follows from the sample's number in the whole tone, so there is no jump between
    // frames.
    for (int i = 0; i < w.frame->nb_samples; ++i) s[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(at + i) / 44100));
    w.frame->pts = at;
    if (!w.send(w.frame)) return false;
  }
  return w.close();
}

// What a movie holds.
struct Probe {
  int video = 0, audio = 0;  // streams
  double secs = 0;           // the movie's length
  double soundStart = 0, soundEnd = 0;
  std::vector<QByteArray> frames;  // the pictures' packets, in order
  bool decodes = true;             // every packet of both decodes
};

// Absent when the file cannot be opened as a movie. Later trouble with streams or decoders clears
// decodes and the rest is still gathered.
inline std::optional<Probe> probe(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, name.constData(), nullptr, nullptr) < 0) return std::nullopt;
  Probe p;
  std::vector<AVCodecContext*> dec(fc->nb_streams, nullptr);
  if (avformat_find_stream_info(fc, nullptr) < 0) p.decodes = false;
  for (unsigned i = 0; i < fc->nb_streams; ++i) {
    const AVCodecParameters* par = fc->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) ++p.video;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) ++p.audio;
    const AVCodec* c = avcodec_find_decoder(par->codec_id);
    dec[i] = c ? avcodec_alloc_context3(c) : nullptr;
    if (!dec[i] || avcodec_parameters_to_context(dec[i], par) < 0 || avcodec_open2(dec[i], c, nullptr) < 0)
      p.decodes = false;
  }
  // FFmpeg counts the duration in millionths of a second: 2,400,000 is 2.4 s. An unknown duration
  // is negative and becomes 0.
  p.secs = fc->duration > 0 ? double(fc->duration) / AV_TIME_BASE : 0;
  bool firstSound = true;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (av_read_frame(fc, pkt) >= 0) {
    const AVStream* st = fc->streams[pkt->stream_index];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
      p.frames.emplace_back(reinterpret_cast<const char*>(pkt->data), pkt->size);
    if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      // Ticks to seconds: 22050 at a time base of 1/44100 is 0.5.
      const double at = double(pkt->pts) * av_q2d(st->time_base);
      if (firstSound) p.soundStart = at;
      firstSound = false;
      p.soundEnd = std::max(p.soundEnd, at + double(pkt->duration) * av_q2d(st->time_base));
    }
    if (AVCodecContext* d = dec[pkt->stream_index]) {
      // The decoder is emptied after each packet; with its output full it would refuse the next
      // one, and that would count as a failure to decode.
      if (avcodec_send_packet(d, pkt) < 0) p.decodes = false;
      while (avcodec_receive_frame(d, frame) >= 0) av_frame_unref(frame);
    }
    av_packet_unref(pkt);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  for (AVCodecContext*& d : dec) avcodec_free_context(&d);
  avformat_close_input(&fc);
  return p;
}

// The loudest sample of a file's sound (AAC decodes to floats); 0 when it
// has none.
inline float loudest(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, name.constData(), nullptr, nullptr) < 0) return 0;
  float peak = 0;
  const AVCodec* c = nullptr;
  // Gives the stream's index and its decoder together, or a negative number when there is no
  // sound, and then no decoder is made.
  const int at = avformat_find_stream_info(fc, nullptr) < 0 ? -1 : av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, &c, 0);
  AVCodecContext* d = at >= 0 && c ? avcodec_alloc_context3(c) : nullptr;
  if (d && avcodec_parameters_to_context(d, fc->streams[at]->codecpar) >= 0 && avcodec_open2(d, c, nullptr) >= 0) {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(fc, pkt) >= 0) {
      if (pkt->stream_index == at && avcodec_send_packet(d, pkt) >= 0) {
        while (avcodec_receive_frame(d, frame) >= 0) {
          // Samples of another format would be misread as floats, so such frames are passed over
          // and the peak stays as it was.
          if (frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_FLT)
            for (int i = 0; i < frame->nb_samples; ++i)
              peak = std::max(peak, std::fabs(reinterpret_cast<const float*>(frame->data[0])[i]));
          av_frame_unref(frame);
        }
      }
      av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
  }
  // Reached with a null pointer too when the file had no usable sound, which this call accepts.
  avcodec_free_context(&d);
  avformat_close_input(&fc);
  return peak;
}

}  // namespace muxtest
