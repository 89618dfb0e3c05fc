// The real music pipeline (the library loaded on first use) against the
// stand-in over HTTP: a track plays through the equaliser and the meter,
// seeks fetch a new byte range, a stream that breaks off and a file that is
// not audio fail, and the player moves on from them. Runs with the tests'
// sound server or with none (then the pipeline keeps time without a device).
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

#include "core/Net.h"
#include "music/MEqualizer.h"
#include "music/MusicHub.h"
#include "music/MusicTap.h"
#include "music/PlayerFixture.h"
#include "platform/MusicPipe.h"
#include "standin/Service.h"
#include "support/Loop.h"
#include "support/StandinRoute.h"

namespace {

using platform::MusicOut;
using testsupport::waitFor;

class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    QString why;
    pipe = platform::MusicPipe::load(&why);
    ASSERT_TRUE(pipe) << "the music pipeline library did not load: " << why.toStdString();
    svc = std::make_unique<standin::Service>(standin::Options{.lively = false});
    const quint16 port = svc->start(0);
    ASSERT_NE(port, 0);
    const QString host = svc->baseUrl();
    net.configure({host, host, host, host});
    net.setToken(testsupport::standinSignIn(*svc));
    ASSERT_TRUE(net.token() && !net.token()->isEmpty());
    eq = std::make_unique<music::MEqualizer>(settings);
    tap = std::make_unique<music::MusicTap>(*eq, beat);
    out = pipe->makeOut(tap.get());
    out->onFailed = [this](const QString& w) { failed = w.isEmpty() ? "?" : w; };
    out->onEnded = [this] { ++ended; };
  }
  void TearDown() override {
    out.reset();
  }
  void load(const QString& id) {
    failed.clear();
    out->load(net.authedRequest(*music::filePath(id))->request());
  }
  int fileRequests(const QString& id) { return int(svc->logged("^/api/mod/music/file/" + id + "$").size()); }
  // Plays a track of its own on a second output of the library until `secs`
  // of it were heard: time as the output under test would have counted it
  // (the device's pace, or without a device the output's own clock), for
  // checks that something did not happen meanwhile.
  bool played(double secs) {
    std::unique_ptr<MusicOut> other = pipe->makeOut(nullptr);
    other->load(net.authedRequest(*music::filePath("m03"))->request());
    other->play();
    return waitFor([&] { return other->position() >= secs; }, 15000);
  }

  std::shared_ptr<platform::MusicPipe> pipe;
  std::unique_ptr<standin::Service> svc;
  // The test's own client of the stand-in and hub of notifications.
  core::Net net;
  async::Bus bus;
  platform::MemSettings settings;
  std::unique_ptr<music::MEqualizer> eq;
  music::MBeat beat;
  std::unique_ptr<music::MusicTap> tap;
  std::unique_ptr<MusicOut> out;
  QString failed;
  int ended = 0;
};

}  // namespace

TEST_F(Pipeline, PlaysThroughTheEqualiserAndTheMeter) {
  eq->pick(music::MEqualizer::presets()[1]);
  load("m01");
  out->play();
  ASSERT_TRUE(waitFor([&] { return out->position() > 0.6; }, 15000)) << failed.toStdString();
  EXPECT_NEAR(out->duration(), 28, 0.3);
  EXPECT_EQ(out->status(), MusicOut::Status::Playing);
  // No view asked for the level: the meter is not fed.
  EXPECT_EQ(beat.lastFeed(), 0);
  // A view showing it asks on every frame: measured from then on.
  const auto now = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
  EXPECT_TRUE(waitFor([&] {
    beat.want(now());
    return beat.lastFeed() > 0 && beat.level() > 0;
  }, 5000));
  EXPECT_TRUE(failed.isEmpty());
  // Paused, the clock stands.
  out->pause();
  const double at = out->position();
  ASSERT_TRUE(played(0.3));
  EXPECT_NEAR(out->position(), at, 0.05);
}

TEST_F(Pipeline, SeekingFetchesFromTheNewPlace) {
  load("m02");  // 62 s
  out->play();
  ASSERT_TRUE(waitFor([&] { return out->duration() > 0 && out->position() > 0.2; }, 15000));
  const int before = fileRequests("m02");
  bool done = false;
  out->seek(50, [&] { done = true; });
  ASSERT_TRUE(waitFor([&] { return done; }, 15000));
  ASSERT_TRUE(waitFor([&] { return out->position() > 50.3; }, 15000));
  EXPECT_LT(out->position(), 53);
  EXPECT_GT(fileRequests("m02"), before);  // a new range, not the whole file again from the start
  // To the end: the item ends once.
  out->seek(out->duration() - 0.5, nullptr);
  ASSERT_TRUE(waitFor([&] { return ended > 0; }, 15000));
  ASSERT_TRUE(played(0.3));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(out->status(), MusicOut::Status::Paused);
}

