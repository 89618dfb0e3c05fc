// The media devices' library: found next to the program and made use of
// through its engines; a file that is missing or not this build's library
// is refused with a reason, and then every device behaves as on a machine
// without it, never crashing.
#include <gtest/gtest.h>

#include <QDir>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <optional>

#include "platform/MediaLibrary.h"
#include "support/Loop.h"

namespace {

TEST(MediaLibrary, RefusesWhatIsNotThisBuildsLibrary) {
  QTemporaryDir dir;
  QFile junk(dir.filePath(QStringLiteral("libkelvo_qtmedia.so")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a shared object");
  junk.close();
  struct Case {
    const char* what;
    QString path;
  };
  const Case cases[] = {
      {"a file that is not there", dir.filePath(QStringLiteral("missing/libkelvo_qtmedia.so"))},
      {"a file that is no library", junk.fileName()},
      // Loads, but has no media entry point: another library of the system.
      {"a library without the entry point", QStringLiteral("libQt6Core.so.6")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString why;
    EXPECT_EQ(platform::MediaLibrary::load(c.path, &why), nullptr);
    EXPECT_FALSE(why.isEmpty());
  }
}

TEST(MediaLibrary, IsFoundNextToTheProgram) {
  QString why;
  const platform::MediaLibrary* lib = platform::MediaLibrary::shared(&why);
  ASSERT_NE(lib, nullptr) << why.toStdString();
  EXPECT_EQ(lib->api().version, platform::kMediaApi);
  EXPECT_EQ(platform::MediaLibrary::shared(), lib) << "loaded once";
}

// A video whose stream cannot be fetched fails through the library's engine,
// and the player's signal says so.
TEST(MediaLibrary, VideoEngineReportsThroughThePlayersSignals) {
  const platform::MediaLibrary* lib = platform::MediaLibrary::shared();
  ASSERT_NE(lib, nullptr);
  QTemporaryDir dir;
  auto p = platform::makeVideoPlayer(lib);
  int changed = 0;
  QObject::connect(p.get(), &platform::VideoPlayer::changed, [&] { ++changed; });
  p->open(QNetworkRequest(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.mp4")))));
  EXPECT_EQ(p->status(), platform::VideoPlayer::Status::Loading);
  p->play();
  EXPECT_TRUE(testsupport::waitFor([&] { return p->status() == platform::VideoPlayer::Status::Failed; }));
  EXPECT_GT(changed, 0);
  EXPECT_TRUE(p->frame().isNull());
}

// The library loads beside the main thread: the caller hears once it is in.
TEST(MediaLibrary, LoadsBesideTheMainThread) {
  const bool before = platform::MediaLibrary::settled();
  bool done = false;
  platform::MediaLibrary::loadBeside([&] { done = true; });
  if (!before) EXPECT_FALSE(done) << "loaded on the main thread";
  EXPECT_TRUE(testsupport::waitFor([&] { return done; }));
  EXPECT_TRUE(platform::MediaLibrary::settled());
  EXPECT_NE(platform::MediaLibrary::shared(), nullptr);
}

// A player made before the library is in takes its calls at once and hands
// them over when the library comes; one gone by then is left alone.
TEST(MediaLibrary, APlayerMadeBeforeTheLibraryTakesItsCalls) {
  struct Case {
    const char* what;
    bool library;
  };
  for (const Case& c : {Case{"the library comes", true}, Case{"no library", false}}) {
    SCOPED_TRACE(c.what);
    std::function<void(const platform::MediaLibrary*)> handOver;
    auto wait = [&](std::function<void(const platform::MediaLibrary*)> loaded) { handOver = std::move(loaded); };
    auto p = platform::makeVideoPlayerLater(wait);
    ASSERT_TRUE(handOver);
    EXPECT_EQ(p->status(), platform::VideoPlayer::Status::Idle);
    int changed = 0;
    QObject::connect(p.get(), &platform::VideoPlayer::changed, [&] { ++changed; });
    QTemporaryDir dir;
    p->setLooping(true);
    p->open(QNetworkRequest(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.mp4")))));
    p->play();
    EXPECT_EQ(p->status(), platform::VideoPlayer::Status::Loading);
    EXPECT_FALSE(p->playing());
    EXPECT_TRUE(p->frame().isNull());
    handOver(c.library ? platform::MediaLibrary::shared() : nullptr);
    // The stream cannot be fetched: the engine that took the call says so
    // (or, without one, the player itself).
    EXPECT_TRUE(testsupport::waitFor([&] { return p->status() == platform::VideoPlayer::Status::Failed; }));
    EXPECT_GT(changed, 0);

    auto gone = platform::makeVideoPlayerLater(wait);
    gone->open(QNetworkRequest(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.mp4")))));
    gone.reset();
    handOver(c.library ? platform::MediaLibrary::shared() : nullptr);  // must not reach it
  }
}

// Without the library: no sound, no video, no camera, no microphone, each
// said the way a machine without that device says it.
TEST(MediaLibrary, WithoutItEveryDeviceIsMissing) {
  EXPECT_FALSE(platform::haveAudioOutput(nullptr));

  auto out = platform::makeAudioOut(nullptr);
  std::optional<bool> ready;
  out->open(QByteArray("note"), [&](bool ok) { ready = ok; });
  EXPECT_FALSE(ready.has_value()) << "answered inside open";
  EXPECT_TRUE(testsupport::waitFor([&] { return ready.has_value(); }));
  EXPECT_EQ(ready, std::optional<bool>(false));
  out->play();
  EXPECT_FALSE(out->playing());

  // A refusal still queued never reaches a player that is gone.
  bool late = false;
  auto gone = platform::makeAudioOut(nullptr);
  gone->open(QByteArray("note"), [&](bool) { late = true; });
  gone.reset();
  std::optional<bool> after;
  out->open(QByteArray("note"), [&](bool ok) { after = ok; });
  EXPECT_TRUE(testsupport::waitFor([&] { return after.has_value(); }));
  EXPECT_FALSE(late);

  auto video = platform::makeVideoPlayer(nullptr);
  int changed = 0;
  QObject::connect(video.get(), &platform::VideoPlayer::changed, [&] { ++changed; });
  video->open(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:9/v.mp4"))));
  video->play();
  EXPECT_TRUE(testsupport::waitFor([&] { return video->status() == platform::VideoPlayer::Status::Failed; }));
  EXPECT_GT(changed, 0);
  EXPECT_FALSE(video->playing());

  auto cam = platform::makeCamera(nullptr);
  cam->start();
  EXPECT_TRUE(cam->running());
  EXPECT_FALSE(cam->cameraOk());
  EXPECT_FALSE(cam->outputOk());
  EXPECT_FALSE(cam->useFront(false));
  EXPECT_FALSE(cam->record(QDir::temp().filePath(QStringLiteral("never.mp4"))));
  EXPECT_FALSE(cam->recording());
  EXPECT_TRUE(cam->frame().isNull());
  cam->stop();
  EXPECT_FALSE(cam->running());

  auto mic = platform::makeVoiceInput(nullptr);
  EXPECT_FALSE(mic->start(QDir::temp().filePath(QStringLiteral("never.m4a"))));
  EXPECT_EQ(mic->averagePowerDb(), -160.0f);
  mic->stop();
}

}  // namespace
