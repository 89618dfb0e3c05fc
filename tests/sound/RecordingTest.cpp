// Recordings for real while the tests' own sound server goes away and comes
// back: the microphone is the server's null sink's monitor, which hears the
// note played into it.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <QFileInfo>

#include "OwnServer.h"
#include "media/VoiceRec.h"
#include "platform/AudioOut.h"
#include "platform/Services.h"
#include "platform/TempFiles.h"
#include "platform/VideoPlayer.h"
#include "support/Loop.h"

namespace {

using testsupport::waitFor;

class RecordingOwnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
    platform::chooseMediaBackend();
  }
  // The six-second note played into the server's sink; none when it does not play.
  static std::unique_ptr<platform::AudioOut> playNote() {
    QFile f(QStringLiteral(KELVO_SOURCE_DIR "/standin/media/voice-b.m4a"));
    if (!f.open(QIODevice::ReadOnly)) return nullptr;
    auto speaker = platform::AudioOut::real();
    std::optional<bool> ok;
    speaker->open(f.readAll(), [&](bool v) { ok = v; });
    if (!waitFor([&] { return ok.has_value(); }, 30'000) || !*ok) return nullptr;
    speaker->play();
    return speaker;
  }
  // Records until the meter heard the note and `secs` of it went by.
  static bool recordNote(media::VoiceRecorder& r, platform::AudioOut& speaker, double secs) {
    const double from = speaker.position();
    return waitFor(
        [&] {
          r.sample();
          const float loudest = r.peaks().isEmpty() ? 0 : *std::max_element(r.peaks().begin(), r.peaks().end());
          return loudest > kHeard && speaker.position() >= from + secs;
        },
        30'000);
  }
  // How long a kept recording plays; 0 when it does not decode.
  static double playable(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    auto check = platform::AudioOut::real();
    std::optional<bool> ok;
    check->open(f.readAll(), [&](bool v) { ok = v; });
    if (!waitFor([&] { return ok.has_value(); }, 30'000) || !*ok) return 0;
    return check->duration();
  }
  static constexpr float kHeard = 0.01f;  // −50 dB
  soundtest::OwnServer server;
  platform::Services services;  // the machine's own devices
};

// The server goes in the middle of a voice note: the recorder says the
// microphone is lost, and what was recorded before is a whole draft that
// plays. Without a server a recording does not start (nothing silent is
// recorded); once the server is back the next recording hears the note.
// (Qt Multimedia's recorder crashed in its meter here, and recorded nothing
// more until the app was restarted.)
TEST_F(RecordingOwnServer, AVoiceNoteKeepsWhatCameBeforeTheServerWentAndTheNextOneRecords) {
  auto speaker = playNote();
  ASSERT_TRUE(speaker) << "the note does not play";
  media::VoiceRecorder first;
  ASSERT_TRUE(first.start(services));
  ASSERT_TRUE(recordNote(first, *speaker, 1.5)) << "the microphone never heard the note";
  EXPECT_FALSE(first.lost());

  ASSERT_TRUE(server.stop());
  ASSERT_TRUE(waitFor([&] { return first.lost(); }, 10'000)) << "a recording without a server passes for one";
  speaker.reset();
  const auto kept = first.pause();
  EXPECT_FALSE(first.broken());
  ASSERT_TRUE(kept) << "what was recorded before the server went is gone";

  media::VoiceRecorder none;
  EXPECT_FALSE(none.start(services)) << "a recording started without a server";
  EXPECT_FALSE(none.lost());

  ASSERT_TRUE(server.restart());
  speaker = playNote();
  ASSERT_TRUE(speaker) << "the note does not play on the server that came back";
  media::VoiceRecorder next;
  ASSERT_TRUE(next.start(services)) << "no recording once the server is back";
  ASSERT_TRUE(recordNote(next, *speaker, 1.5)) << "the next recording never heard the note";
  const auto second = next.pause();
  ASSERT_TRUE(second);

  // Both play: the first up to where the server went, the second whole.
  EXPECT_GE(playable(kept->path), 1.0);
  EXPECT_GE(playable(second->path), 1.0);
  platform::TempFiles::remove(kept->path);
  platform::TempFiles::remove(second->path);
}

}  // namespace
