// Round video notes against a scripted camera: the capture engine's verdict
// on each movie, the flash and the camera side, and the recorder screen's
// states, its automatic stop, preview, send and cancel, with the movie file
// gone on every way out.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include "../shell/ShellFixture.h"
#include "async/Clock.h"
#include "async/Executor.h"
#include "async/Testing.h"
#include "media/CircleCam.h"
#include "media/CircleRecorder.h"
#include "platform/Camera.h"
#include "platform/TempFiles.h"
#include "platform/VideoPlayer.h"
#include "support/FakeMedia.h"

namespace {

using media::CircleCam;
using media::CircleRecorder;
using platform::FakeCamera;

// Movies go into a directory of the test's own.
struct TempDir {
  QTemporaryDir dir;
  QByteArray old = qgetenv("TMPDIR");
  TempDir() { qputenv("TMPDIR", dir.path().toLocal8Bit()); }
  ~TempDir() {
    if (old.isEmpty())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", old);
  }
  // What the app left in the temporary directory, inside its own folder or not.
  QStringList files() const {
    QStringList out;
    for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
      out << QFileInfo(it.next()).fileName();
    return out;
  }
};

FakeCamera* camFake() { return FakeCamera::live().empty() ? nullptr : FakeCamera::live().back(); }

class CircleCamTest : public ::testing::Test {
 protected:
  TempDir tmp;
  async::ScopedVirtualClock clock;
  std::function<void(FakeCamera&)> setup;
  void SetUp() override {
    camera = platform::FakeCamera::factory([this](FakeCamera& f) {
      if (setup) setup(f);
    });
  }
  // Makes this test's fake cameras.
  std::function<std::unique_ptr<platform::Camera>()> camera;