TEST_F(Pipeline, BrokenAndForeignStreamsFail) {
  // Played into a real sink the bytes go at the pace of the sound: break
  // early so the test does not wait for most of a track.
  svc->state().music.brokenAt = 0.05;
  load(svc->state().music.broken);
  out->play();
  ASSERT_TRUE(waitFor([&] { return !failed.isEmpty(); }, 30000)) << "the stream that breaks off";
  EXPECT_EQ(ended, 0);
  load("no-such-track");
  out->play();
  ASSERT_TRUE(waitFor([&] { return !failed.isEmpty(); }, 15000)) << "a 404 is not audio";
}

TEST_F(Pipeline, ThePlayerMovesOnFromABrokenTrack) {
  // A player of its own on this output, over the stand-in.
  net.configure({svc->baseUrl(), svc->baseUrl(), svc->baseUrl(), svc->baseUrl()});
  svc->state().music.brokenAt = 0.05;  // see above
  auto* raw = out.get();
  music::MusicPlayer mp(net, bus, std::move(out));
  mp.beat = &beat;
  QList<music::MTrack> q;
  for (const QString& id : {svc->state().music.broken, QString("m03")}) {
    music::MTrack t;
    t.id = id;
    t.dur = 30;
    q << t;
  }
  mp.play(q, 0, "alb", "Альбом");
  ASSERT_TRUE(waitFor([&] { return mp.index() == 1; }, 40000));
  ASSERT_TRUE(waitFor([&] { return raw->position() > 0.5; }, 15000));
  EXPECT_TRUE(mp.isPlaying());
  EXPECT_EQ(mp.failRun(), 1);  // resets once the track has been heard a while
}

// The sound server holding our stream, as it does when a program that
// outranks music (a call) takes the device: it mutes the stream and later
// lets it go. Needs the tests' own server (the "sound:" entries) and pactl.
TEST_F(Pipeline, AServerHoldOnOurStreamPausesAndGivesItBack) {
  if (qEnvironmentVariableIsEmpty("KELVO_TEST_SOUND")) GTEST_SKIP() << "needs the tests' sound server (run as sound:Pipeline.*)";
  auto pactl = [](const QStringList& args) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));  // the block headers are matched in English
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(5000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
  };
  if (pactl({"info"}).isEmpty()) GTEST_SKIP() << "pactl is not installed or cannot reach the server";
  std::vector<std::pair<bool, bool>> told;  // (began, shouldResume)
  out->onInterruption = [&](bool began, bool resume) {
    told.push_back({began, resume});
    if (!began && resume) out->play();
  };
  load("m02");
  out->play();
  ASSERT_TRUE(waitFor([&] { return out->position() > 0.3; }, 15000)) << failed.toStdString();
  // Only this process's streams: the other "sound:" cases run beside this
  // one on the same server, and muting theirs would hold them too.
  const QString self = QString::number(QCoreApplication::applicationPid());
  QStringList inputs;
  ASSERT_TRUE(waitFor([&] {
    inputs.clear();
    QString current;
    for (const QString& raw : pactl({"list", "sink-inputs"}).split('\n', Qt::SkipEmptyParts)) {
      const QString line = raw.trimmed();
      if (line.startsWith(QLatin1String("Sink Input #"))) current = line.mid(12);
      else if (line == QStringLiteral("application.process.id = \"%1\"").arg(self) && !current.isEmpty()) inputs << current;
    }
    return !inputs.isEmpty();
  }, 5000));
  for (const QString& i : inputs) pactl({"set-sink-input-mute", i, "1"});
  ASSERT_TRUE(waitFor([&] { return !told.empty(); }, 5000));
  EXPECT_EQ(told[0], std::make_pair(true, false));
  EXPECT_EQ(out->status(), MusicOut::Status::Paused);
  for (const QString& i : inputs) pactl({"set-sink-input-mute", i, "0"});
  ASSERT_TRUE(waitFor([&] { return told.size() >= 2; }, 5000));
  EXPECT_EQ(told[1], std::make_pair(false, true));
  EXPECT_NE(out->status(), MusicOut::Status::Paused);
}

namespace {

// A sound server of this test's own (the shared one serves the other cases
// at the same time): stopped and started again while a track plays.
class SoundServer : public Pipeline {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(server("start")) << "the test's own sound server did not start";
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir.path()) + "/pulse/native");
    Pipeline::SetUp();
  }
  void TearDown() override {
    Pipeline::TearDown();
    server("stop");
  }
  bool server(const char* what) {
    QProcess p;
    p.start(QStringLiteral(KELVO_SOUND_SERVER), {QString::fromLatin1(what), dir.path()});
    return p.waitForFinished(20'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  bool serverGone() { return waitFor([&] { return !QFile::exists(dir.path() + "/pulse/pid"); }, 10'000); }
  // How many connections of this process the server holds, as pactl lists
  // its clients (-1: pactl did not answer).
  int connections() {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("clients")});
    if (!p.waitForFinished(5000) || p.exitCode() != 0) return -1;
    const QString self = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    return int(QString::fromUtf8(p.readAllStandardOutput()).count(self));
  }
  QTemporaryDir dir{QStringLiteral("/tmp/kelvo-sound-XXXXXX")};  // short: a socket path has a limit
};

}  // namespace

