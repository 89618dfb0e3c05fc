// The real video player decoding a stand-in round video through Qt Multimedia.
#include "platform/VideoPlayer.h"
#include "support/FakeMedia.h"
#include "support/Loop.h"
#include "support/Sound.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaFormat>
#include <QProcess>
#include <QUrl>

namespace {

TEST(RealVideoPlayer, DecodesAStandInRoundVideo) {
  auto p = platform::VideoPlayer::real();
  if (QMediaFormat().supportedFileFormats(QMediaFormat::Decode).isEmpty())
    GTEST_SKIP() << "this machine has no Qt Multimedia decoding backend";
  p->open(QNetworkRequest(QUrl::fromLocalFile(QStringLiteral(KELVO_SOURCE_DIR "/standin/media/circle-b.mp4"))));
  p->play();
  QElapsedTimer t;
  t.start();
  while (p->frameSerial() == 0 && p->status() != platform::VideoPlayer::Status::Failed && t.elapsed() < 15'000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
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
}

}  // namespace
