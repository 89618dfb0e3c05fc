#include "MovieMux.h"

#include <QFile>
#include <algorithm>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace qtmedia {

namespace {

struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// One stream of one file, read whole: a round video is a minute at most.
struct Track {
  AVFormatContext* fc = nullptr;
  AVStream* st = nullptr;
  std::vector<Packet> packets;  // in decode order, each with a time
  int64_t first = 0;            // the earliest presentation time (stream units)
  int64_t end = 0;              // where the last packet ends (stream units)

  Track() = default;
  Track(const Track&) = delete;
  ~Track() {
    packets.clear();
    avformat_close_input(&fc);
  }

  // Empty when the file gave a stream of that kind with at least one packet.
  QString read(const QString& path, AVMediaType type) {
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&fc, name.constData(), nullptr, nullptr) < 0) return QStringLiteral("cannot open");
    if (avformat_find_stream_info(fc, nullptr) < 0) return QStringLiteral("cannot read its streams");
    const int at = av_find_best_stream(fc, type, -1, -1, nullptr, 0);
    if (at < 0) return QStringLiteral("no stream of that kind");
    st = fc->streams[at];
    bool any = false;
    for (;;) {
      Packet p(av_packet_alloc());
      if (!p) return QStringLiteral("out of memory");
      // A file cut short ends where its readable packets end.
      if (av_read_frame(fc, p.get()) < 0) break;
      if (p->stream_index != at) continue;
      if (p->flags & AV_PKT_FLAG_CORRUPT) break;
      if (p->pts == AV_NOPTS_VALUE) p->pts = p->dts;
      if (p->pts == AV_NOPTS_VALUE) continue;
      const int64_t ends = p->pts + std::max<int64_t>(p->duration, 0);
      first = any ? std::min(first, p->pts) : p->pts;
      end = any ? std::max(end, ends) : ends;
      any = true;
      packets.push_back(std::move(p));
    }
    if (!any) return QStringLiteral("no packets");
    return {};
  }

  int64_t us(int64_t t) const { return av_rescale_q(t, st->time_base, AV_TIME_BASE_Q); }
};

// A packet on its way out, with its time on the movie's clock.
struct Out {
  AVPacket* p;
  int index;
  int64_t atUs;  // decode time, for the order of writing
};

}  // namespace

MuxResult muxMovie(const QString& videoPath, const QString& audioPath, const QString& outPath, qint64 soundAtMs) {
  MuxResult res;
  Track video;
  if (const QString why = video.read(videoPath, AVMEDIA_TYPE_VIDEO); !why.isEmpty()) {
    res.why = QStringLiteral("the picture: ") + why;
    QFile::remove(outPath);
    return res;
  }
  const int64_t picStart = video.us(video.first);
  int64_t picEnd = video.us(video.end);

  // The sound on the picture's clock: kept only where both run.
  Track audio;
  QString soundWhy = audioPath.isEmpty() ? QStringLiteral("none recorded") : audio.read(audioPath, AVMEDIA_TYPE_AUDIO);
  const int64_t shift = picStart + soundAtMs * 1000 - (soundWhy.isEmpty() ? audio.us(audio.first) : 0);
  std::vector<std::pair<AVPacket*, int64_t>> sound;  // packet, its start on the movie's clock
  if (soundWhy.isEmpty()) {
    for (const Packet& p : audio.packets) {
      const int64_t at = audio.us(p->pts) + shift;
      if (at >= picStart && at < picEnd) sound.emplace_back(p.get(), at);
    }
    if (sound.empty()) soundWhy = QStringLiteral("it lies outside the picture");
  }
  if (!sound.empty()) picEnd = std::min(picEnd, audio.us(audio.end) + shift);

  // The picture up to where the sound ends, in decode order: whatever comes
  // after the first frame beyond the end may lean on it and goes too.
  std::vector<AVPacket*> frames;
  for (const Packet& p : video.packets) {
    if (!frames.empty() && video.us(p->pts) >= picEnd) break;
    frames.push_back(p.get());
  }

  AVFormatContext* oc = nullptr;
  const QByteArray name = QFile::encodeName(outPath);
  auto fail = [&](const QString& why) {
    if (oc) {
      if (oc->pb) avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
    QFile::remove(outPath);
    res.kind = MuxResult::Failed;
    res.why = why;
    return res;
  };
  if (avformat_alloc_output_context2(&oc, nullptr, "mp4", name.constData()) < 0 || !oc)
    return fail(QStringLiteral("no MPEG-4 muxer"));
  auto addStream = [&](const AVStream* from) -> AVStream* {
    AVStream* to = avformat_new_stream(oc, nullptr);
    if (!to || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0) return nullptr;
    to->codecpar->codec_tag = 0;  // the muxer picks the tag of its own format
    to->time_base = from->time_base;
    return to;
  };
  AVStream* vOut = addStream(video.st);
  if (!vOut) return fail(QStringLiteral("cannot add the picture"));
  AVStream* aOut = nullptr;
  if (!sound.empty()) {
    aOut = addStream(audio.st);
    if (!aOut) return fail(QStringLiteral("cannot add the sound"));
  }
  if (avio_open(&oc->pb, name.constData(), AVIO_FLAG_WRITE) < 0) return fail(QStringLiteral("cannot write the movie"));
  AVDictionary* opts = nullptr;
  // The index at the front: the movie plays while it is still arriving.
  av_dict_set(&opts, "movflags", "+faststart", 0);
  const int header = avformat_write_header(oc, &opts);
  av_dict_free(&opts);
  if (header < 0) return fail(QStringLiteral("cannot write the movie's header"));

  // Both tracks merged by decode time, so that the muxer gets them interleaved.
  std::vector<Out> outs;
  outs.reserve(frames.size() + sound.size());
  for (AVPacket* p : frames) {
    const int64_t dts = p->dts == AV_NOPTS_VALUE ? p->pts : p->dts;
    outs.push_back({p, vOut->index, video.us(dts)});
  }
  for (const auto& [p, at] : sound) outs.push_back({p, aOut->index, at});
  std::stable_sort(outs.begin(), outs.end(), [](const Out& a, const Out& b) { return a.atUs < b.atUs; });

  Packet w(av_packet_alloc());
  if (!w) return fail(QStringLiteral("out of memory"));
  for (const Out& o : outs) {
    if (av_packet_ref(w.get(), o.p) < 0) return fail(QStringLiteral("out of memory"));
    w->stream_index = o.index;
    w->pos = -1;
    if (o.index == vOut->index) {
      av_packet_rescale_ts(w.get(), video.st->time_base, vOut->time_base);
    } else {
      w->pts = w->dts = av_rescale_q(o.atUs, AV_TIME_BASE_Q, aOut->time_base);
      w->duration = av_rescale_q(o.p->duration, audio.st->time_base, aOut->time_base);
    }
    const int r = av_interleaved_write_frame(oc, w.get());
    av_packet_unref(w.get());
    if (r < 0) return fail(QStringLiteral("cannot write a packet"));
  }
  if (av_write_trailer(oc) < 0) return fail(QStringLiteral("cannot end the movie"));
  if (avio_closep(&oc->pb) < 0) return fail(QStringLiteral("cannot close the movie"));
  avformat_free_context(oc);
  if (sound.empty()) {
    res.kind = MuxResult::Picture;
    res.why = QStringLiteral("the sound: ") + soundWhy;
  } else {
    res.kind = MuxResult::Both;
  }
  return res;
}

}  // namespace qtmedia
