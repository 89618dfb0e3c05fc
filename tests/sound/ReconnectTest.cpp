// The music's own connections to the sound server (the system volume, the
// watch on holds of the music's stream) after the server went away and came
// back: they find it again by themselves.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>

#include "OwnServer.h"
#include "core/Net.h"
#include "platform/MusicPipe.h"
#include "standin/Service.h"
#include "support/Loop.h"
#include "support/StandinRoute.h"

namespace {

using testsupport::waitFor;

class MusicOwnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
    QString why;
    pipe = platform::MusicPipe::load(&why);
    ASSERT_TRUE(pipe) << "the music pipeline library did not load: " << why.toStdString();
  }
  soundtest::OwnServer server;
  std::shared_ptr<platform::MusicPipe> pipe;
};

TEST_F(MusicOwnServer, TheSystemVolumeIsReachedAgainAfterTheServerCameBack) {
  auto vol = pipe->makeVolume();
  ASSERT_TRUE(vol && vol->available());
  std::vector<float> told;
  vol->onChanged = [&](float v) { told.push_back(v); };
  ASSERT_TRUE(server.stop());
  EXPECT_TRUE(waitFor([&] { return !vol->available(); }, 10'000)) << "a volume without a server passes for one";
  ASSERT_TRUE(server.restart());
  ASSERT_TRUE(waitFor([&] { return vol->available(); }, 10'000)) << "the volume never found the server again";

  // Set from here: the server that came back takes it.
  vol->set(0.4f);
  EXPECT_TRUE(waitFor(
      [&] {
        const auto o = server.pactl({QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@")});
        return o && o->contains(QStringLiteral(" 40%"));
      },
      5'000))
      << "the level set did not reach the server";
  // Set from outside (keys, the panel): told here.
  ASSERT_TRUE(server.pactl({QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("70%")}));
  EXPECT_TRUE(waitFor([&] { return !told.empty() && std::abs(told.back() - 0.7f) < 0.02f; }, 5'000))
      << "a change on the server that came back went unnoticed";
}

// A program that outranks music (a call) holds the music's stream on a
// server that went away and came back: the music pauses as it does on the
// first server.
TEST_F(MusicOwnServer, AHoldIsSeenOnAServerThatCameBack) {
  standin::Service svc(standin::Options{.lively = false});
  const quint16 port = svc.start(0);
  ASSERT_NE(port, 0);
  core::Net net;
  const QString host = svc.baseUrl();
  net.configure({host, host, host, host});
  net.setToken(testsupport::standinSignIn(svc));
  auto out = pipe->makeOut(nullptr);
  std::vector<std::pair<bool, bool>> told;  // (began, shouldResume)
  out->onInterruption = [&](bool began, bool resume) { told.push_back({began, resume}); };
  out->load(net.authedRequest(QStringLiteral("/api/mod/music/file/m02"))->request());
  out->play();
  ASSERT_TRUE(waitFor([&] { return out->position() > 0.3; }, 15'000)) << "the track did not play";

  ASSERT_TRUE(server.stop());
  ASSERT_TRUE(server.restart());
  // The output plays on by itself once the server is back.
  const double stood = out->position();
  ASSERT_TRUE(waitFor([&] { return out->position() > stood + 0.3; }, 15'000)) << "the track did not play on";

  QStringList ours;
  const QString self = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
  ASSERT_TRUE(waitFor(
      [&] {
        ours.clear();
        QString current;
        const auto list = server.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
        for (const QString& raw : list.value_or(QString()).split('\n', Qt::SkipEmptyParts)) {
          const QString line = raw.trimmed();
          if (line.startsWith(QLatin1String("Sink Input #"))) current = line.mid(12);
          else if (line == self && !current.isEmpty()) ours << current;
        }
        return !ours.isEmpty();
      },
      5'000));
  for (const QString& i : ours) server.pactl({QStringLiteral("set-sink-input-mute"), i, QStringLiteral("1")});
  ASSERT_TRUE(waitFor([&] { return !told.empty(); }, 5'000)) << "the hold went unnoticed";
  EXPECT_EQ(told[0], std::make_pair(true, false));
  EXPECT_EQ(out->status(), platform::MusicOut::Status::Paused);
}

}  // namespace
