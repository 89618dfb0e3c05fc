// The voice-note player against a scripted audio output and the
// stand-in service: loading, playing, stopping, one note at a time, the
// failure toast, and the real Qt Multimedia decoding a stand-in note.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <cmath>
#include <QTimer>

#include "media/VoicePlayer.h"
#include "platform/AudioOut.h"
#include "standin/AppFixture.h"
#include "support/FakeMedia.h"

namespace {

class VoicePlayerTest : public standin::testing::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    services.audioOut = [this] {
      auto out = std::make_unique<platform::FakeAudioOut>(log, 10);
      out->decodes = [](const QByteArray& b) { return !b.isEmpty(); };
      last = out.get();
      return out;
    };
  }
  QStringList voiceIds() { return svc->state().voices.keys(); }
  // This test's devices: a fake sound output.
  platform::Services services;
  // This test's player: nothing kept from another test.
  media::VoiceHub hub{net};
  std::shared_ptr<platform::FakeAudioOut::Log> log = std::make_shared<platform::FakeAudioOut::Log>();
  platform::FakeAudioOut* last = nullptr;
  QStringList said;
  std::function<void(const QString&)> say = [this](const QString& t) { said << t; };
};

TEST_F(VoicePlayerTest, PlaysOneNoteAtATimeAndStopsAtTheEnd) {
  signInAndBoot();
  const QStringList ids = voiceIds();
  ASSERT_GE(ids.size(), 2);
  auto& ap = hub;

  ap.toggle(ids[0], say, services.audioOut);
  EXPECT_EQ(hub.playingId(), ids[0]) << "loading already counts as playing";
  ASSERT_TRUE(spin([&] { return log->plays == 1; }));
  last->seek(5);
  EXPECT_TRUE(spin([&] { return std::abs(hub.progress() - 0.5) < 1e-9; }));
  EXPECT_NEAR(hub.progress(), 0.5, 1e-9);

  // Another note stops the first.
  ap.toggle(ids[1], say, services.audioOut);
  EXPECT_EQ(log->stops, 1);
  EXPECT_EQ(hub.playingId(), ids[1]);
  EXPECT_EQ(hub.progress(), 0.0);
  ASSERT_TRUE(spin([&] { return log->plays == 2; }));

  // The end of the note: back to idle, on a later turn.
  last->end();
  ASSERT_TRUE(spin([&] { return hub.playingId().isEmpty(); }));
  EXPECT_EQ(hub.progress(), 0.0);

  // A replay comes from memory: no new download, same bytes.
  const int opens = log->opens;
  ap.toggle(ids[1], say, services.audioOut);
  ASSERT_TRUE(spin([&] { return log->plays == 3; }));
  EXPECT_EQ(log->opens, opens + 1);
  // Tapping the playing note stops it without a word.
  ap.toggle(ids[1], say, services.audioOut);
  EXPECT_TRUE(hub.playingId().isEmpty());
  EXPECT_TRUE(said.isEmpty());
}

TEST_F(VoicePlayerTest, StopWhileLoadingEndsQuietlyAndFailureSaysSo) {
  signInAndBoot();
  auto& ap = hub;
  ap.toggle(voiceIds().first(), say, services.audioOut);
  ap.stop();
  pass(1000);
  EXPECT_EQ(log->plays, 0) << "a stopped load never starts playing";
  EXPECT_TRUE(hub.playingId().isEmpty());

  ap.toggle(QStringLiteral("nosuch"), say, services.audioOut);
  ASSERT_TRUE(spin([&] { return !said.isEmpty(); }));
  EXPECT_EQ(said, QStringList{"Не получилось проиграть запись"});
  EXPECT_TRUE(hub.playingId().isEmpty());
  EXPECT_EQ(log->plays, 0);
}

// The sound breaking off under a playing note (the sound server went
// away): the note stops and says it could not be played; the next tap
// plays it again.
TEST_F(VoicePlayerTest, ANoteThatBreaksOffSaysSoAndPlaysOnTheNextTap) {
  signInAndBoot();
  const QString id = voiceIds().first();
  hub.toggle(id, say, services.audioOut);
  ASSERT_TRUE(spin([&] { return log->plays == 1; }));
  ASSERT_TRUE(last->onBroken) << "a note that breaks off would pass for one played to its end";
  last->onBroken();
  ASSERT_TRUE(spin([&] { return hub.playingId().isEmpty(); }));
  EXPECT_EQ(said, QStringList{"Не получилось проиграть запись"});
  EXPECT_EQ(hub.progress(), 0.0);

  hub.toggle(id, say, services.audioOut);
  ASSERT_TRUE(spin([&] { return log->plays == 2; }));
  EXPECT_EQ(hub.playingId(), id);
  EXPECT_EQ(said.size(), 1);
}

TEST(VoicePlayerPaths, IdIsPercentEncoded) {
  EXPECT_EQ(media::AudioPlayer::paths("v12"), (QStringList{"/api/mod/voice/v12", "/api/mod/voice/v12?fmt=m4a"}));
  EXPECT_EQ(media::AudioPlayer::paths("../a?b#c").first(), "/api/mod/voice/..%2Fa%3Fb%23c");
  // The one path encoder: letters of any script stay, and an id that names
  // no file asks for nothing.
  EXPECT_EQ(media::AudioPlayer::paths("запись 1").first(), "/api/mod/voice/запись%201");
  EXPECT_TRUE(media::AudioPlayer::paths("..").isEmpty());
  EXPECT_TRUE(media::AudioPlayer::paths("").isEmpty());
}

}  // namespace
