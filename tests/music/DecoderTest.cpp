// The music decoder on bytes held in memory: what the service serves (MP3,
// MPEG-4 audio) decodes; audio of other formats and bytes that are no audio
// at all fail as a track, before any sound comes out. A decoder asleep on a
// full ring, or on one that holds the whole track, wakes for room, a seek
// and a stop.
#ifdef KELVO_MUSICDECODE
#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "Decoder.h"
#include "Resample.h"
#include "support/Loop.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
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

// Decodes up to `seconds` of `bytes` (the ring holds that much; the job is
// stopped once it is full, or ends on its own at the end or on a failure).
Outcome decode(const QByteArray& bytes, std::size_t seconds = 1) {
  MemReader in(bytes);
  musicpipe::Ring ring(std::size_t(musicpipe::kRate) * musicpipe::kChannels * seconds);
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
    if (ring.writable() == 0 || done.load()) {
      stop.store(true);
      ring.wake();
    }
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

// A damaged track plays what it can and then ends or fails, never reading
// past what a frame holds (run under AddressSanitizer in CI). Each part is
// played at its own rate and with its own channels: half a second of stereo
// then half a second of mono, or of 22.05 kHz, is a second of sound.
TEST(Decoder, ADamagedTrackPlaysWhatItCanAndEnds) {
  const QByteArray three = fixture("three-seconds.mp3"), m4a = fixture("plain.m4a");
  ASSERT_FALSE(three.isEmpty());
  ASSERT_FALSE(m4a.isEmpty());
  const int moov = m4a.indexOf("moov");
  ASSERT_GT(moov, 0);
  struct Case {
    const char* name;
    QByteArray bytes;
    double seconds;  // what plays; < 0: fails before any sound
  } cases[] = {
      {"channels change part way", fixture("layout-change.mp3"), 1.0},
      {"rate changes part way", fixture("rate-change.mp3"), 1.0},
      {"cut in half", three.left(three.size() / 2), 1.5},
      {"cut before its index", m4a.left(moov), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.isEmpty());
    const Outcome o = decode(c.bytes, 4);
    const double played = double(o.samples) / (musicpipe::kRate * musicpipe::kChannels);
    if (c.seconds < 0) {
      EXPECT_FALSE(o.failed.isEmpty());
      EXPECT_EQ(o.samples, 0u);
    } else {
      EXPECT_TRUE(o.failed.isEmpty()) << o.failed.toStdString();
      EXPECT_NEAR(played, c.seconds, 0.15);
    }
  }
}

// The decoders of the served formats keep their sample format for a whole
// stream (MP3 and AAC give float planes), so a change of it is made here:
// frames of each kind one after another, as a damaged stream hands them
// over. Each is resampled as what it is, so the sound keeps its length; a
// frame that cannot be resampled is left out.
TEST(Resampler, TakesEachFrameAsWhatItIs) {
  struct Frame {
    AVChannelLayout layout;
    AVSampleFormat format;
    int rate, samples;
  };
  const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO, stereo = AV_CHANNEL_LAYOUT_STEREO,
                        surround = AV_CHANNEL_LAYOUT_5POINT1;
  AVChannelLayout three{};
  av_channel_layout_default(&three, 3);
  three.order = AV_CHANNEL_ORDER_UNSPEC;  // a count, no names
  AVChannelLayout none{};                 // no channels at all
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    int heard;  // frames at kRate
  } cases[] = {
      {"format: float planes, then 16-bit planes", {{stereo, AV_SAMPLE_FMT_FLTP, 44100, 1152}, {stereo, AV_SAMPLE_FMT_S16P, 44100, 1152}}, 2304},
      {"format: 16-bit, then 32-bit planes, then double", {{stereo, AV_SAMPLE_FMT_S16, 44100, 1000}, {stereo, AV_SAMPLE_FMT_S32P, 44100, 1000}, {stereo, AV_SAMPLE_FMT_DBL, 44100, 1000}}, 3000},
      {"layout: stereo, then mono", {{stereo, AV_SAMPLE_FMT_FLTP, 44100, 1152}, {mono, AV_SAMPLE_FMT_FLTP, 44100, 1152}}, 2304},
      {"layout: mono, then 5.1, then three unnamed", {{mono, AV_SAMPLE_FMT_FLTP, 44100, 1152}, {surround, AV_SAMPLE_FMT_FLTP, 44100, 1152}, {three, AV_SAMPLE_FMT_S16P, 44100, 1152}}, 3456},
      {"rate: 44.1 kHz, then 22.05 kHz, then 48 kHz", {{stereo, AV_SAMPLE_FMT_FLTP, 44100, 1152}, {stereo, AV_SAMPLE_FMT_FLTP, 22050, 576}, {stereo, AV_SAMPLE_FMT_FLTP, 48000, 4800}}, 2304 + 4410},
      {"no rate, no channels: left out", {{stereo, AV_SAMPLE_FMT_FLTP, 44100, 1152}, {stereo, AV_SAMPLE_FMT_FLTP, 0, 1152}, {none, AV_SAMPLE_FMT_FLTP, 44100, 1152}, {stereo, AV_SAMPLE_FMT_FLTP, 44100, 1152}}, 2304},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    musicpipe::Resampler r;
    ASSERT_TRUE(r.setUp(c.frames[0].layout, c.frames[0].format, c.frames[0].rate));
    std::vector<float> out;
    for (const Frame& f : c.frames) {
      std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* p) { av_frame_free(&p); });
      frame->format = f.format;
      frame->sample_rate = f.rate;
      frame->nb_samples = f.samples;
      ASSERT_EQ(av_channel_layout_copy(&frame->ch_layout, &f.layout), 0);
      // A frame with no channels has no buffers: only its fields are read.
      if (f.layout.nb_channels > 0) {
        ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
        av_samples_set_silence(frame->extended_data, 0, f.samples, f.layout.nb_channels, f.format);
      }
      EXPECT_TRUE(r.convert(frame.get(), out));
    }
    EXPECT_TRUE(r.convert(nullptr, out));  // what it still holds
    EXPECT_NEAR(double(out.size()) / musicpipe::kChannels, c.heard, c.heard * 0.01);
  }
  av_channel_layout_uninit(&three);
}

