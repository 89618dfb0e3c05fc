// The real Qt Multimedia player with a stand-in voice note held in memory,
// run with an output device (the "sound:" entries) and without any.
#include <gtest/gtest.h>

#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>

#include "platform/AudioOut.h"
#include "platform/VideoPlayer.h"
#include "support/Loop.h"
#include "support/Sound.h"
#include "OwnServer.h"

namespace {

QByteArray note() {
  QFile f(QStringLiteral(KELVO_SOURCE_DIR "/standin/media/voice-b.m4a"));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens `bytes` and waits for the answer; absent when none came.
std::optional<bool> opened(platform::AudioOut& out, const QByteArray& bytes) {
  std::optional<bool> ok;
  out.open(bytes, [&](bool v) { ok = v; });
  testsupport::waitFor([&] { return ok.has_value(); }, 30'000);
  return ok;
}

class AudioOut : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::chooseMediaBackend();
    ASSERT_TRUE(testsupport::soundAsPromised());
  }
};

// With an output device the note decodes and plays. Without one it is
// refused, as a note that cannot be played is, and play does nothing:
// attached to no device, Qt's FFmpeg backend wrote the sound into an audio
// sink it never opened and took the app down.
TEST_F(AudioOut, DecodesAnAacNoteFromMemory) {
  const QByteArray bytes = note();
  ASSERT_FALSE(bytes.isEmpty());
  const bool device = platform::AudioOut::haveOutput();
  auto out = platform::AudioOut::real();
  int ended = 0;
  out->onEnded = [&] { ++ended; };
  const std::optional<bool> ok = opened(*out, bytes);
  ASSERT_TRUE(ok.has_value()) << "no answer from the backend";
  ASSERT_EQ(*ok, device) << (device ? "a note refused although there is an output" : "a note nobody can hear");
  out->play();
  if (device) {
    EXPECT_NEAR(out->duration(), 6.0, 0.2);
    EXPECT_TRUE(testsupport::waitFor([&] { return out->position() > 0.3; }, 30'000)) << "the note did not move on";
    EXPECT_TRUE(out->playing());
    out->stop();
    EXPECT_FALSE(out->playing());
  } else {
    EXPECT_FALSE(out->playing());
    // Asked again (the user taps once more), it is refused again.
    EXPECT_EQ(opened(*out, bytes), std::optional<bool>(false));
  }
  EXPECT_EQ(ended, 0);
}

// Played to its end, a note says so once and stands at its end; played
// again it starts from the beginning.
TEST_F(AudioOut, ANotePlayedToItsEndSaysSoOnce) {
  if (!platform::AudioOut::haveOutput()) GTEST_SKIP() << "needs an output (run as sound:AudioOut.*)";
  QFile f(QStringLiteral(KELVO_SOURCE_DIR "/standin/media/voice-d.m4a"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  auto out = platform::AudioOut::real();
  int ended = 0, broken = 0;
  out->onEnded = [&] { ++ended; };
  out->onBroken = [&] { ++broken; };
  ASSERT_EQ(opened(*out, f.readAll()), std::optional<bool>(true));
  EXPECT_NEAR(out->duration(), 5.0, 0.2);
  out->play();
  ASSERT_TRUE(testsupport::waitFor([&] { return ended > 0; }, 30'000)) << "the end went untold at " << out->position();
  EXPECT_FALSE(out->playing());
  EXPECT_NEAR(out->position(), 5.0, 0.3);
  out->play();
  EXPECT_TRUE(testsupport::waitFor([&] { return out->position() > 0.2 && out->position() < 2; }, 10'000))
      << "played again it did not start from the beginning: " << out->position();
  // A second telling of the first end would have come by now.
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(broken, 0);
}

// Bytes that are no sound are refused, device or not; and a player dropped
// before its answer came is never heard from.
TEST_F(AudioOut, RefusesBytesThatAreNoSound) {
  auto out = platform::AudioOut::real();
  EXPECT_EQ(opened(*out, QByteArray(4000, 'x')), std::optional<bool>(false));

  std::optional<bool> late;
  {
    auto gone = platform::AudioOut::real();
    gone->open(note(), [&](bool v) { late = v; });
  }
  std::optional<bool> next;
  out->open(QByteArray(4000, 'y'), [&](bool v) { next = v; });
  ASSERT_TRUE(testsupport::waitFor([&] { return next.has_value(); }, 30'000));
  EXPECT_FALSE(late.has_value());
}

}  // namespace

namespace {

class OwnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
    platform::chooseMediaBackend();
  }
  soundtest::OwnServer server;
};

}  // namespace

// The server goes away and comes back between two notes: a note asked for
// while there is none is refused, and once the server is back the next one
// plays.
TEST_F(OwnServer, ANoteWithoutASoundServerIsRefusedAndPlaysOnceItIsBack) {
  const QByteArray bytes = note();
  auto out = platform::AudioOut::real();
  ASSERT_TRUE(platform::AudioOut::haveOutput());
  ASSERT_TRUE(server.stop());
  EXPECT_FALSE(platform::AudioOut::haveOutput());
  for (int tap = 0; tap < 2; ++tap) EXPECT_EQ(opened(*out, bytes), std::optional<bool>(false));
  out->play();  // on a note that was refused: nothing
  EXPECT_FALSE(out->playing());
  ASSERT_TRUE(server.restart());
  ASSERT_TRUE(testsupport::waitFor([&] { return opened(*out, bytes) == std::optional<bool>(true); }, 20'000))
      << "the note is refused although the server is back";
  out->play();
  EXPECT_TRUE(testsupport::waitFor([&] { return out->position() > 0.3; }, 30'000)) << "it did not play";
}

// Play and stop tapped in quick turns: every stream asked for is given up
// while the server is still making it. Each is taken down once made; none
// is left on the server playing silence while the player lives.
TEST_F(OwnServer, ANoteStoppedAsSoonAsStartedLeavesNoStream) {
  auto out = platform::AudioOut::real();
  ASSERT_EQ(opened(*out, note()), std::optional<bool>(true));
  for (int tap = 0; tap < 20; ++tap) {
    out->play();
    out->stop();
  }
  // The server answers one connection's requests in order: once the last
  // stream plays, every earlier one was made and told.
  out->play();
  ASSERT_TRUE(testsupport::waitFor([&] { return out->position() > 0.3; }, 30'000)) << "it did not play";
  EXPECT_TRUE(testsupport::waitFor([&] { return server.ourStreams() == 1; }, 5'000)) << server.ourStreams() << " streams";
  EXPECT_EQ(server.ourStreamNames(), QStringList{QStringLiteral("Голосовое сообщение")}) << "the desktop's mixer names it";
  out->stop();
  EXPECT_TRUE(testsupport::waitFor([&] { return server.ourStreams() == 0; }, 5'000)) << server.ourStreams() << " streams";
}

// The server goes away under a playing note (Qt Multimedia's output hung or
// crashed there): the note breaks off and says so once, it does not pass for
// one played to its end, and a play asked meanwhile breaks off again. Once
// the server is back the note plays again.
TEST_F(OwnServer, ANotePlayingWhenTheServerGoesBreaksOffAndPlaysOnceItIsBack) {
  const QByteArray bytes = note();
  auto out = platform::AudioOut::real();
  int ended = 0, broken = 0;
  out->onEnded = [&] { ++ended; };
  out->onBroken = [&] { ++broken; };
  ASSERT_EQ(opened(*out, bytes), std::optional<bool>(true));
  // Qt Multimedia's own connection to the server is there too, as once the
  // microphone or the camera was used: it must not take the app down either.
  ASSERT_FALSE(QMediaDevices::audioOutputs().isEmpty());
  out->play();
  ASSERT_TRUE(testsupport::waitFor([&] { return out->position() > 0.3; }, 30'000)) << "it did not play";
  ASSERT_EQ(server.ourStreams(), 1);

  ASSERT_TRUE(server.stop());
  ASSERT_TRUE(testsupport::waitFor([&] { return broken > 0; }, 10'000)) << "the lost server went unnoticed";
  EXPECT_FALSE(out->playing());
  out->play();  // pressed again without a server
  EXPECT_EQ(broken, 2);
  EXPECT_FALSE(out->playing());
  EXPECT_EQ(ended, 0);

  ASSERT_TRUE(server.restart());
  // Played again once the server answers (the output looks every second).
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        if (!out->playing()) out->play();
        return out->playing();
      },
      10'000))
      << "the note does not play although the server is back";
  const double from = out->position();
  EXPECT_TRUE(testsupport::waitFor([&] { return out->position() > from + 0.3; }, 30'000)) << "it did not play on";
  EXPECT_EQ(server.ourStreams(), 1);
  EXPECT_EQ(ended, 0);
}
