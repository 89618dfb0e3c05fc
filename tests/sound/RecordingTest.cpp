// Recordings for real while the tests' own sound server goes away and comes
// back: the microphone is the server's null sink's monitor, which hears the
// note played into it.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "OwnServer.h"
#include "media/VoiceRec.h"
#include "platform/Camera.h"
#include "platform/AudioOut.h"
#include "platform/Services.h"
#include "platform/TempFiles.h"
#include "platform/VideoPlayer.h"
#include "support/Loop.h"
#ifdef KELVO_TEST_MOVIEMUX
#include "MovieMux.h"
#include "MovieMuxInputs.h"
#endif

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
  // How long the sound of a kept recording plays; 0 when it has none.
  static double playable(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0) return 0;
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

// The same for a round video's movie (the machine's camera, or its sound
// alone where there is none): its sound comes from a record stream made for
// each movie. The server going ends the movie there, with its sound to the
// end and no error; a movie begun without a server has no sound and says so
// (without a camera there is nothing to record at all); once the server is
// back the next movie hears the note again, and its sound goes together
// with a picture. Nothing of a movie's parts is left beside it. (Qt's input
// never heard a server that came back: every later movie was soundless.)
TEST_F(RecordingOwnServer, ARoundVideoEndsWhereItsSoundWentAndTheNextOneHasSoundOnceTheServerIsBack) {
  auto cam = platform::Camera::real();
  cam->start();
  struct End {
    QString path;
    bool error = false;
  };
  std::optional<End> ended;
  QObject::connect(cam.get(), &platform::Camera::ended, [&](const QString& p, bool e, bool) { ended = End{p, e}; });
  QTemporaryDir dir;
  const auto onlyMovies = [&] {
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.removeIf([](const QString& f) { return f.startsWith(QLatin1String("movie-")); });
    return left;
  };
  auto speaker = playNote();
  ASSERT_TRUE(speaker) << "the note does not play";
  ASSERT_TRUE(cam->record(dir.filePath("movie-first.mp4"))) << "the camera does not record";
  EXPECT_FALSE(cam->soundless());
  const double from = speaker->position();
  ASSERT_TRUE(waitFor([&] { return speaker->position() >= from + 1.5; }, 30'000));
  ASSERT_TRUE(server.stop());
  ASSERT_TRUE(waitFor([&] { return ended.has_value(); }, 10'000)) << "the movie went on without its sound";
  EXPECT_TRUE(cam->soundLost());
  EXPECT_FALSE(ended->error);
  const QString first = ended->path;
  EXPECT_EQ(onlyMovies(), QStringList());
  speaker.reset();

  // No server: a movie has no sound and says so; with no camera either,
  // there is nothing to record.
  ended.reset();
  const QString silent = dir.filePath("movie-no-server.mp4");
  if (!cam->cameraOk()) {
    EXPECT_FALSE(cam->record(silent)) << "a movie of nothing";
  } else {
    ASSERT_TRUE(cam->record(silent));
    EXPECT_TRUE(cam->soundless()) << "a movie without a server passes for one with sound";
    cam->stopRecording();
    ASSERT_TRUE(waitFor([&] { return ended.has_value(); }, 10'000));
    EXPECT_FALSE(cam->soundLost());
  }

  // The server back: the next movie opens a new stream and hears the note.
  ASSERT_TRUE(server.restart());
  EXPECT_GE(playable(first), 1.0) << "the sound before the server went is gone";
  speaker = playNote();
  ASSERT_TRUE(speaker) << "the note does not play on the server that came back";
  ended.reset();
  ASSERT_TRUE(cam->record(dir.filePath("movie-server-back.mp4")));
  EXPECT_FALSE(cam->soundless()) << "no sound after the server came back";
  // The desktop's sound settings name the stream for what it records.
  const auto inputs = server.pactl({QStringLiteral("list"), QStringLiteral("source-outputs")});
  ASSERT_TRUE(inputs) << "pactl cannot reach the tests' sound server";
  EXPECT_TRUE(inputs->contains(QStringLiteral("media.name = \"Видеокружок\""))) << inputs->toStdString();
  const double at = speaker->position();
  ASSERT_TRUE(waitFor([&] { return speaker->position() >= at + 1.5; }, 30'000));
  cam->stopRecording();
  ASSERT_TRUE(waitFor([&] { return ended.has_value(); }, 10'000));
  EXPECT_FALSE(ended->error);
  EXPECT_FALSE(cam->soundLost());
  EXPECT_GE(playable(ended->path), 1.0) << "the movie after the server came back has no sound";
  EXPECT_EQ(onlyMovies(), QStringList());
#ifdef KELVO_TEST_MOVIEMUX
  EXPECT_GT(muxtest::loudest(ended->path), kHeard) << "the movie's sound did not hear the note";
  // Its sound with a picture (this machine may have no camera of its own).
  if (!cam->cameraOk()) {
    const QString picture = dir.filePath("picture.mp4"), out = dir.filePath("together.mp4");
    ASSERT_TRUE(muxtest::writeVideo(picture, 50, false));
    const auto r = qtmedia::muxMovie(picture, ended->path, out);
    EXPECT_EQ(r.kind, qtmedia::MuxResult::Both) << r.why.toStdString();
    const auto m = muxtest::probe(out);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->video, 1);
    EXPECT_EQ(m->audio, 1);
    EXPECT_GT(muxtest::loudest(out), kHeard);
  }
#endif
}

}  // namespace
