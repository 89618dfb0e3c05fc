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
#include <QSet>
#include <QTemporaryDir>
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

using soundtest::ourStreams;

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
  EXPECT_EQ(soundtest::ourStreamNames(), QStringList{QStringLiteral("Видео")}) << "the desktop's mixer names it";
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

// A clip of `secs` with pictures and sound, made with the ffmpeg program
// (what the app exports videos with); empty when it cannot be made.
QString shortClip(const QTemporaryDir& dir, double secs) {
  const QString path = dir.filePath(QStringLiteral("clip.mp4"));
  const QString len = QString::number(secs);
  QProcess p;
  p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=160x160:r=25:d=" + len, "-f",
                                     "lavfi", "-i", "sine=f=440:r=44100:d=" + len, "-c:v", "libx264", "-pix_fmt",
                                     "yuv420p", "-c:a", "aac", "-shortest", path});
  if (!p.waitForFinished(30'000) || p.exitCode() != 0) return {};
  return path;
}

// A looping clip keeps its one stream from loop to loop: the server's index
// of it stays the same (one made again at every loop came and went in the
// desktop's mixer each time).
TEST(RealVideoPlayer, ALoopingVideoKeepsItsStream) {
  if (!testsupport::soundPromised()) GTEST_SKIP() << "needs the tests' sound server (run as sound:RealVideoPlayer.*)";
  ASSERT_GE(ourStreams(), 0) << "pactl cannot reach the tests' sound server";
  QTemporaryDir dir;
  const QString clip = shortClip(dir, 0.6);
  ASSERT_FALSE(clip.isEmpty()) << "the ffmpeg program could not make a clip (scripts/install-deps installs it)";
  auto p = platform::VideoPlayer::real();
  p->open(QNetworkRequest(QUrl::fromLocalFile(clip)));
  p->setLooping(true);
  p->setMuted(false);
  p->play();
  ASSERT_TRUE(testsupport::waitFor([&] { return soundtest::ourStreamIds().size() == 1; }, 15'000)) << "it is not heard";
  const QStringList first = soundtest::ourStreamIds();
  int loops = 0;
  qint64 last = 0;
  QSet<QString> seen(first.begin(), first.end());
  const bool looped = testsupport::waitFor(
      [&] {
        const qint64 now = p->position();
        if (now < last) ++loops;
        last = now;
        for (const QString& id : soundtest::ourStreamIds()) seen.insert(id);
        return loops >= 5;
      },
      30'000);
  ASSERT_TRUE(looped) << loops << " loops";
  EXPECT_EQ(seen.size(), 1) << "streams made: " << seen.size();
  EXPECT_EQ(soundtest::ourStreamIds(), first);
  p->pause();
  EXPECT_TRUE(testsupport::waitFor([&] { return ourStreams() == 0; }, 5'000)) << "paused, it still holds a stream";
}

// Short videos loop, and a page of them is paused and played as the user
// turns it: however often that happens, each player holds at most one
// stream on the sound server, and none once paused. (Each loop used to leave
// one behind, playing silence, until the page went.)
TEST(RealVideoPlayer, LoopsAndPausesLeaveNoStreamsBehind) {
  if (!testsupport::soundPromised()) GTEST_SKIP() << "needs the tests' sound server (run as sound:RealVideoPlayer.*)";
  ASSERT_GE(ourStreams(), 0) << "pactl cannot reach the tests' sound server";
  QTemporaryDir dir;
  const QString clip = shortClip(dir, 0.6);
  ASSERT_FALSE(clip.isEmpty()) << "the ffmpeg program could not make a clip (scripts/install-deps installs it)";
  std::unique_ptr<platform::VideoPlayer> players[2] = {platform::VideoPlayer::real(), platform::VideoPlayer::real()};
  qint64 last[2] = {0, 0};
  int loops[2] = {0, 0};
  for (auto& p : players) {
    p->open(QNetworkRequest(QUrl::fromLocalFile(clip)));
    p->setLooping(true);
    p->setMuted(false);
    p->play();
  }
  int most = 0, turns = 0;
  // Until each has looped a dozen times; the second is paused and played
  // again now and then, right after its play too.
  const bool looped = testsupport::waitFor(
      [&] {
        for (int i = 0; i < 2; ++i) {
          const qint64 now = players[i]->position();
          if (now < last[i]) ++loops[i];
          last[i] = now;
        }
        switch (++turns % 50) {
          case 0: players[1]->pause(), players[1]->play(); break;
          case 25: players[1]->pause(); break;
          case 40: players[1]->play(); break;
        }
        // What stays: a reading above the bound is taken again at once
        // (a stream being taken down may still be listed for a moment).
        if (turns % 5 == 0) most = std::max(most, std::min(ourStreams(), ourStreams()));
        return loops[0] >= 12 && loops[1] >= 12;
      },
      60'000);
  ASSERT_TRUE(looped) << "loops: " << loops[0] << " and " << loops[1];
  most = std::max(most, std::min(ourStreams(), ourStreams()));
  EXPECT_LE(most, 2) << "two players";
  EXPECT_TRUE(testsupport::waitFor([&] { return ourStreams() <= 2; }, 5'000)) << ourStreams() << " streams";
  for (auto& p : players) p->pause();
  EXPECT_TRUE(testsupport::waitFor([&] { return ourStreams() == 0; }, 5'000)) << ourStreams() << " streams after a pause";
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
