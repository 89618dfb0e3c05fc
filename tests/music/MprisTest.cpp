// The desktop's now-playing service on a private session bus: what a panel
// reads (identity, status, metadata with the cover as a file, position) and
// what the media keys send (play/pause, next, previous, seek), through the
// player.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "music/PlayerFixture.h"
#include "platform/MusicPipe.h"
#include "support/Loop.h"

namespace {

using testsupport::waitFor;

// One private bus per test process; the session connection of the process
// is made to it.
QString privateBus(QString* why) {
  static QProcess* daemon = nullptr;
  static QString address;
  if (daemon) return address;
  const QString exe = QStandardPaths::findExecutable("dbus-daemon");
  if (exe.isEmpty()) return *why = "no dbus-daemon (scripts/install-deps installs dbus)", QString();
  daemon = new QProcess;
  daemon->start(exe, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
  if (!daemon->waitForStarted(5000) || !waitFor([] { return daemon->canReadLine(); }, 5000))
    return *why = "dbus-daemon did not start", QString();
  address = QString::fromUtf8(daemon->readLine()).trimmed();
  qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { daemon->kill(); });
  std::atexit([] {
    if (daemon) daemon->kill(), daemon->waitForFinished(2000);
  });
  return address;
}

class Mpris : public musictest::PlayerFixture {
 protected:
  void SetUp() override {
    QString why;
    address = privateBus(&why);
    ASSERT_FALSE(address.isEmpty()) << why.toStdString();
    pipe = platform::MusicPipe::load(&why);
    ASSERT_TRUE(pipe) << why.toStdString();
    PlayerFixture::SetUp();
    name = QString("kelvo.test%1").arg(QCoreApplication::applicationPid());
    auto np = pipe->makeNowPlaying("Kelvo", name);
    ASSERT_TRUE(np) << "the service did not register";
    mp->setNowPlaying(std::move(np));
    client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "mpris-client"));
    ASSERT_TRUE(client->isConnected());
  }
  void TearDown() override {
    PlayerFixture::TearDown();
    QDBusConnection::disconnectFromBus("mpris-client");
  }
  QVariant prop(const QString& iface, const QString& p) {
    QDBusMessage m = QDBusMessage::createMethodCall(service(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Get");
    m << iface << p;
    QDBusPendingCall c = client->asyncCall(m);
    waitFor([&] { return c.isFinished(); });
    QDBusReply<QDBusVariant> r = c.reply();
    return r.isValid() ? r.value().variant() : QVariant();
  }
  QVariant player(const QString& p) { return prop("org.mpris.MediaPlayer2.Player", p); }
  void call(const QString& method, QList<QVariant> args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service(), "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", method);
    m.setArguments(args);
    QDBusPendingCall c = client->asyncCall(m);
    ASSERT_TRUE(waitFor([&] { return c.isFinished(); }));
    async::drain();
  }
  QVariantMap metadata() {
    const QVariant v = player("Metadata");
    QVariantMap out;
    v.value<QDBusArgument>() >> out;
    return out;
  }
  QString service() const { return "org.mpris.MediaPlayer2." + name; }

  QString address, name;
  std::shared_ptr<platform::MusicPipe> pipe;
  std::unique_ptr<QDBusConnection> client;
};

}  // namespace

TEST_F(Mpris, APanelSeesTheTrackAndItsCover) {
  EXPECT_EQ(prop("org.mpris.MediaPlayer2", "Identity").toString(), "Kelvo");
  EXPECT_EQ(player("PlaybackStatus").toString(), "Stopped");
  QList<music::MTrack> q{musictest::track("t0", 180), musictest::track("t1", 200)};
  mp->play(q, 0, "wave", "Моя волна");
  settle();
  QImage cover(16, 16, QImage::Format_RGB32);
  cover.fill(Qt::blue);
  mp->art = cover;
  mp->updateNowPlaying();
  EXPECT_EQ(player("PlaybackStatus").toString(), "Playing");
  QVariantMap md = metadata();
  EXPECT_EQ(md["xesam:title"].toString(), "T t0");
  EXPECT_EQ(md["xesam:artist"].toStringList(), QStringList{"A"});
  EXPECT_EQ(md["xesam:album"].toString(), "Моя волна");
  EXPECT_EQ(md["mpris:length"].toLongLong(), 180'000'000);
  const QUrl art(md["mpris:artUrl"].toString());
  ASSERT_TRUE(art.isLocalFile());
  EXPECT_FALSE(QImage(art.toLocalFile()).isNull());
  mp->seek(0.5);
  settle();
  EXPECT_NEAR(player("Position").toLongLong() / 1e6, 90, 0.5);
  mp->stopAll();
  EXPECT_EQ(player("PlaybackStatus").toString(), "Stopped");
  EXPECT_TRUE(metadata().isEmpty());
  EXPECT_FALSE(QFile::exists(art.toLocalFile()));  // no cover left behind
}

TEST_F(Mpris, MediaKeysDriveThePlayer) {
  mp->play({musictest::track("t0", 180), musictest::track("t1", 200)}, 0, "alb", "Альбом");
  settle();
  call("PlayPause");
  EXPECT_FALSE(mp->isPlaying());
  EXPECT_EQ(player("PlaybackStatus").toString(), "Paused");
  call("Play");
  EXPECT_TRUE(mp->isPlaying());
  call("Next");
  EXPECT_EQ(mp->index(), 1);
  call("Previous");
  EXPECT_EQ(mp->index(), 0);
  // SetPosition names the track it means; another track's is ignored.
  const auto track = metadata()["mpris:trackid"].value<QDBusObjectPath>();
  call("SetPosition", {QVariant::fromValue(QDBusObjectPath("/org/kelvo/track/other")), qlonglong(60'000'000)});
  EXPECT_LT(mp->clock.elapsed(), 5);
  call("SetPosition", {QVariant::fromValue(track), qlonglong(90'000'000)});
  EXPECT_NEAR(mp->clock.elapsed(), 90, 0.01);
  call("Seek", {qlonglong(-30'000'000)});
  EXPECT_NEAR(mp->clock.elapsed(), 60, 0.5);
  call("Pause");
  EXPECT_FALSE(mp->isPlaying());
}