// The server goes while a track plays: the output pauses and says so; play
// pressed without a server asks for it again and is told again (it used to
// crash inside Qt Multimedia's sink); once the server is back the track
// plays on by itself, from where it stood.
TEST_F(SoundServer, GoesAwayAndComesBackWhilePlaying) {
  std::vector<bool> told;
  out->onOutput = [&](bool available) { told.push_back(available); };
  load("m02");
  out->play();
  ASSERT_TRUE(waitFor([&] { return out->position() > 0.5; }, 15000)) << failed.toStdString();
  EXPECT_EQ(out->status(), MusicOut::Status::Playing);

  ASSERT_TRUE(server("stop"));
  ASSERT_TRUE(serverGone());
  ASSERT_TRUE(waitFor([&] { return !told.empty(); }, 10'000)) << "the lost server went unnoticed";
  EXPECT_EQ(told, std::vector<bool>{false});
  EXPECT_EQ(out->status(), MusicOut::Status::Paused);
  const double stood = out->position();
  ASSERT_TRUE(played(0.3));  // an output made now, with no server, keeps time by its own clock
  EXPECT_NEAR(out->position(), stood, 0.05) << "the clock ran on without sound";

  // Pressed twice without a server: told each time, no crash.
  for (int press = 0; press < 2; ++press) {
    out->play();
    ASSERT_TRUE(waitFor([&] { return told.size() == std::size_t(2 + press); }, 10'000));
    EXPECT_FALSE(told.back());
    EXPECT_EQ(out->status(), MusicOut::Status::Paused);
  }
  EXPECT_TRUE(failed.isEmpty()) << "a lost server is no broken track";

  ASSERT_TRUE(server("start"));
  ASSERT_TRUE(waitFor([&] { return told.back(); }, 10'000)) << "the server's return went unnoticed";
  ASSERT_TRUE(waitFor([&] { return out->position() > stood + 0.5; }, 15'000)) << "it did not play on";
  EXPECT_LT(out->position(), stood + 5);
  EXPECT_EQ(out->status(), MusicOut::Status::Playing);
}

// Paused by the listener when the server went: it stays paused when the
// server comes back, and plays when asked.
TEST_F(SoundServer, APauseOutlastsTheServersReturn) {
  std::vector<bool> told;
  out->onOutput = [&](bool available) { told.push_back(available); };
  load("m02");
  out->play();
  ASSERT_TRUE(waitFor([&] { return out->position() > 0.3; }, 15000)) << failed.toStdString();
  out->pause();
  ASSERT_TRUE(server("stop"));
  ASSERT_TRUE(serverGone());
  ASSERT_TRUE(server("start"));
  // The output looks for the server again every second: once it is
  // connected, and a little sound later, it has had its chance to play.
  ASSERT_TRUE(waitFor([&] { return connections() > 0; }, 10'000)) << "the output never found the server again";
  ASSERT_TRUE(played(0.3));
  EXPECT_EQ(out->status(), MusicOut::Status::Paused);
  const double stood = out->position();
  out->play();
  ASSERT_TRUE(waitFor([&] { return out->position() > stood + 0.5; }, 15'000)) << "it did not play after the server's return";
}

// The app's player reaches the pipeline through the hub, which loads it on
// the first track: the server's going and coming reach the player too.
TEST_F(SoundServer, TheHubPassesOnTheServersGoingAndComing) {
  out.reset();
  music::MusicHub hub(settings, net, bus, QString("kelvo.hubsound%1").arg(QCoreApplication::applicationPid()));
  hub.store.apply(core::Rec(QJsonObject{{"wave", QJsonArray{svc->state().music.rec(svc->state().music.tracks[0], "")}}}));
  hub.player.play(hub.store.wave(), 0, "wave", "Моя волна");
  std::vector<bool> told;
  hub.player.out().onOutput = [&](bool available) { told.push_back(available); };
  ASSERT_TRUE(waitFor([&] { return hub.player.out().position() > 0.3; }, 15000));
  ASSERT_TRUE(server("stop"));
  ASSERT_TRUE(serverGone());
  ASSERT_TRUE(waitFor([&] { return !told.empty(); }, 10'000)) << "the player never heard the server went";
  EXPECT_FALSE(told[0]);
  ASSERT_TRUE(server("start"));
  EXPECT_TRUE(waitFor([&] { return told.back(); }, 10'000)) << "nor that it came back";
}
