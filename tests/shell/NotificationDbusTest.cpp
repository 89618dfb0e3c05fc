// The D-Bus notification sink against a notification service of our own on a
// private bus (a dbus-daemon started for the test).
#include "platform/NotificationDbus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>
#include <functional>

#include "support/Loop.h"

using platform::DbusNotificationSink;
using platform::LocalNotification;

namespace {

// One Notify call as it came over the bus, with the id it was given. A test compares the replaces
// of a later call with the id of an earlier one to tell a replacement from a new notification.
struct Call {
  QString app;
  uint replaces;
  QString icon, summary, body;
  QStringList actions;
  QVariantMap hints;
  int timeout;
  uint id;  // what the service answered
};

}  // namespace

// Answers like a desktop's notification service and records every call.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  // Change this before serve(), so that no question is answered with the old list.
  QStringList caps{"body", "actions", "body-markup"};
  std::vector<Call> calls;
  // Raised before use, so the first new notification is 101. An id must not be 0, which in
  // replaces means "nothing to replace".
  uint next = 100;

 public Q_SLOTS:
  QStringList GetCapabilities() { return caps; }
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int timeout) {
    // A replacement keeps its id and leaves the counter alone; only a new notification takes a
    // number. Whether the replaced id was ever given out is not checked here, so the tests look at
    // replaces themselves.
    const uint id = replaces != 0 ? replaces : ++next;
    calls.push_back({app, replaces, icon, summary, body, actions, hints, timeout, id});
    return id;
  }
  // Sends no NotificationClosed in answer; a test that needs that signal sends it with
  // emitSignal().
  void CloseNotification(uint) {}
};

namespace {

using testsupport::waitFor;

// The service and the sink have a connection each, so what passes between them goes through the
// daemon. The fake answers on the test's own thread, so expectations wait for its calls instead of
// reading them straight after a post.
class DbusSink : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    // The daemon writes its address to standard output, where it is read below. Without forking it
    // stays the process that QProcess started, so TearDown can end it.
    proc.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (!proc.waitForStarted(5000) || !waitFor([&] { return proc.canReadLine(); }))
      GTEST_SKIP() << "dbus-daemon did not start: " << proc.readAllStandardError().toStdString();
    address = QString::fromUtf8(proc.readLine()).trimmed();
    // Qt keeps connections by name for the whole process, and a name still in use gives back the
    // old connection. The count makes srv1 and cli1 for the first test, srv2 and cli2 for the
    // next.
    ++round;
    server = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QString("srv%1").arg(round)));
    client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QString("cli%1").arg(round)));
    ASSERT_TRUE(server->isConnected() && client->isConnected());
  }
  void TearDown() override {
    // The sink goes first, while the connection it was given is still open.
    sink.reset();
    // Null when SetUp skipped the test before connecting, as TearDown runs even then. The client
    // is made right after the server, so one check covers both.
    if (server) {
      QDBusConnection::disconnectFromBus(server->name());
      QDBusConnection::disconnectFromBus(client->name());
    }
    if (proc.state() != QProcess::NotRunning) {
      proc.terminate();
      proc.waitForFinished(3000);
    }
  }

  void serve() {
    // The object comes before the name: whoever sees the name taken finds something answering
    // behind it.
    ASSERT_TRUE(server->registerObject("/org/freedesktop/Notifications", &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server->registerService("org.freedesktop.Notifications"));
  }
  void start() {
    sink = std::make_unique<DbusNotificationSink>(*client);
    // Set before the wait, so no click can come ahead of the handler.
    sink->onTap([this](const QString& url) { taps << url; });
    // Becomes ready without a service too, which the last test relies on. A failed assertion here
    // only leaves start(), not the test that called it.
    ASSERT_TRUE(waitFor([&] { return sink->ready(); }));
  }
  void emitSignal(const char* name, QList<QVariant> args) {
    // Built by hand, since the fake declares no signals. The arguments go out with the types they
    // hold, so ids must be passed as uint.
    auto msg = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications", name);
    msg.setArguments(args);
    server->send(msg);
  }
  // Lets everything either side has sent so far arrive and be handled
  // (for what must NOT happen): a call through the bus is answered after
  // every message sent before it, and a second one covers what the first
  // arrivals made the sink send in turn.
  void settle() {
    for (int i = 0; i < 2; ++i) {
      // With nobody owning the name the call ends in an error, which counts as finished as well,
      // so this also works before serve().
      QDBusPendingCall c = client->asyncCall(QDBusMessage::createMethodCall(
          "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.DBus.Peer", "Ping"));
      ASSERT_TRUE(waitFor([&] { return c.isFinished(); }));
      QCoreApplication::processEvents();
    }
  }
  // Fills in what most tests do not vary; a note made without a url has an empty one.
  static LocalNotification note(QString id, QString body, QString url = {}) {
    return {std::move(id), QString(), QStringLiteral("Аня"), std::move(body), std::move(url), true};
  }

  QProcess proc;
  QString address;
  static inline int round = 0;
  std::unique_ptr<QDBusConnection> server, client;
  FakeNotifications fake;
  std::unique_ptr<DbusNotificationSink> sink;
  QStringList taps;
};

}  // namespace

