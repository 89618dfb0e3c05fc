#include "AudioRead.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <memory>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace music::audiofile {

namespace {

QString qs(const TagLib::String& s) { return QString::fromUtf8(s.toCString(true)); }
QByteArray qb(const TagLib::ByteVector& v) { return QByteArray(v.data(), int(v.size())); }

void common(Tags& out, const TagLib::Tag* t) {
  if (!t) return;
  out.title = qs(t->title());
  out.artist = qs(t->artist());
  out.album = qs(t->album());
  out.year = int(t->year());
}

// The front cover of an ID3v2 tag, or its first picture.
QByteArray id3Cover(TagLib::ID3v2::Tag* tag) {
  if (!tag) return {};
  const TagLib::ID3v2::FrameList& frames = tag->frameListMap()["APIC"];
  QByteArray first;
  for (TagLib::ID3v2::Frame* f : frames) {
    auto* pic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f);
    if (!pic) continue;
    if (pic->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) return qb(pic->picture());
    if (first.isEmpty()) first = qb(pic->picture());
  }
  return first;
}

QByteArray flacCover(const TagLib::List<TagLib::FLAC::Picture*>& list) {
  QByteArray first;
  for (const TagLib::FLAC::Picture* p : list) {
    if (!p) continue;
    if (p->type() == TagLib::FLAC::Picture::FrontCover) return qb(p->data());
    if (first.isEmpty()) first = qb(p->data());
  }
  return first;
}

// FFmpeg reads the bytes through this.
struct Mem {
  const uint8_t* p;
  int64_t n;
  int64_t pos = 0;
};

int memRead(void* opaque, uint8_t* buf, int size) {
  auto* m = static_cast<Mem*>(opaque);
  if (m->pos >= m->n) return AVERROR_EOF;
  const int64_t k = std::min<int64_t>(size, m->n - m->pos);
  std::memcpy(buf, m->p + m->pos, size_t(k));
  m->pos += k;
  return int(k);
}

int64_t memSeek(void* opaque, int64_t off, int whence) {
  auto* m = static_cast<Mem*>(opaque);
  if (whence & AVSEEK_SIZE) return m->n;
  int64_t to;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: to = off; break;
    case SEEK_CUR: to = m->pos + off; break;
    case SEEK_END: to = m->n + off; break;
    default: return -1;
  }
  if (to < 0 || to > m->n) return -1;
  m->pos = to;
  return to;
}

}  // namespace

Tags readTags(const QByteArray& data, const QString& ext) {
  Tags out;
  if (data.isEmpty()) return out;
  TagLib::ByteVector bytes(data.constData(), unsigned(data.size()));
  TagLib::ByteVectorStream stream(bytes);
  if (ext == u"mp3") {
    TagLib::MPEG::File f(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!f.isValid()) return out;
    common(out, f.tag());
    if (f.hasID3v2Tag()) out.cover = id3Cover(f.ID3v2Tag());
  } else if (ext == u"m4a") {
    TagLib::MP4::File f(&stream, false);
    if (!f.isValid()) return out;
    common(out, f.tag());
    if (TagLib::MP4::Tag* t = f.tag(); t && t->contains("covr")) {
      const TagLib::MP4::CoverArtList arts = t->item("covr").toCoverArtList();
      if (!arts.isEmpty()) out.cover = qb(arts.front().data());
    }
  } else if (ext == u"flac") {
    TagLib::FLAC::File f(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!f.isValid()) return out;
    common(out, f.tag());
    out.cover = flacCover(f.pictureList());
  } else if (ext == u"ogg") {
    TagLib::Ogg::Vorbis::File f(&stream, false);
    if (!f.isValid()) return out;
    common(out, f.tag());
    if (f.tag()) out.cover = flacCover(f.tag()->pictureList());
  } else if (ext == u"wav") {
    TagLib::RIFF::WAV::File f(&stream, false);
    if (!f.isValid()) return out;
    // A WAV file carries its words in a RIFF INFO list, an ID3v2 chunk, or
    // both; tag() is the ID3v2 one alone, so the INFO list comes first and
    // the ID3v2 tag's words replace it where it has any.
    if (f.hasInfoTag()) common(out, f.InfoTag());
    if (f.hasID3v2Tag()) {
      Tags id3;
      common(id3, f.ID3v2Tag());
      if (!id3.title.isEmpty()) out.title = id3.title;
      if (!id3.artist.isEmpty()) out.artist = id3.artist;
      if (!id3.album.isEmpty()) out.album = id3.album;
      if (id3.year) out.year = id3.year;
      out.cover = id3Cover(f.ID3v2Tag());
    }
  }
  return out;
}

