// Voice notes for real: the conversation's player and the voice draft bar on
// Qt Multimedia's output, and the microphone. Run with an output device and
// a microphone (the "sound:" entries: the tests' sound server, whose null
// sink's monitor hears what is played into it) and without any sound.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTemporaryDir>

#include "media/VoiceBars.h"
#include "media/VoicePlayer.h"
#include "platform/AudioOut.h"
#include "platform/VideoPlayer.h"
#include "platform/VoiceInput.h"
#include "standin/AppFixture.h"
#include "support/Loop.h"
#include "support/Sound.h"
#include "support/FakeMedia.h"
#include "OwnServer.h"

namespace {

const QString kNote = QStringLiteral(KELVO_SOURCE_DIR "/standin/media/voice-b.m4a");

class RealSound : public standin::testing::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    platform::chooseMediaBackend();
    ASSERT_TRUE(testsupport::soundAsPromised());
  }
  const bool output = platform::AudioOut::haveOutput();
};

// A tap on a voice bubble: the note plays where there is an output device,
// and where there is none the conversation says it could not play it (the
// app used to crash there).
TEST_F(RealSound, AVoiceNotePlaysOrSaysItCannot) {
  signInAndBoot();
  ASSERT_FALSE(svc->state().voices.isEmpty());
  const QString id = svc->state().voices.keys().first();
  media::VoiceHub hub{net};
  QStringList said;
  hub.toggle(id, [&](const QString& t) { said << t; }, &platform::AudioOut::real);
  if (output) {
    ASSERT_TRUE(spin([&] { return hub.progress() > 0 || !said.isEmpty(); }, 30'000)) << "the note never played";
    EXPECT_TRUE(said.isEmpty()) << said.join(", ").toStdString();
    EXPECT_EQ(hub.playingId(), id);
  } else {
    ASSERT_TRUE(spin([&] { return !said.isEmpty(); }, 30'000)) << "no word about the note";
    EXPECT_EQ(said, QStringList{QStringLiteral("Не получилось проиграть запись")});
    EXPECT_TRUE(hub.playingId().isEmpty());
    EXPECT_EQ(hub.progress(), 0.0);
  }
}

// Damaged notes (their frames change channels or rate part way, or the file
// is cut short) never take the app down: each plays what
// it can and ends, or the conversation says it could not play it.
TEST_F(RealSound, ADamagedVoiceNoteEndsOrSaysItCannot) {
  signInAndBoot();
  auto read = [](const QString& path) {
    QFile f(QStringLiteral(KELVO_SOURCE_DIR "/") + path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray whole = read(QStringLiteral("standin/media/voice-b.m4a"));
  const struct {
    const char* name;
    QByteArray bytes;
    QByteArray mime;
  } cases[] = {
      {"channels change", read(QStringLiteral("tests/music/fixtures/layout-change.mp3")), "audio/mpeg"},
      {"rate changes", read(QStringLiteral("tests/music/fixtures/rate-change.mp3")), "audio/mpeg"},
      {"cut in half, index up front", whole.left(whole.size() / 2), "audio/mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.isEmpty());
    const QString id = QStringLiteral("damaged-") + QString::fromUtf8(c.name);
    svc->state().voices.insert(id, standin::Upload{c.bytes, c.mime, {}, {}, 0, 0, 1, {}});
    media::VoiceHub hub{net};
    QStringList said;
    bool played = false;
    hub.toggle(id, [&](const QString& t) { said << t; }, &platform::AudioOut::real);
    // Over once the hub is idle again: played to its end, or refused.
    ASSERT_TRUE(spin([&] {
      played = played || hub.progress() > 0;
      return hub.playingId().isEmpty();
    }, 30'000)) << "the note never ended";
    if (output && said.isEmpty()) EXPECT_TRUE(played) << "ended without a sound or a word";
    else EXPECT_EQ(said, QStringList{QStringLiteral("Не получилось проиграть запись")});
  }
}

// The sound server goes away under a playing note: the conversation says
// it could not play it, the bubble shows "play" again, and once the server
// is back a tap plays the note. (Qt Multimedia's output hung or crashed
// here.)
class RealSoundOwnServer : public standin::testing::AppTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
    AppTest::SetUp();
    platform::chooseMediaBackend();
  }
  soundtest::OwnServer server;
};

TEST_F(RealSoundOwnServer, AVoiceNoteSaysItCannotPlayWhenTheServerGoesAndPlaysOnceItIsBack) {
  signInAndBoot();
  ASSERT_FALSE(svc->state().voices.isEmpty());
  const QString id = svc->state().voices.keys().first();
  media::VoiceHub hub{net};
  QStringList said;
  auto say = [&](const QString& t) { said << t; };
  hub.toggle(id, say, &platform::AudioOut::real);
  ASSERT_TRUE(spin([&] { return hub.progress() > 0 || !said.isEmpty(); }, 30'000)) << "the note never played";
  ASSERT_TRUE(said.isEmpty()) << said.join(", ").toStdString();

  ASSERT_TRUE(server.stop());
  ASSERT_TRUE(spin([&] { return !said.isEmpty(); }, 10'000)) << "no word about the note";
  EXPECT_EQ(said, QStringList{QStringLiteral("Не получилось проиграть запись")});
  EXPECT_TRUE(hub.playingId().isEmpty());
  EXPECT_EQ(hub.progress(), 0.0);

  // A tap without a server: the note is refused, with the same word.
  hub.toggle(id, say, &platform::AudioOut::real);
  ASSERT_TRUE(spin([&] { return said.size() == 2; }, 30'000));
  EXPECT_EQ(said.last(), QStringLiteral("Не получилось проиграть запись"));
  EXPECT_TRUE(hub.playingId().isEmpty());

  ASSERT_TRUE(server.restart());
  hub.toggle(id, say, &platform::AudioOut::real);
  ASSERT_TRUE(spin([&] { return hub.progress() > 0 || said.size() > 2; }, 30'000)) << "the note never played";
  EXPECT_EQ(said.size(), 2) << said.join(", ").toStdString();
  EXPECT_EQ(hub.playingId(), id);
}

// The draft bar's player: it plays, pauses where it was and stops; without
// an output device a tap changes nothing, however often it comes.
TEST_F(RealSound, TheVoiceDraftPlaysOrStaysStill) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("draft.m4a"));
  ASSERT_TRUE(QFile::copy(kNote, path));
  media::DraftPlayer pl;
  int changes = 0;
  pl.changed = [&] { ++changes; };
  pl.toggle(path, &platform::AudioOut::real);
  if (output) {
    ASSERT_TRUE(spin([&] { return pl.playing && pl.progress > 0; }, 30'000)) << "the draft never played";
    pl.toggle(path, &platform::AudioOut::real);
    EXPECT_FALSE(pl.playing);
    EXPECT_GT(pl.progress, 0.0) << "a pause keeps the place";
    pl.stop();
    EXPECT_EQ(pl.progress, 0.0);
  } else {
    for (int tap = 0; tap < 3; ++tap) {
      QCoreApplication::processEvents();  // the refusal is answered on the next turn
      EXPECT_FALSE(pl.playing) << tap;
      pl.toggle(path, &platform::AudioOut::real);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(pl.playing);
    EXPECT_EQ(pl.progress, 0.0);
    EXPECT_EQ(changes, 0);
  }
}

// The microphone records what is played into the sound server's sink, into
// a note that decodes; with no microphone a recording does not start.
TEST_F(RealSound, TheMicrophoneRecordsWhatIsPlayedOrDoesNotStart) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("rec.m4a"));
  auto mic = platform::VoiceInput::real();
  if (QMediaDevices::audioInputs().isEmpty()) {
    EXPECT_FALSE(mic->start(path));
    return;
  }
  ASSERT_TRUE(output) << "the sound server gives a microphone but no output";
  QFile f(kNote);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  auto speaker = platform::AudioOut::real();
  std::optional<bool> ok;
  speaker->open(f.readAll(), [&](bool v) { ok = v; });
  ASSERT_TRUE(testsupport::waitFor([&] { return ok.has_value(); }, 30'000));
  ASSERT_TRUE(*ok);
  speaker->play();
  ASSERT_TRUE(mic->start(path));
  // Recorded for two seconds of the note, as the player's clock
  // counts what went into the sink; the meter reads the note, well above the
  // silence of an idle sink.
  const double from = speaker->position();
  float loudest = -160;
  EXPECT_TRUE(testsupport::waitFor(
      [&] {
        loudest = std::max(loudest, mic->averagePowerDb());
        return loudest > -50 && speaker->position() >= from + 2.0;
      },
      30'000))
      << "loudest " << loudest << " dB, the note at " << speaker->position() << " s";
  mic->stop();
  speaker->stop();
  QFile rec(path);
  ASSERT_TRUE(rec.open(QIODevice::ReadOnly));
  const QByteArray bytes = rec.readAll();
  EXPECT_GE(bytes.size(), 800);
  auto check = platform::AudioOut::real();
  std::optional<bool> decodes;
  check->open(bytes, [&](bool v) { decodes = v; });
  ASSERT_TRUE(testsupport::waitFor([&] { return decodes.has_value(); }, 30'000));
  EXPECT_TRUE(*decodes) << "the recording does not play";
  EXPECT_GT(check->duration(), 0.5);
}

}  // namespace