// Samples come out of the ring in the order they went in, across its end
// and back, in pieces of any size; a stale mark drops what came before it.
TEST(Ring, KeepsTheOrderAcrossItsEnd) {
  musicpipe::Ring ring(10);
  float next = 0, want = 0;
  auto put = [&](std::size_t n) {
    std::vector<float> in(n);
    for (float& v : in) v = next++;
    const std::size_t w = ring.write(in.data(), n);
    next -= float(n - w);  // what did not fit goes again
    return w;
  };
  auto take = [&](std::size_t n) {
    std::vector<float> out(n, -1);
    const std::size_t got = ring.read(out.data(), n);
    for (std::size_t i = 0; i < got; ++i) EXPECT_EQ(out[i], want++) << "sample " << i << " of " << n;
    return got;
  };
  const std::pair<std::size_t, std::size_t> steps[] = {{7, 5}, {6, 8}, {10, 3}, {9, 10}, {1, 1}, {10, 10}};
  for (const auto& [in, out] : steps) {
    put(in);
    take(out);
  }
  EXPECT_EQ(ring.readable(), 0u);
  put(4);
  ring.markStale();
  want = next;
  put(3);
  EXPECT_EQ(take(10), 3u);
}

// A job left running over a ring the test reads by hand.
struct Running {
  MemReader in;
  musicpipe::Ring ring;
  std::atomic<bool> stop{false}, done{false};
  std::atomic<double> seekTo{-1};
  std::atomic<int> seeks{0};
  std::unique_ptr<musicpipe::DecodeJob> job;
  std::unique_ptr<QThread> thread;
  Running(const QByteArray& bytes, std::size_t seconds)
      : in(bytes), ring(std::size_t(musicpipe::kRate) * musicpipe::kChannels * seconds) {
    musicpipe::DecodeEvents ev;
    ev.seeked = [this] { ++seeks; };
    job = std::make_unique<musicpipe::DecodeJob>(in, ring, stop, seekTo, done, ev);
    thread.reset(QThread::create([this] { job->run(); }));
    thread->start();
  }
  ~Running() {
    stop.store(true);
    ring.wake();
    thread->wait();
  }
  std::size_t drop(std::size_t n) {
    std::vector<float> out(n);
    return ring.read(out.data(), n);
  }
};

// Three seconds of sound: a one-second ring fills and the job sleeps on it
// with more to write; a four-second ring takes the whole track and the job
// sleeps at its end. Either way it goes on when the reader makes room, moves
// when a seek is asked for and ends when it is stopped.
TEST(Decoder, ASleepingDecoderWakesForRoomASeekAndAStop) {
  const QByteArray bytes = fixture("three-seconds.mp3");
  ASSERT_FALSE(bytes.isEmpty());
  struct Case {
    const char* name;
    std::size_t seconds;  // the ring's
    std::function<void(Running&)> poke;
    std::function<bool(Running&)> wentOn;
  };
  const std::size_t quarter = std::size_t(musicpipe::kRate) * musicpipe::kChannels / 4;
  const Case cases[] = {
      {"full, a quarter read", 1, [&](Running& r) { ASSERT_EQ(r.drop(quarter), quarter); },
       [](Running& r) { return r.ring.writable() == 0; }},
      {"full, all read", 1, [](Running& r) { r.drop(r.ring.capacity()); },
       [](Running& r) { return r.ring.writable() == 0; }},
      {"full, a seek", 1,
       [](Running& r) {
         r.seekTo.store(0.5);
         r.ring.wake();
       },
       [](Running& r) { return r.seeks.load() == 1; }},
      {"full, a stop", 1,
       [](Running& r) {
         r.stop.store(true);
         r.ring.wake();
       },
       [](Running& r) { return r.thread->isFinished(); }},
      {"played out, a seek back", 4,
       [](Running& r) {
         r.drop(r.ring.capacity());
         r.seekTo.store(1.0);
         r.ring.wake();
       },
       [](Running& r) { return r.seeks.load() == 1 && r.done.load() && r.ring.readable() > 0; }},
      {"played out, a stop", 4,
       [](Running& r) {
         r.stop.store(true);
         r.ring.wake();
       },
       [](Running& r) { return r.thread->isFinished(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Running r(bytes, c.seconds);
    // Asleep: the ring full, or the whole track in it.
    const bool whole = c.seconds > 3;
    ASSERT_TRUE(testsupport::waitFor([&] { return whole ? r.done.load() : r.ring.writable() == 0; }));
    ASSERT_FALSE(r.done.load() && !whole) << "three seconds fit in a one-second ring";
    c.poke(r);
    EXPECT_TRUE(testsupport::waitFor([&] { return c.wentOn(r); }));
  }
}

}  // namespace
#endif