namespace {

quint32 le32(const char* p) {
  return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8 | quint32(uchar(p[2])) << 16 | quint32(uchar(p[3])) << 24;
}

// Whether every LIST chunk of a RIFF file (WAV, AVI) lies within its
// parent. FFmpeg takes an INFO entry's declared size as it stands and
// allocates that much for each entry of a list that claims to reach past the
// file: a few crafted bytes cost gigabytes. Other chunks may claim more than
// is there (a WAV written as a stream declares its data so).
bool listsFit(const QByteArray& d, qsizetype from, qsizetype end, int depth) {
  if (depth > 8) return false;
  qsizetype pos = from;
  while (end - pos >= 8) {
    const char* c = d.constData() + pos;
    const quint64 size = le32(c + 4);
    const bool list = std::memcmp(c, "LIST", 4) == 0;
    if (size > quint64(end - pos - 8)) return !list;
    if (list && size >= 4 && !listsFit(d, pos + 12, pos + 8 + qsizetype(size), depth + 1)) return false;
    pos += 8 + qsizetype(size) + qsizetype(size & 1);
  }
  return true;
}

bool riffListsFit(const QByteArray& d) {
  if (d.size() < 12 || (!d.startsWith("RIFF") && !d.startsWith("RF64"))) return true;
  return listsFit(d, 12, d.size(), 0);
}

}  // namespace

Probe probe(const QByteArray& data) {
  Probe out;
  if (data.isEmpty()) return out;
  if (!riffListsFit(data)) return out;  // damaged, and costly to read: not audio we take
  av_log_set_level(AV_LOG_QUIET);
  Mem mem{reinterpret_cast<const uint8_t*>(data.constData()), data.size()};
  constexpr int kBuf = 32 * 1024;
  auto* buf = static_cast<unsigned char*>(av_malloc(kBuf));
  if (!buf) return out;
  AVIOContext* io = avio_alloc_context(buf, kBuf, 0, &mem, memRead, nullptr, memSeek);
  if (!io) {
    av_free(buf);
    return out;
  }
  AVFormatContext* fc = avformat_alloc_context();
  if (fc) {
    fc->pb = io;
    fc->flags |= AVFMT_FLAG_CUSTOM_IO;
    // A crafted file must not make probing read or decode for long.
    fc->probesize = 2 * 1024 * 1024;
    fc->max_analyze_duration = 5 * AV_TIME_BASE;
    if (avformat_open_input(&fc, nullptr, nullptr, nullptr) == 0) {
      if (avformat_find_stream_info(fc, nullptr) >= 0) {
        const AVCodec* dec = nullptr;
        const int si = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, &dec, 0);
        out.playable = si >= 0 && dec;
        double d = 0;
        if (fc->duration != AV_NOPTS_VALUE && fc->duration > 0) {
          d = double(fc->duration) / AV_TIME_BASE;
        } else if (si >= 0) {
          const AVStream* s = fc->streams[si];
          if (s->duration != AV_NOPTS_VALUE && s->duration > 0) d = double(s->duration) * av_q2d(s->time_base);
        }
        out.dur = std::isfinite(d) && d > 0 ? d : 0;
      }
      avformat_close_input(&fc);
    } else {
      fc = nullptr;  // freed by avformat_open_input
    }
  }
  av_freep(&io->buffer);
  avio_context_free(&io);
  return out;
}

File read(const QString& path, const Limits& limits) {
  File f;
  const QFileInfo info(path);
  f.fname = info.fileName();
  f.ext = info.suffix().toLower();
  if (!limits.exts.contains(f.ext)) {
    f.status = File::BadType;
    return f;
  }
  // The size comes from the file system first: a file over the limit is
  // refused without taking any of it into memory.
  if (!info.isFile() || !info.isReadable()) {
    f.status = File::Unreadable;
    return f;
  }
  if (info.size() > limits.maxBytes) {
    f.status = File::TooBig;
    return f;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    f.status = File::Unreadable;
    return f;
  }
  // Read at most one byte past the limit: a file that grew since is still caught.
  f.data = file.read(limits.maxBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    f.data.clear();
    f.status = File::Unreadable;
    return f;
  }
  if (f.data.size() > limits.maxBytes) {
    f.data.clear();
    f.status = File::TooBig;
    return f;
  }
  f.probe = probe(f.data);
  if (f.probe.dur > limits.maxSecs) {
    f.data.clear();
    f.status = File::TooLong;
    return f;
  }
  f.tags = readTags(f.data, f.ext);
  f.status = File::Ok;
  return f;
}

}  // namespace music::audiofile

// The module's entry: the app resolves this by name (music/AudioFile.cpp).
extern "C" __attribute__((visibility("default"))) void kelvo_audiofile_read(const QString* path,
                                                                            const music::audiofile::Limits* limits,
                                                                            music::audiofile::File* out) {
  *out = music::audiofile::read(*path, *limits);
}
