#include "VideoProbe.h"

#include <QFile>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace media::videofile {

namespace {
// What cameras, phones and editors write; anything else (playlists, image
// sequences, raw streams, exotic formats) is not taken as a video.
constexpr const char* kFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,flv,ogg";
// How much a picture may take to appear before the file counts as unreadable.
constexpr int kMaxPackets = 600;

struct Input {
  AVFormatContext* fc = nullptr;
  AVCodecContext* cc = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  ~Input() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&cc);
    avformat_close_input(&fc);
  }
};

int rotationOf(const AVStream* s) {
  if (const uint8_t* m = av_stream_get_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
    const double r = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
    if (std::isfinite(r)) return int(std::lround(r));
  }
  if (const AVDictionaryEntry* e = av_dict_get(s->metadata, "rotate", nullptr, 0)) return atoi(e->value);
  return 0;
}

// Whether the stream's decoder gives a picture within the first packets.
bool decodesAPicture(Input& in, int si) {
  if (!in.pkt || !in.frame) return false;
  auto got = [&] { return avcodec_receive_frame(in.cc, in.frame) == 0 && in.frame->width > 0 && in.frame->height > 0; };
  for (int n = 0; n < kMaxPackets; ++n) {
    if (av_read_frame(in.fc, in.pkt) < 0) break;
    const bool ours = in.pkt->stream_index == si;
    // A damaged packet is passed over: the next one may still decode.
    if (ours) avcodec_send_packet(in.cc, in.pkt);
    av_packet_unref(in.pkt);
    if (ours && got()) return true;
  }
  // Whatever the decoder still holds at the end.
  avcodec_send_packet(in.cc, nullptr);
  return got();
}
}  // namespace

Probe probe(const QString& path) {
  Probe out;
  av_log_set_level(AV_LOG_QUIET);
  Input in;
  in.fc = avformat_alloc_context();
  if (!in.fc) return out;
  // A crafted file must not make probing read or decode for long.
  in.fc->probesize = 4 * 1024 * 1024;
  in.fc->max_analyze_duration = 5 * AV_TIME_BASE;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "format_whitelist", kFormats, 0);
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  // "file:" keeps a name with a colon in it from being taken as a protocol.
  const QByteArray url = "file:" + QFile::encodeName(path);
  const int opened = avformat_open_input(&in.fc, url.constData(), nullptr, &opts);
  av_dict_free(&opts);
  if (opened != 0) {
    in.fc = nullptr;  // freed by avformat_open_input
    return out;
  }
  if (avformat_find_stream_info(in.fc, nullptr) < 0) return out;
  const AVCodec* dec = nullptr;
  int si = -1;
  for (unsigned i = 0; i < in.fc->nb_streams; ++i) {
    const AVStream* s = in.fc->streams[i];
    // A cover picture stored with a sound file is no video.
    if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (s->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    if (s->codecpar->width <= 0 || s->codecpar->height <= 0) continue;
    if (const AVCodec* d = avcodec_find_decoder(s->codecpar->codec_id)) {
      si = int(i);
      dec = d;
      break;
    }
  }
  if (si < 0) return out;
  const AVStream* s = in.fc->streams[si];
  for (unsigned i = 0; i < in.fc->nb_streams; ++i)
    if (int(i) != si) in.fc->streams[i]->discard = AVDISCARD_ALL;
  in.cc = avcodec_alloc_context3(dec);
  if (!in.cc || avcodec_parameters_to_context(in.cc, s->codecpar) < 0) return out;
  in.cc->thread_count = 1;
  if (avcodec_open2(in.cc, dec, nullptr) < 0) return out;
  in.pkt = av_packet_alloc();
  in.frame = av_frame_alloc();
  if (!decodesAPicture(in, si)) return out;

  int w = s->codecpar->width, h = s->codecpar->height;
  if (std::abs(rotationOf(s)) % 180 == 90) std::swap(w, h);
  double secs = 0;
  if (in.fc->duration != AV_NOPTS_VALUE && in.fc->duration > 0)
    secs = double(in.fc->duration) / AV_TIME_BASE;
  else if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
    secs = double(s->duration) * av_q2d(s->time_base);
  out.video = true;
  out.w = w;
  out.h = h;
  out.secs = std::isfinite(secs) && secs > 0 ? secs : 0;
  return out;
}

}  // namespace media::videofile

// The module's entry: the app resolves this by name (media/Pick.cpp).
extern "C" __attribute__((visibility("default"))) void kelvo_videoprobe(const QString* path,
                                                                       media::videofile::Probe* out) {
  *out = media::videofile::probe(*path);
}
