// The desktop's now-playing service on a private session bus: what a panel
// reads (identity, status, metadata with the cover as a file, position) and
// what the media keys send (play/pause, next, previous, seek), through the
// player.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "music/PlayerFixture.h"
#include "platform/MusicPipe.h"
#include "shell/ImgCache.h"
#include "shell/RemoteImage.h"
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

}  // namespace

// What a panel hears from the player: every PropertiesChanged of the player's
// interface and every Seeked.
class MprisHeard : public QObject {
  Q_OBJECT
 public:
  std::vector<QVariantMap> changed;
  std::vector<qlonglong> seeked;
  QStringList statuses() const {
    QStringList out;
    for (const QVariantMap& m : changed)
      if (m.contains("PlaybackStatus")) out << m["PlaybackStatus"].toString();
    return out;
  }
  int count(const QString& prop) const {
    return int(std::count_if(changed.begin(), changed.end(), [&](const QVariantMap& m) { return m.contains(prop); }));
  }
  void clear() {
    changed.clear();
    seeked.clear();
  }
 public Q_SLOTS:
  void propertiesChanged(const QString& iface, const QVariantMap& props, const QStringList&) {
    if (iface == "org.mpris.MediaPlayer2.Player") changed.push_back(props);
  }
  void onSeeked(qlonglong us) { seeked.push_back(us); }
};

