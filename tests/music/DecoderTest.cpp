// The music decoder on bytes held in memory: what the service serves (MP3,
// MPEG-4 audio) decodes; audio of other formats and bytes that are no audio
// at all fail as a track, before any sound comes out.
#ifdef KELVO_MUSICDECODE
#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <cstring>

#include "Decoder.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace {

struct MemReader final : musicpipe::ByteReader {
  explicit MemReader(QByteArray b) : bytes(std::move(b)) {}
  QByteArray bytes;
  long long pos = 0;
  int read(unsigned char* buf, int n) override {
    if (pos >= bytes.size()) return AVERROR_EOF;
    const int k = int(std::min<long long>(n, bytes.size() - pos));
    std::memcpy(buf, bytes.constData() + pos, k);
    pos += k;
    return k;
  }
  long long seek(long long off, int whence) override {
    if (whence & AVSEEK_SIZE) return bytes.size();
    const long long to = (whence & 3) == SEEK_SET ? off : (whence & 3) == SEEK_CUR ? pos + off : bytes.size() + off;
    if (to < 0) return -1;
    return pos = to;
  }
};

struct Outcome {
  QString failed;         // empty: no failure told
  std::size_t samples = 0;
};

// Decodes up to a second of `bytes` (the ring holds that much; the job is
// stopped once it is full, or ends on its own at the end or on a failure).
Outcome decode(const QByteArray& bytes) {
  MemReader in(bytes);
  musicpipe::Ring ring(std::size_t(musicpipe::kRate) * musicpipe::kChannels);
  std::atomic<bool> stop{false}, done{false};
  std::atomic<double> seekTo{-1};
  Outcome o;
  musicpipe::DecodeEvents ev;
  ev.failed = [&](const QString& why) { o.failed = why.isEmpty() ? QStringLiteral("?") : why; };
  musicpipe::DecodeJob job(in, ring, stop, seekTo, done, ev);
  QThread* t = QThread::create([&] { job.run(); });
  t->start();
  // Full, played out, or failed: nothing more will come.
  while (!t->wait(20)) {
    if (ring.writable() == 0 || done.load()) stop.store(true);
  }
  delete t;
  o.samples = ring.readable();
  return o;
}

QByteArray fixture(const char* name) {
  QFile f(QStringLiteral(KELVO_MUSIC_FIXTURES_DIR "/") + QLatin1String(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Decoder, OpensOnlyTheFormatsTheServiceServes) {
  struct Case {
    const char* file;
    bool plays;
  } cases[] = {
      {"tagged.mp3", true},
      {"three-seconds.mp3", true},
      {"tagged.m4a", true},
      {"plain.m4a", true},
      // Real audio, but nothing the service serves: a served track in these
      // formats is not what it claims.
      {"tagged.wav", false},
      {"tagged.flac", false},
      {"tagged.ogg", false},
      {"not-audio.mp3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QByteArray bytes = fixture(c.file);
    ASSERT_FALSE(bytes.isEmpty());
    const Outcome o = decode(bytes);
    if (c.plays) {
      EXPECT_TRUE(o.failed.isEmpty()) << o.failed.toStdString();
      EXPECT_GT(o.samples, 0u);
    } else {
      EXPECT_FALSE(o.failed.isEmpty());
      EXPECT_EQ(o.samples, 0u) << "refused bytes still made sound";
    }
  }
}

// Bytes that some demuxer or other would take for a stream of its own: raw
// PCM has no header at all, and a text full of digits probes as one thing or
// another. None of it is a served track.
TEST(Decoder, BytesWithoutAServedHeaderAreNoTrack) {
  QByteArray noise;
  for (int i = 0; i < 97; ++i) noise.append(char((i * 37 + 11) & 0xff));
  for (const QByteArray& bytes : {noise, QByteArray(4096, '\0'), QByteArray("WEBVTT\n\n00:00.000 --> 99:00:00.000\nx\n")}) {
    const Outcome o = decode(bytes);
    EXPECT_FALSE(o.failed.isEmpty());
    EXPECT_EQ(o.samples, 0u);
  }
}

}  // namespace
#endif