TEST_F(DbusSink, PostsWithTheProtocolsArgumentsAndEscapesMarkup) {
  serve();
  start();
  EXPECT_TRUE(sink->capabilities().contains("body-markup"));
  sink->post({"n-#dm=k1", "#dm=k1", "<i>Аня</i>", "a <b>x</b> & <a href=\"file:///\">y</a>", "#dm=k1", true});
  ASSERT_TRUE(waitFor([&] { return fake.calls.size() == 1; }));
  const Call& c = fake.calls[0];
  EXPECT_EQ(c.app, "Kelvo");
  EXPECT_EQ(c.replaces, 0u);
  EXPECT_EQ(c.summary, "<i>Аня</i>");  // the summary is never read as markup
  // Only the ampersand and the angle brackets become entities; the quotes stay.
  EXPECT_EQ(c.body, "a &lt;b&gt;x&lt;/b&gt; &amp; &lt;a href=\"file:///\"&gt;y&lt;/a&gt;");
  // Actions go in pairs, a key and then its label. The key "default" is what ActionInvoked brings
  // back for a click.
  EXPECT_EQ(c.actions, (QStringList{"default", "Открыть"}));
  EXPECT_EQ(c.hints.value("sound-name").toString(), "message-new-instant");
  EXPECT_EQ(c.timeout, -1);
}

TEST_F(DbusSink, BodiesGoAsTheyAreWhereMarkupIsNotRead) {
  fake.caps = {"body", "actions"};
  serve();
  start();
  sink->post(note("n-1", "a <b>x</b> & y"));
  ASSERT_TRUE(waitFor([&] { return fake.calls.size() == 1; }));
  EXPECT_EQ(fake.calls[0].body, "a <b>x</b> & y");
}

TEST_F(DbusSink, ASecondPostOfAnIdReplacesTheFirst) {
  serve();
  start();
  sink->post(note("n-#dm=k1", "раз"));
  // Waits until the service has the first post before sending the second; the test below covers
  // posts that do not wait.
  ASSERT_TRUE(waitFor([&] { return fake.calls.size() == 1; }));
  sink->post(note("n-#dm=k1", "два"));
  sink->post(note("n-42", "подарок"));
  ASSERT_TRUE(waitFor([&] { return fake.calls.size() == 3; }));
  const uint first = fake.calls[0].id;
  // Found by body, so the order in which the two later calls arrive does not matter.
  std::map<QString, uint> replaces;
  for (const auto& c : fake.calls) replaces[c.body] = c.replaces;
  EXPECT_EQ(replaces["два"], first);
  EXPECT_EQ(replaces["подарок"], 0u);
}

TEST_F(DbusSink, PostsOfOneIdInQuickSuccessionStillReplace) {
  serve();
  start();
  // The second and third come before the service has numbered the first:
  // they wait for it, and only the newest is sent.
  sink->post(note("n-grp", "1"));
  sink->post(note("n-grp", "2"));
  sink->post(note("n-grp", "3"));
  ASSERT_TRUE(waitFor([&] { return fake.calls.size() == 2; }));
  // A call for "2" could still be on its way when the count reaches two; settling first makes the
  // count final.
  settle();
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0].body, "1");
  EXPECT_EQ(fake.calls[1].body, "3");
  EXPECT_EQ(fake.calls[1].replaces, fake.calls[0].id);
}

TEST_F(DbusSink, AClickOnTheNotificationReportsItsUrl) {
  serve();
  start();
  sink->post(note("n-#dm=k1", "раз", "#dm=k1"));
  sink->post(note("n-7", "подарок", ""));
  ASSERT_TRUE(waitFor([&] { return fake.calls.size() == 2; }));
  uint dm = 0, gift = 0;
  // The ids are matched by body, not by order of arrival.
  for (const auto& c : fake.calls) (c.body == "раз" ? dm : gift) = c.id;

  emitSignal("ActionInvoked", {QVariant::fromValue(dm), QString("default")});
  emitSignal("ActionInvoked", {QVariant::fromValue(gift), QString("default")});
  emitSignal("ActionInvoked", {QVariant::fromValue(dm), QString("other")});     // not a click
  emitSignal("ActionInvoked", {QVariant::fromValue(999u), QString("default")});  // not ours
  ASSERT_TRUE(waitFor([&] { return taps.size() == 2; }));
  settle();
  // The empty url is reported like any other, and the two signals that must be ignored add
  // nothing.
  EXPECT_EQ(taps, (QStringList{"#dm=k1", ""}));
}

TEST_F(DbusSink, AClosedNotificationIsNotReplacedButShownAnew) {
  serve();
  start();
  sink->post(note("n-#dm=k1", "раз", "#dm=k1"));
  ASSERT_TRUE(waitFor([&] { return fake.calls.size() == 1; }));
  const uint id = fake.calls[0].id;
  emitSignal("NotificationClosed", {QVariant::fromValue(id), QVariant::fromValue(2u)});
  // A click that comes after the closing finds its id forgotten and reports nothing.
  emitSignal("ActionInvoked", {QVariant::fromValue(id), QString("default")});
  settle();
  EXPECT_TRUE(taps.isEmpty());
  sink->post(note("n-#dm=k1", "два", "#dm=k1"));
  ASSERT_TRUE(waitFor([&] { return fake.calls.size() == 2; }));
  EXPECT_EQ(fake.calls[1].replaces, 0u);
}

TEST_F(DbusSink, WithoutANotificationServicePostsAreDropped) {
  start();  // nothing answers GetCapabilities
  EXPECT_TRUE(sink->capabilities().isEmpty());
  sink->post(note("n-1", "раз"));
  // Lets the first post fail while there is still no service, so it cannot reach the one
  // registered next.
  settle();
  // A service that comes later gets the next post.
  serve();
  // The markup shows that the capabilities are asked for again: going by the empty list from
  // before, the body would arrive unescaped.
  sink->post(note("n-2", "три <b>"));
  ASSERT_TRUE(waitFor([&] { return fake.calls.size() == 1; }));
  EXPECT_EQ(fake.calls[0].body, "три &lt;b&gt;");  // it was asked whether it reads markup
}

#include "NotificationDbusTest.moc"