namespace {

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
  // Listens to the player's signals from now on.
  void listen() {
    ASSERT_TRUE(client->connect(service(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                &heard, SLOT(propertiesChanged(QString,QVariantMap,QStringList))));
    ASSERT_TRUE(client->connect(service(), "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", "Seeked", &heard,
                                SLOT(onSeeked(qlonglong))));
    barrier();
  }
  // Everything the service sent before now has arrived: its answer to a
  // call comes after the signals it sent earlier.
  void barrier() {
    async::drain();
    player("PlaybackStatus");
    QCoreApplication::processEvents();
  }
  bool setVolume(double v) {
    QDBusMessage m = QDBusMessage::createMethodCall(service(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Set");
    m << QString("org.mpris.MediaPlayer2.Player") << QString("Volume") << QVariant::fromValue(QDBusVariant(v));
    QDBusPendingCall c = client->asyncCall(m);
    waitFor([&] { return c.isFinished(); });
    async::drain();
    return !c.isError();
  }
  MprisHeard heard;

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

// A panel counts on each signal meaning one thing: one Seeked per seek (from
// the window or from the panel), a track change told once by its metadata
// with no pause in between, and nothing announced twice.
TEST_F(Mpris, OneSignalPerChange) {
  listen();
  mp->play({musictest::track("t0", 180), musictest::track("t1", 200), musictest::track("t2", 200)}, 0, "alb", "Альбом");
  settle();
  barrier();
  EXPECT_EQ(heard.statuses(), QStringList{"Playing"});
  EXPECT_EQ(heard.count("Metadata"), 1);
  EXPECT_TRUE(heard.seeked.empty());

  heard.clear();
  mp->seek(0.5);
  settle();
  barrier();
  ASSERT_EQ(heard.seeked.size(), 1u) << "a seek in the window";
  EXPECT_NEAR(heard.seeked[0] / 1e6, 90, 0.5);
  EXPECT_TRUE(heard.changed.empty()) << "nothing but the position moved";

  heard.clear();
  call("Seek", {qlonglong(10'000'000)});
  settle();
  barrier();
  ASSERT_EQ(heard.seeked.size(), 1u) << "a seek from the panel";
  EXPECT_NEAR(heard.seeked[0] / 1e6, 100, 0.5);
  heard.clear();
  call("SetPosition", {QVariant::fromValue(metadata()["mpris:trackid"].value<QDBusObjectPath>()), qlonglong(20'000'000)});
  settle();
  barrier();
  EXPECT_EQ(heard.seeked.size(), 1u);

  // A track that ends and the next one, then a skip: metadata once each,
  // no pause and no seek in between.
  const std::function<void()> changes[] = {[&] { out->end(); }, [&] { mp->next(true); }};
  for (const auto& change : changes) {
    heard.clear();
    change();
    settle();
    barrier();
    EXPECT_EQ(heard.count("Metadata"), 1);
    EXPECT_TRUE(heard.statuses().isEmpty()) << heard.statuses().join(",").toStdString();
    EXPECT_TRUE(heard.seeked.empty());
    EXPECT_EQ(player("PlaybackStatus").toString(), "Playing");
  }
  EXPECT_EQ(mp->index(), 2);
  EXPECT_LT(player("Position").toLongLong(), 1'000'000);
}

// A track whose cover the screens already showed is announced once, with
// its cover: whether the cache still holds the cover's decode or, as a list
// of covers leaves it, only a copy at the size of its rows (the decode then
// fetched replaces it without a word), and again when it is played once more.
TEST_F(Mpris, ATrackIsAnnouncedOnceWithACoverAtHand) {
  QImage cover(200, 200, QImage::Format_RGB32);
  cover.fill(Qt::darkGreen);
  QByteArray png;
  {
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    cover.save(&b, "PNG");
  }
  struct Case {
    const char* name;
    QString id;
    std::function<void(const QString& path)> held;
  };
  const Case cases[] = {
      {"its decode", "c1", [&](const QString& path) { shell::ImgCache::put(path, cover); }},
      {"a copy at a row's size", "c2",
       [&](const QString& path) {
         shell::ImgCache::put(shell::RemoteImage::copyKey(path, {40, 40}), cover.scaled(40, 40));
         shell::ImgCache::put(shell::RemoteImage::copyKey(path, {96, 96}), cover.scaled(96, 96));
       }},
  };
  fake->setDelayMs(120);
  listen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const music::MTrack shown = musictest::track(c.id, 180, 1);
    ASSERT_TRUE(shown.cover());
    on(QUrl(*shown.cover()).path(), [png](const core::HttpRequest&) { return vmtest::ok(png); });
    c.held(*shown.cover());
    mp->play({musictest::track("c0", 180), shown}, 0, "alb", "Альбом");
    settle();
    barrier();
    // Next, then the same track played again.
    for (const auto& change : {std::function<void()>([&] { mp->next(true); }), std::function<void()>([&] { mp->jump(1); })}) {
      heard.clear();
      change();
      settle(1000);
      shell::ImgCache::finishDecodes();
      settle(100);
      barrier();
      EXPECT_LE(heard.count("Metadata"), 1);
      for (const QVariantMap& m : heard.changed)
        if (m.contains("Metadata")) {
          QVariantMap md;
          m["Metadata"].value<QDBusArgument>() >> md;
          EXPECT_EQ(md["xesam:title"].toString(), "T " + c.id);
          EXPECT_TRUE(md.contains("mpris:artUrl")) << "announced without the cover it had";
        }
      // What a panel reads now is the cover whole.
      const QImage file(QUrl(metadata()["mpris:artUrl"].toString()).toLocalFile());
      EXPECT_EQ(file.size(), cover.size());
    }
    EXPECT_NE(mp->colors(), music::MPalette::fallback(c.id));
    shell::ImgCache::c().removeAllObjects();
  }
  // Not in memory at all: the track's first announcement waits a moment for
  // its cover; one that comes later than that is told again when it comes
  // (that second announcement is the cover's own news).
  struct Late {
    const char* name;
    QString id;
    int delayMs;
    int announced;
  };
  for (const Late& c : {Late{"within the wait", "c3", 120, 1}, Late{"after the wait", "c4", 600, 2}}) {
    SCOPED_TRACE(c.name);
    fake->setDelayMs(c.delayMs);
    heard.clear();
    const music::MTrack fetched = musictest::track(c.id, 180, 1);
    on(QUrl(*fetched.cover()).path(), [png](const core::HttpRequest&) { return vmtest::ok(png); });
    mp->play({fetched}, 0, "alb", "Альбом");
    settle(c.delayMs + 10);  // the bytes came; the decode takes no virtual time
    shell::ImgCache::finishDecodes();
    settle(1000);
    barrier();
    EXPECT_EQ(heard.count("Metadata"), c.announced);
    EXPECT_TRUE(metadata().contains("mpris:artUrl"));
  }
}

// Next on the last track of an album rests at its start, paused: a panel
// reads the position there at once and hears of the jump as of a seek.
TEST_F(Mpris, NextOnTheLastTrackRestsAtTheStartAndSaysSo) {
  listen();
  mp->play({musictest::track("t0", 180), musictest::track("t1", 200)}, 1, "alb", "Альбом");
  settle();
  mp->seek(0.5);
  settle();
  barrier();
  ASSERT_NEAR(player("Position").toLongLong() / 1e6, 100, 0.5);
  heard.clear();
  call("Next");
  settle();
  barrier();
  EXPECT_EQ(mp->index(), 1);
  EXPECT_EQ(player("PlaybackStatus").toString(), "Paused");
  EXPECT_EQ(player("Position").toLongLong(), 0);
  EXPECT_EQ(heard.seeked, std::vector<qlonglong>{0});
  EXPECT_EQ(heard.count("Metadata"), 0) << "the same track";
}

// From rest, a track is "Playing" (and its position moves) from its first
// sound, not from the moment it was asked for.
TEST_F(Mpris, PlayingStartsWithTheFirstSound) {
  listen();
  out->holdSound = true;
  mp->play({musictest::track("t0", 180)}, 0, "alb", "Альбом");
  settle(3000);
  barrier();
  EXPECT_TRUE(mp->isPlaying()) << "the window shows it is on its way";
  EXPECT_NE(player("PlaybackStatus").toString(), "Playing");
  EXPECT_EQ(player("Position").toLongLong(), 0);
  // The service tells the position as of its last news plus the real time
  // since, at the rate it was told: once its clock has moved on, a rate
  // above nought would show.
  QElapsedTimer since;
  since.start();
  ASSERT_TRUE(waitFor([&] { return since.elapsed() >= 5; }));
  EXPECT_EQ(player("Position").toLongLong(), 0);
  EXPECT_EQ(mp->clock.elapsed(), 0);
  out->sound();
  settle(1000);
  barrier();
  EXPECT_EQ(player("PlaybackStatus").toString(), "Playing");
  EXPECT_NEAR(mp->clock.elapsed(), 1.0, 0.3);
  EXPECT_EQ(heard.statuses().count("Playing"), 1);
}

// The panel's volume is the player's own: it may be set while the player
// can be controlled, and it is read back as set.
TEST_F(Mpris, TheVolumeIsWritable) {
  listen();
  mp->play({musictest::track("t0", 180)}, 0, "alb", "Альбом");
  settle();
  EXPECT_TRUE(player("CanControl").toBool());
  heard.clear();
  ASSERT_TRUE(setVolume(0.4));
  barrier();
  EXPECT_FLOAT_EQ(out->volume, 0.4f);
  EXPECT_NEAR(player("Volume").toDouble(), 0.4, 1e-6);
  EXPECT_EQ(heard.count("Volume"), 1);
  ASSERT_TRUE(setVolume(7));  // louder than full is full
  EXPECT_FLOAT_EQ(out->volume, 1.0f);
  ASSERT_TRUE(setVolume(-1));
  EXPECT_FLOAT_EQ(out->volume, 0.0f);
}

#include "MprisTest.moc"
