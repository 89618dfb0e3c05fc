// The real Qt Multimedia player decoding a stand-in voice note from memory.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "platform/AudioOut.h"

TEST(AudioOut, DecodesAnAacNoteFromMemory) {
  // Qt Multimedia reads this variable when it first loads its backend, so it is set before any
  // other call. A value already given is kept.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  if (!platform::AudioOut::haveOutput())
    GTEST_SKIP() << "no audio output device on this machine: Qt Multimedia cannot play here";
  QFile f(QStringLiteral(KELVO_SOURCE_DIR "/standin/media/voice-b.m4a"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  auto out = platform::AudioOut::make();
  std::optional<bool> ok;
  out->open(f.readAll(), [&](bool v) { ok = v; });
  QElapsedTimer t;
  t.start();
  // The answer may need the event loop, so the loop is run by hand; ten seconds end the wait if
  // none comes.
  while (!ok && t.elapsed() < 10'000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  ASSERT_TRUE(ok.has_value()) << "no answer from the backend";
  EXPECT_TRUE(*ok);
  EXPECT_NEAR(out->duration(), 6.0, 0.2);

  // Bytes that are no sound are refused, not played.
  auto bad = platform::AudioOut::make();
  std::optional<bool> badOk;
  bad->open(QByteArray(4000, 'x'), [&](bool v) { badOk = v; });
  t.restart();
  while (!badOk && t.elapsed() < 10'000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  // An optional still empty fails here too, so the refusal has to be reported through the callback
  // and not just passed over in silence.
  EXPECT_EQ(badOk, std::optional<bool>(false));
}
