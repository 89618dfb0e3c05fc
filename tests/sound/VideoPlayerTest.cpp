// The real video player decoding a stand-in round video through Qt Multimedia.
#include "platform/VideoPlayer.h"
#include "support/FakeMedia.h"
#include "support/Loop.h"
#include "support/Sound.h"
#include "OwnServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMediaFormat>
#include <QProcess>
#include <QDir>
#include <QThread>
#include <QUrl>

namespace {

TEST(RealVideoPlayer, DecodesAStandInRoundVideo) {
  auto p = platform::VideoPlayer::real();
  if (QMediaFormat().supportedFileFormats(QMediaFormat::Decode).isEmpty())
    GTEST_SKIP() << "this machine has no Qt Multimedia decoding backend";
  p->open(QNetworkRequest(QUrl::fromLocalFile(QStringLiteral(KELVO_SOURCE_DIR "/standin/media/circle-b.mp4"))));
  p->play();
  testsupport::waitFor([&] { return p->frameSerial() != 0 || p->status() == platform::VideoPlayer::Status::Failed; },
                       15'000);
  if (p->status() == platform::VideoPlayer::Status::Failed)
    GTEST_SKIP() << "Qt Multimedia could not decode H.264 here (no usable backend)";
  ASSERT_GT(p->frameSerial(), 0u) << "no frame within 15 s";
  EXPECT_EQ(p->frame().size(), QSize(320, 320));
  EXPECT_NEAR(double(p->duration()), 5'000, 200);
}

}  // namespace

namespace {

// The sound server's playback streams of this process.
int ourStreams() {
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
  if (!p.waitForFinished(5000) || p.exitCode() != 0) return -1;
  const QString self = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
  return int(QString::fromUtf8(p.readAllStandardOutput()).count(self));
}

// A page of short videos keeps its neighbours paused and ready: a paused
// video holds no stream of silence on the sound server.
TEST(RealVideoPlayer, APausedVideoHoldsNoSoundStream) {
  if (!testsupport::soundPromised()) GTEST_SKIP() << "needs the tests' sound server (run as sound:RealVideoPlayer.*)";
  ASSERT_GE(ourStreams(), 0) << "pactl cannot reach the tests' sound server";
  auto p = platform::VideoPlayer::real();
  p->open(QNetworkRequest(QUrl::fromLocalFile(QStringLiteral(KELVO_SOURCE_DIR "/standin/media/circle-b.mp4"))));
  p->setMuted(false);
  p->play();
  ASSERT_TRUE(testsupport::waitFor([&] { return p->position() > 300; }, 15'000)) << "it did not play";
  ASSERT_TRUE(testsupport::waitFor([&] { return ourStreams() == 1; }, 5'000)) << "playing, it holds no stream: nothing to see";
  p->pause();
  EXPECT_TRUE(testsupport::waitFor([&] { return ourStreams() == 0; }, 5'000)) << "paused, it still holds a stream";
  p->play();
  EXPECT_TRUE(testsupport::waitFor([&] { return ourStreams() == 1; }, 5'000)) << "played again, it is not heard";
  // Round videos in a conversation play muted: no stream either.
  p->setMuted(true);
  EXPECT_TRUE(testsupport::waitFor([&] { return ourStreams() == 0; }, 5'000)) << "muted, it still holds a stream";
  p->setMuted(false);
  EXPECT_TRUE(testsupport::waitFor([&] { return ourStreams() == 1; }, 5'000)) << "unmuted, it is not heard";
}

// The sound server goes away under a video playing with its sound, and
// comes back (Qt Multimedia's output hung or crashed there). The pictures
// play on in silence, and the sound is heard again once the server is back,
// without a word from the app: a round video in a conversation and a short
// video in the feed.
class VideoOwnServer : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
    platform::chooseMediaBackend();
  }
  soundtest::OwnServer server;
};

TEST_P(VideoOwnServer, PlaysOnInSilenceWhenTheServerGoesAndIsHeardOnceItIsBack) {
  auto p = platform::VideoPlayer::real();
  p->open(QNetworkRequest(QUrl::fromLocalFile(QStringLiteral(KELVO_SOURCE_DIR "/standin/media/") + GetParam())));
  p->setLooping(true);
  p->setMuted(false);
  p->play();
  // Moving on: the position passes `ms` beyond where it is now, looping or not.
  auto movesOn = [&](qint64 ms) {
    qint64 last = p->position(), gone = 0;
    return testsupport::waitFor(
        [&] {
          const qint64 now = p->position();
          gone += now >= last ? now - last : now;
          last = now;
          return gone > ms;
        },
        15'000);
  };
  ASSERT_TRUE(movesOn(300)) << "it did not play";
  ASSERT_TRUE(testsupport::waitFor([&] { return server.ourStreams() == 1; }, 5'000)) << "it is not heard";

  ASSERT_TRUE(server.stop());
  EXPECT_TRUE(movesOn(1'000)) << "the pictures stopped with the sound";
  EXPECT_TRUE(p->playing());
  EXPECT_NE(p->status(), platform::VideoPlayer::Status::Failed);

  ASSERT_TRUE(server.restart());
  EXPECT_TRUE(testsupport::waitFor([&] { return server.ourStreams() == 1; }, 10'000)) << "not heard after the server's return";
  EXPECT_TRUE(movesOn(500));
  EXPECT_TRUE(p->playing());
  p->pause();
  EXPECT_TRUE(testsupport::waitFor([&] { return server.ourStreams() == 0; }, 5'000));
}

INSTANTIATE_TEST_SUITE_P(RoundAndShort, VideoOwnServer, ::testing::Values("circle-b.mp4", "vorra/vorra-01.mp4"),
                         [](const auto& info) { return std::string(info.index == 0 ? "RoundVideo" : "ShortVideo"); });

}  // namespace

namespace {

int threadsOfThisProcess() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

// Each player's decoders keep a copy of their state per thread, and the
// short-video feed holds three or four players: one more player adds the
// threads Qt runs it on (three) and its decoder's, which stay few however
// many cores the machine has (without a bound: one per core and one more).
TEST(RealVideoPlayer, OneMorePlayerDecodesOnFewThreads) {
  const QUrl video = QUrl::fromLocalFile(QStringLiteral(KELVO_SOURCE_DIR "/standin/media/vorra/vorra-01.mp4"));
  auto shows = [](platform::VideoPlayer& p) {
    return testsupport::waitFor([&] { return p.frameSerial() > 0 || p.status() == platform::VideoPlayer::Status::Failed; }, 15'000) &&
           p.frameSerial() > 0;
  };
  // The first player brings what every later one shares.
  auto first = platform::VideoPlayer::real();
  first->open(QNetworkRequest(video));
  first->play();
  ASSERT_TRUE(shows(*first)) << "the stand-in's short video did not decode";
  const int before = threadsOfThisProcess();
  auto next = platform::VideoPlayer::real();
  next->open(QNetworkRequest(video));
  next->play();
  ASSERT_TRUE(shows(*next));
  EXPECT_LE(threadsOfThisProcess() - before, 6) << "on " << QThread::idealThreadCount() << " cores";
}

}  // namespace
