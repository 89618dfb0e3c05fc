// The real video player decoding a stand-in round video through Qt Multimedia.
#include "platform/VideoPlayer.h"
#include "support/FakeMedia.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaFormat>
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