  struct Outcome {
    bool called = false;
    std::optional<QString> file;
    int secs = -1;
  };
  // A completion that writes into `o`.
  static CircleCam::Done into(Outcome& o) {
    return [&o](std::optional<QString> f, int s) {
      o.called = true;
      o.file = f;
      o.secs = s;
    };
  }
  // A running camera that records for `ms`, then finishes with `send`.
  Outcome recordFor(CircleCam& cam, qint64 ms, bool send) {
    cam.start();
    cam.begin();
    clock->advance(ms);
    Outcome o;
    cam.finish(send, into(o));
    async::drain();
    return o;
  }
};

TEST(CircleCamSeconds, HalvesUpBetweenOneAndSixty) {
  struct Case {
    double secs;
    int whole;
  } cases[] = {{1.4, 1}, {1.5, 2}, {59.6, 60}, {75, 60}, {0.2, 1}, {3.4, 3}};
  for (const auto& c : cases) EXPECT_EQ(CircleCam::wholeSeconds(c.secs), c.whole) << c.secs;
  EXPECT_EQ(CircleRecorder::clock(0), "0:00");
  EXPECT_EQ(CircleRecorder::clock(7), "0:07");
  EXPECT_EQ(CircleRecorder::clock(60), "1:00");
}

// Which movies are kept, and that every one not handed over is gone.
TEST_F(CircleCamTest, VerdictOnEachEnding) {
  struct Case {
    const char* name;
    qint64 ms;
    bool send;
    qsizetype bytes;
    bool kept;
    int secs;
  } cases[] = {
      {"short", 700, true, 5000, false, 0},
      {"sent", 3400, true, 5000, true, 3},
      {"thrown away", 3400, false, 5000, false, 0},
      {"file missing", 3400, true, -1, false, 0},
      {"rounded up", 1500, true, 5000, true, 2},
  };
  for (const auto& c : cases) {
    setup = [&c](FakeCamera& f) { f.bytes = c.bytes; };
    CircleCam cam{camera()};
    const Outcome o = recordFor(cam, c.ms, c.send);
    EXPECT_TRUE(o.called) << c.name;
    EXPECT_EQ(bool(o.file), c.kept) << c.name;
    EXPECT_EQ(o.secs, c.secs) << c.name;
    EXPECT_FALSE(cam.recording()) << c.name;
    EXPECT_EQ(tmp.files().size(), c.kept ? 1 : 0) << c.name;
    if (o.file) {
      EXPECT_TRUE(QFileInfo(*o.file).fileName().startsWith("circle_")) << c.name;
      EXPECT_TRUE(o.file->endsWith(".mp4")) << c.name;
      platform::TempFiles::remove(*o.file);
    }
  }
}

TEST_F(CircleCamTest, CameraEndingsByItself) {
  struct Case {
    const char* name;
    bool error, limit;
    bool kept;
  } cases[] = {{"error", true, false, false}, {"limit", true, true, true}, {"limit without error", false, true, true}};
  for (const auto& c : cases) {
    CircleCam cam{camera()};
    cam.start();
    cam.begin();
    clock->advance(60'000);
    // The camera got there first; its report is still on its way when the
    // finish comes, and answers it.
    camFake()->hold = true;
    camFake()->endByItself(c.error, c.limit);
    Outcome o;
    cam.finish(true, into(o));
    async::drain();
    EXPECT_FALSE(o.called) << c.name;
    camFake()->deliver();
    EXPECT_EQ(bool(o.file), c.kept) << c.name;
    EXPECT_EQ(o.secs, c.kept ? 60 : 0) << c.name;
    if (o.file) platform::TempFiles::remove(*o.file);
    EXPECT_TRUE(tmp.files().isEmpty()) << c.name;
  }
}

// The camera's one-minute limit with no finish waiting: the movie goes to
// whoever takes it, and is deleted only when nobody does.
TEST_F(CircleCamTest, LimitWithoutAWaitingFinishKeepsTheMovie) {
  for (bool taker : {true, false}) {
    CircleCam cam{camera()};
    std::optional<QString> kept;
    int secs = 0;
    if (taker) cam.onKept = [&](const QString& f, int s) { kept = f, secs = s; };
    cam.start();
    cam.begin();
    clock->advance(60'000);
    camFake()->endByItself(false, true);
    async::drain();
    EXPECT_FALSE(cam.recording());
    EXPECT_EQ(bool(kept), taker);
    EXPECT_EQ(tmp.files().size(), taker ? 1 : 0);
    if (kept) {
      EXPECT_EQ(secs, 60);
      platform::TempFiles::remove(*kept);
    }
  }
}

TEST_F(CircleCamTest, FinishWithNothingRecordingAnswersLaterWithNothing) {
  CircleCam cam{camera()};
  cam.start();
  Outcome o;
  cam.finish(true, into(o));
  EXPECT_FALSE(o.called);  // never inside the call
  async::drain();
  EXPECT_TRUE(o.called);
  EXPECT_FALSE(o.file);
  EXPECT_EQ(o.secs, 0);
}

TEST_F(CircleCamTest, StopSessionThrowsTheRecordingAwayAndAnswersTheWaitingFinish) {
  CircleCam cam{camera()};
  cam.start();
  cam.begin();
  clock->advance(5'000);
  camFake()->hold = true;
  Outcome o;
  cam.finish(true, into(o));
  cam.setFlash(true);
  cam.stopSession();
  EXPECT_FALSE(cam.running());
  EXPECT_FALSE(cam.flash());
  camFake()->deliver();
  EXPECT_TRUE(o.called);
  EXPECT_FALSE(o.file);
  EXPECT_TRUE(tmp.files().isEmpty());
  // A later start runs the same session again, configured once.
  cam.start();
  EXPECT_EQ(camFake()->configures, 1);
  EXPECT_EQ(camFake()->starts, 2);
}

TEST_F(CircleCamTest, FlashLightsTheTorchOnlyOnTheBackCamera) {
  CircleCam cam{camera()};
  cam.flip();  // not running: nothing happens
  EXPECT_TRUE(cam.isFront());
  cam.start();
  cam.setFlash(true);
  EXPECT_TRUE(cam.flash());
  EXPECT_FALSE(camFake()->torchOn());
  cam.flip();
  EXPECT_FALSE(cam.isFront());
  EXPECT_TRUE(camFake()->torchOn());
  cam.flip();
  EXPECT_TRUE(cam.isFront());
  EXPECT_FALSE(camFake()->torchOn());
  cam.setFlash(false);
  cam.flip();
  EXPECT_FALSE(camFake()->torchOn());
}

TEST_F(CircleCamTest, FlipToAMissingCameraKeepsTheSide) {
  setup = [](FakeCamera& f) { f.hasBack = false; };
  CircleCam cam{camera()};
  cam.start();
  cam.setFlash(true);
  cam.flip();
  EXPECT_TRUE(cam.isFront());
  EXPECT_TRUE(camFake()->front());
  EXPECT_FALSE(camFake()->torchOn());
}

TEST_F(CircleCamTest, MissingCameraOrRecorderFails) {
  struct Case {
    bool camera, output, failed;
  } cases[] = {{true, true, false}, {false, true, true}, {true, false, true}};
  for (const auto& c : cases) {
    setup = [&c](FakeCamera& f) {
      f.hasCamera = c.camera;
      f.outputWorks = c.output;
    };
    CircleCam cam{camera()};
    EXPECT_FALSE(cam.failed());
    cam.start();
    EXPECT_EQ(cam.failed(), c.failed);
    EXPECT_TRUE(cam.running());
  }
}

// Going away mid-recording or quitting removes the movie file.
TEST_F(CircleCamTest, FileGoneWhenTheEngineGoesOrTheAppQuits) {
  {
    CircleCam cam{camera()};
    cam.start();
    cam.begin();
    EXPECT_EQ(tmp.files().size(), 1);
  }
  async::drain();
  EXPECT_TRUE(tmp.files().isEmpty());

  CircleCam cam{camera()};
  cam.start();
  cam.begin();
  camFake()->hold = true;
  camFake()->stopRecording();  // the file is there, its ending not yet reported
  EXPECT_EQ(tmp.files().size(), 1);
  platform::TempFiles::removeAll();  // what quitting runs
  EXPECT_TRUE(tmp.files().isEmpty());
}

TEST_F(CircleCamTest, RecorderRefusingToStartLeavesNothing) {
  setup = [](FakeCamera& f) { f.recordWorks = false; };
  CircleCam cam{camera()};
  cam.start();
  cam.begin();
  EXPECT_FALSE(cam.recording());
  EXPECT_TRUE(tmp.files().isEmpty());
}

// ---- The recorder screen ----------------------------------------------------------

class CircleScreen : public shelltest::ShellTest {
 protected:
  TempDir tmp;
  std::function<void(FakeCamera&)> setup;
  int cancels = 0;
  std::vector<std::pair<QByteArray, int>> sent;

  void SetUp() override {
    ShellTest::SetUp();
    registry.services.camera = platform::FakeCamera::factory([this](FakeCamera& f) {
      if (setup) setup(f);
    });
    registry.services.videoPlayer = platform::FakeVideoPlayer::factory();
  }
  void open() {
    mount(CircleRecorder{[this] { ++cancels; }, [this](QByteArray b, int s) { sent.emplace_back(b, s); }});
    h->settle();
  }
  // Open, started and past the warm-up.
  void live() {
    open();
    h->advance(350);
    if (auto* f = camFake()) f->showFrame(QColor(0x3a, 0x7b, 0x5c));
    h->settle();
  }
  ui::Found btn(const char* id) { return h->findId(id); }
  bool tapBtn(const char* id) {
    const bool ok = h->tap(btn(id));
    h->settle();
    return ok;
  }
  void shot(const char* name) { h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-circle-" + name + ".png"); }
  // Advances the recording clock in the screen's 100 ms ticks.
  void run(qint64 ms) {
    for (qint64 t = 0; t < ms; t += 100) h->advance(std::min<qint64>(100, ms - t));
  }
};

TEST_F(CircleScreen, StartsAfterTheWarmUpAndShowsTheLiveCamera) {
  open();
  // Starting: the empty circle, the record button held.
  ASSERT_TRUE(camFake());
  EXPECT_TRUE(camFake()->running());
  EXPECT_FALSE(btn("circle.record").enabled);
  EXPECT_FALSE(shows("Камера недоступна"));
  EXPECT_TRUE(shows("Нажми на красную кнопку, чтобы начать"));
  shot("starting");
  h->advance(349);
  EXPECT_FALSE(btn("circle.record").enabled);
  h->advance(1);
  camFake()->showFrame(QColor(0x3a, 0x7b, 0x5c));
  h->settle();
  EXPECT_TRUE(btn("circle.record").enabled);
  EXPECT_FALSE(btn("circle.now").enabled);
  shot("live");
  // Cancel on the live camera closes at once and stops the camera.
  EXPECT_TRUE(tapBtn("circle.cancel"));
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(camFake()->running());
}

TEST_F(CircleScreen, PermissionRefusedShowsOnlyTheWayOut) {
  setup = [](FakeCamera& f) { f.allowed = false; };
  open();
  h->advance(400);
  EXPECT_TRUE(shows("Нет доступа к камере или микрофону"));
  EXPECT_TRUE(shows("Разреши доступ к камере и микрофону в настройках системы, чтобы записывать видеокружки."));
  EXPECT_FALSE(btn("circle.record"));
  EXPECT_FALSE(btn("circle.cancel"));
  EXPECT_FALSE(camFake()->running());
  shot("denied");
  h->tap("Закрыть");
  EXPECT_EQ(cancels, 1);
}

TEST_F(CircleScreen, MissingCameraShowsUnavailableAndHoldsRecording) {
  struct Case {
    const char* name;
    bool camera, output;
  } cases[] = {{"no camera", false, true}, {"no recorder", true, false}};
  for (const auto& c : cases) {
    setup = [&c](FakeCamera& f) {
      f.hasCamera = c.camera;
      f.outputWorks = c.output;
    };
    cancels = 0;
    live();
    EXPECT_TRUE(shows("Камера недоступна")) << c.name;
    EXPECT_FALSE(btn("circle.record").enabled) << c.name;
    h->tap(btn("circle.record"));
    EXPECT_FALSE(camFake()->recording()) << c.name;
    if (!c.camera) shot("unavailable");
    EXPECT_TRUE(tapBtn("circle.cancel")) << c.name;
    EXPECT_EQ(cancels, 1) << c.name;
  }
}

TEST_F(CircleScreen, RecordStopPreviewAndSend) {
  live();
  ASSERT_TRUE(tapBtn("circle.record"));
  EXPECT_TRUE(camFake()->recording());
  EXPECT_TRUE(btn("circle.now").enabled);
  EXPECT_TRUE(shows("Стоп — посмотреть, стрелка — сразу отправить"));
  run(7'900);
  EXPECT_TRUE(shows("0:07"));
  shot("recording");
  ASSERT_TRUE(tapBtn("circle.record"));
  EXPECT_FALSE(camFake()->running());  // the camera stops on the way into the preview
  EXPECT_TRUE(shows("Посмотри и отправь или удали"));
  EXPECT_TRUE(shows("0:08"));
  // The preview plays the movie itself, with sound, over and over.
  ASSERT_FALSE(platform::FakeVideoPlayer::live().empty());
  auto* loop = platform::FakeVideoPlayer::live().back();
  EXPECT_TRUE(loop->opened.url().isLocalFile());
  EXPECT_TRUE(loop->opened.url().toLocalFile().endsWith(".mp4"));
  EXPECT_TRUE(loop->looping_);
  EXPECT_FALSE(loop->muted_);
  EXPECT_TRUE(loop->playing_);
  loop->load(8'000);
  loop->showFrame(QColor(0x5c, 0x3a, 0x7b));
  h->settle();
  shot("preview");
  EXPECT_EQ(tmp.files().size(), 1);
  ASSERT_TRUE(tapBtn("circle.send"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first.size(), 5000);
  EXPECT_EQ(sent[0].second, 8);
  EXPECT_EQ(cancels, 0);
  EXPECT_TRUE(tmp.files().isEmpty());
}

TEST_F(CircleScreen, StopsIntoThePreviewJustBeforeTheMinute) {
  live();
  tapBtn("circle.record");
  run(59'700);
  EXPECT_TRUE(camFake()->recording());
  run(200);
  EXPECT_FALSE(camFake()->recording());
  EXPECT_TRUE(shows("Посмотри и отправь или удали"));
  EXPECT_TRUE(shows("1:00"));
  EXPECT_EQ(cancels, 0);
}

// The camera's own limit got there before the automatic stop: the movie is
// the user's all the same and goes to the preview.
TEST_F(CircleScreen, CameraLimitBeforeTheAutomaticStopStillPreviews) {
  live();
  tapBtn("circle.record");
  run(59'700);
  camFake()->endByItself(false, true);
  h->settle();
  EXPECT_TRUE(shows("Посмотри и отправь или удали"));
  EXPECT_TRUE(shows("1:00"));
  EXPECT_EQ(tmp.files().size(), 1);
  tapBtn("circle.delete");
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(tmp.files().isEmpty());
}

// The sound server goes in the middle of a movie: the camera ends it there
// and the screen says the recording failed. A movie long enough goes to the
// preview (whole, with sound to its end) and is the user's to send; a
// shorter one is gone and the camera is live for the next, which records as
// any other: with sound once the server is back (the ordinary hint), or
// saying it has none while the server is still away. A movie begun without
// a server says at once that it has no sound.
TEST_F(CircleScreen, SoundGoingAwayEndsTheMovieAndSaysSo) {
  const QString failed = QStringLiteral("Запись не получилась");
  const QString ordinary = QStringLiteral("Стоп — посмотреть, стрелка — сразу отправить");
  const QString noMic = QStringLiteral("Не удалось включить микрофон");
  const struct {
    const char* name;
    qint64 ms;
    bool preview;
    bool serverBack;  // for the next movie
  } cases[] = {{"after 3 s", 3'000, true, false},
               {"within the first second, the server back", 500, false, true},
               {"within the first second, the server still away", 500, false, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    cancels = 0;
    sent.clear();
    live();
    ASSERT_TRUE(tapBtn("circle.record"));
    EXPECT_FALSE(shows(failed));
    run(k.ms);
    camFake()->loseSound();
    h->settle();
    EXPECT_FALSE(camFake()->recording());
    EXPECT_TRUE(shows(failed)) << "no word about the lost sound";
    EXPECT_EQ(cancels, 0) << "the screen closed without a word";
    if (k.preview) {
      EXPECT_TRUE(shows("0:03"));
      EXPECT_EQ(tmp.files().size(), 1);
      shot("sound-lost");
      ASSERT_TRUE(tapBtn("circle.send"));
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].second, 3);
    } else {
      EXPECT_TRUE(tmp.files().isEmpty());
      EXPECT_TRUE(btn("circle.record").enabled);
      // The next movie records, and its hint says whether it has sound.
      camFake()->noSound = !k.serverBack;
      ASSERT_TRUE(tapBtn("circle.record"));
      EXPECT_TRUE(camFake()->recording());
      EXPECT_EQ(shows(ordinary), k.serverBack);
      EXPECT_EQ(shows(noMic), !k.serverBack);
      EXPECT_FALSE(shows(failed));
      run(2'000);
      ASSERT_TRUE(tapBtn("circle.record"));
      EXPECT_TRUE(shows("Посмотри и отправь или удали"));
      ASSERT_TRUE(tapBtn("circle.send"));
      EXPECT_EQ(sent.size(), 1u);
    }
  }

  setup = [](FakeCamera& f) { f.noSound = true; };
  live();
  ASSERT_TRUE(tapBtn("circle.record"));
  EXPECT_TRUE(shows("Не удалось включить микрофон")) << "a movie without sound passes for one with";
}

TEST_F(CircleScreen, EndingsAndTheFileOnEveryWayOut) {
  enum Way { StopShort, SendNow, CancelRecording, DeletePreview, SendSmallPreview, SendPreview, LeaveInPreview,
             LeaveRecording, QuitInPreview };
  struct Case {
    const char* name;
    Way way;
    qint64 ms;
    qsizetype bytes;
    int cancels;
    int sentSecs;  // -1: nothing sent
  } cases[] = {
      {"stop after 0.5 s", StopShort, 500, 5000, 1, -1},
      {"send now at 3.4 s", SendNow, 3'400, 5000, 0, 3},
      {"send now, small movie", SendNow, 3'400, 2000, 1, -1},
      {"cancel while recording", CancelRecording, 3'400, 5000, 1, -1},
      {"delete in the preview", DeletePreview, 3'400, 5000, 1, -1},
      {"preview of 2000 bytes", SendSmallPreview, 3'400, 2000, 1, -1},
      {"preview of 2001 bytes", SendPreview, 3'400, 2001, 0, 3},
      {"screen goes in the preview", LeaveInPreview, 3'400, 5000, 0, -1},
      {"screen goes while recording", LeaveRecording, 3'400, 5000, 0, -1},
      {"app quits in the preview", QuitInPreview, 3'400, 5000, 0, -1},
  };
  for (const auto& c : cases) {
    setup = [&c](FakeCamera& f) { f.bytes = c.bytes; };
    cancels = 0;
    sent.clear();
    live();
    tapBtn("circle.record");
    run(c.ms);
    switch (c.way) {
      case StopShort:
        tapBtn("circle.record");
        EXPECT_FALSE(shows("Посмотри и отправь или удали")) << c.name;
        break;
      case SendNow: tapBtn("circle.now"); break;
      case CancelRecording: tapBtn("circle.cancel"); break;
      case DeletePreview:
        tapBtn("circle.record");
        tapBtn("circle.delete");
        break;
      case SendSmallPreview:
      case SendPreview:
        tapBtn("circle.record");
        tapBtn("circle.send");
        break;
      case LeaveInPreview:
        tapBtn("circle.record");
        EXPECT_EQ(tmp.files().size(), 1) << c.name;
        h.reset();
        break;
      case LeaveRecording: h.reset(); break;
      case QuitInPreview:
        tapBtn("circle.record");
        platform::TempFiles::removeAll();
        break;
    }
    async::drain();
    EXPECT_EQ(cancels, c.cancels) << c.name;
    EXPECT_EQ(sent.size(), c.sentSecs < 0 ? 0u : 1u) << c.name;
    if (!sent.empty()) EXPECT_EQ(sent[0].second, c.sentSecs) << c.name;
    EXPECT_TRUE(tmp.files().isEmpty()) << c.name << ": " << tmp.files().join(", ").toStdString();
    h.reset();
  }
}

TEST_F(CircleScreen, TapsWhileAStopIsUnderWayDoNothing) {
  live();
  tapBtn("circle.record");
  run(3'000);
  camFake()->hold = true;
  tapBtn("circle.record");  // the stop begins
  tapBtn("circle.record");
  tapBtn("circle.cancel");
  tapBtn("circle.now");
  EXPECT_EQ(cancels, 0);
  EXPECT_TRUE(sent.empty());
  camFake()->deliver();
  h->settle();
  EXPECT_TRUE(shows("Посмотри и отправь или удали"));
  EXPECT_EQ(cancels, 0);
}

TEST_F(CircleScreen, FailedStartStaysLive) {
  setup = [](FakeCamera& f) { f.recordWorks = false; };
  live();
  tapBtn("circle.record");
  run(1'000);
  EXPECT_FALSE(camFake()->recording());
  EXPECT_TRUE(shows("Нажми на красную кнопку, чтобы начать"));
  EXPECT_TRUE(btn("circle.record").enabled);
  EXPECT_TRUE(tmp.files().isEmpty());
}

// The front camera's flash turns the screen white; the back camera's
// lights the torch and leaves it dark.
TEST_F(CircleScreen, FlashOnTheFrontCameraWhitensTheScreen) {
  live();
  const auto corner = [this] { return h->image().pixelColor(4, 4); };
  EXPECT_LT(corner().lightness(), 40);
  tapBtn("circle.flash");
  EXPECT_EQ(corner(), QColor(Qt::white));
  EXPECT_FALSE(camFake()->torchOn());
  shot("flash");
  tapBtn("circle.swap");
  EXPECT_FALSE(camFake()->front());
  EXPECT_TRUE(camFake()->torchOn());
  EXPECT_LT(corner().lightness(), 40);
  tapBtn("circle.swap");
  EXPECT_EQ(corner(), QColor(Qt::white));
  tapBtn("circle.flash");
  EXPECT_LT(corner().lightness(), 40);
}

}  // namespace
