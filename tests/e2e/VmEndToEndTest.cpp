// The view model against the stand-in service over real loopback HTTP: the
// whole road from sign-in to a message another person wrote. Real clock, so
// every wait is bounded and short.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include "async/Executor.h"
#include "core/AppVm.h"
#include "core/Net.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/TokenVault.h"
#include "standin/Service.h"
#include "support/Loop.h"

using core::Conv;

namespace {

using testsupport::waitFor;

template <class T>
bool finish(async::Task<T>& t, int ms = 8000) {
  return waitFor([&] { return t.done(); }, ms);
}

// Counts the tries that reach the wire, by host.
class CountingTransport final : public core::Transport {
 public:
  async::Task<core::HttpResponse> send(core::HttpRequest req) override {
    tries << QString("%1:%2").arg(req.url.host()).arg(req.url.port());
    if (inject)
      if (auto r = inject(req)) co_return *r;
    auto t = inner.send(std::move(req));
    co_return co_await t;
  }
  core::QtTransport inner;
  QStringList tries;
  // Answers a request itself instead of the service when it returns one.
  std::function<std::optional<core::HttpResponse>(const core::HttpRequest&)> inject;
};

// A port that nobody listens on.
quint16 deadPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();  // closed again when s goes
}

class VmEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::Options o;
    o.autoConfirm = true;
    o.lively = false;
    o.ambientMs = 0;
    svc = std::make_unique<standin::Service>(o);
    port = svc->start(0);
    ASSERT_NE(port, 0);
    base = QString("http://127.0.0.1:%1").arg(port);
    wire = std::make_shared<CountingTransport>();
  }
  void TearDown() override {
    vm.reset();
    waitFor(testsupport::Quiet([this] { return net.inFlight(); }));  // the requests it left end (cancelled)
  }

  void useHosts(QStringList hosts) { net.configure(std::move(hosts), wire); }

  // Signs in through the stand-in's confirmation and waits for the boot.
  void signIn() {
    vm = std::make_unique<core::AppVm>(prefs, net);
    vm->init();
    ASSERT_FALSE(vm->authed());
    QUrl opened;
    vm->startLogin("tg", [&](const QUrl& u) { opened = u; });
    ASSERT_TRUE(waitFor([&] { return vm->authed() && !vm->booting(); }))
        << vm->loginStatus().toStdString() << " authed " << vm->authed() << " booting " << vm->booting()
        << " tries " << wire->tries.join(' ').toStdString();
    EXPECT_TRUE(opened.isValid());
    EXPECT_FALSE(vm->offline());
  }

  std::unique_ptr<standin::Service> svc;
  quint16 port = 0;
  QString base;
  std::shared_ptr<CountingTransport> wire;
  core::Net net;
  platform::MemSettings settings;
  platform::TokenVault vault{std::make_shared<platform::MemSecretStore>()};
  core::Prefs prefs{settings, vault};
  std::unique_ptr<core::AppVm> vm;
};

// The boot asks for the chat list, the general chat and the people together.
// A message written into the general chat while the boot's own read of it is
// still on its way, with other people writing around it, is shown exactly
// once, and nothing the others wrote is skipped.
TEST_F(VmEndToEnd, AMessageSentDuringTheBootArrivesExactlyOnce) {
  useHosts({base, base, base, base});
  auto& st = svc->state();
  const QString other = st.order.value(0) == st.mePub ? st.order.value(1) : st.order.value(0);
  ASSERT_FALSE(other.isEmpty());
  for (const int delay : {0, 150, 400}) {
    SCOPED_TRACE(delay);
    vm.reset();
    net.setToken(std::nullopt);
    prefs.removeToken();
    if (delay) svc->addFault({.path = "^/api/mod/chat$", .method = "GET", .delayMs = delay, .times = 1});
    vm = std::make_unique<core::AppVm>(prefs, net);
    vm->init();
    vm->startLogin("tg", [](const QUrl&) {});
    ASSERT_TRUE(waitFor([&] { return vm->authed(); }));
    const QString before = QString("до %1").arg(delay), mine = QString("моё %1").arg(delay),
                  after = QString("после %1").arg(delay);
    st.post(st.general, other, "text", before);
    vm->open(Conv::general());
    vm->send(mine, 0, nullptr, [](const QString&) { ADD_FAILURE() << "send failed"; });
    st.post(st.general, other, "text", after);
    ASSERT_TRUE(waitFor([&] { return !vm->booting() && vm->general->pend().isEmpty(); }));
    // Two rounds of the loop later everyone's lines are there, once each.
    const auto count = [&](const QString& text) {
      return std::count_if(vm->general->msgs().begin(), vm->general->msgs().end(),
                           [&](const core::Msg& m) { return m.text == text; });
    };
    ASSERT_TRUE(waitFor([&] { return count(before) == 1 && count(after) == 1; }, 8000))
        << count(before) << " " << count(mine) << " " << count(after);
    EXPECT_EQ(count(mine), 1);
    qint64 last = 0;
    for (const core::Msg& m : vm->general->msgs()) {
      EXPECT_GT(m.id, last);  // in order, no copies
      last = m.id;
    }
  }
}

TEST_F(VmEndToEnd, SignInBootOpenSendAndSeeAnAnswer) {
  useHosts({base, base, base, base});
  signIn();
  ASSERT_TRUE(vm->me());
  EXPECT_EQ(vm->me()->pub, svc->state().mePub);
  EXPECT_EQ(prefs.token(), net.token().value_or(""));
  ASSERT_FALSE(vm->threads().isEmpty());
  EXPECT_FALSE(vm->people().isEmpty());
  EXPECT_TRUE(vm->general->loaded);

  const QString peer = vm->threads().first().peer.pub;
  ASSERT_FALSE(peer.isEmpty());
  const Conv c = Conv::dm(peer);
  vm->open(c);
  auto s = vm->st(c);
  ASSERT_TRUE(waitFor([&] { return s->loaded; }));
  const qsizetype before = s->msgs().size();

  vm->send("Привет из теста", 0, nullptr, [](const QString&) { ADD_FAILURE() << "send failed"; });
  ASSERT_EQ(s->pend().size(), 1);  // shown at once
  EXPECT_LT(s->pend()[0].id, 0);
  ASSERT_TRUE(waitFor([&] { return s->pend().isEmpty(); }));
  ASSERT_EQ(s->msgs().size(), before + 1);
  EXPECT_EQ(s->msgs().last().text, "Привет из теста");
  EXPECT_TRUE(s->msgs().last().mine);
  EXPECT_GT(s->msgs().last().id, 0);

  // The other person writes; the next poll shows it.
  auto& st = svc->state();
  standin::Conv* sc = st.dm(st.mePub, peer, false);
  ASSERT_NE(sc, nullptr);
  st.post(*sc, peer, "text", "Ответ собеседника");
  auto poll = vm->pollConv(c);
  ASSERT_TRUE(finish(poll));
  EXPECT_NO_THROW(poll.result());
  EXPECT_EQ(s->msgs().last().text, "Ответ собеседника");
  EXPECT_FALSE(s->msgs().last().mine);
  EXPECT_TRUE(s->pend().isEmpty());
}

TEST_F(VmEndToEnd, ComingBackToTheForegroundPicksUpANewMessage) {
  useHosts({base, base, base, base});
  signIn();
  const QString peer = vm->threads().first().peer.pub;
  const Conv c = Conv::dm(peer);
  vm->open(c);
  auto s = vm->st(c);
  ASSERT_TRUE(waitFor([&] { return s->loaded; }));
  vm->onVisible(true);
  auto& st = svc->state();
  st.post(*st.dm(st.mePub, peer, false), peer, "text", "Пока ты смотрел");
  ASSERT_TRUE(waitFor([&] { return !s->msgs().isEmpty() && s->msgs().last().text == "Пока ты смотрел"; }, 6000));
}

TEST_F(VmEndToEnd, ASessionTheServerForgotEndsTheClientsSession) {
  useHosts({base, base, base, base});
  signIn();
  svc->state().sessions.clear();
  auto t = vm->call("/api/mod/dm");
  ASSERT_TRUE(finish(t));
  EXPECT_FALSE(t.result());
  EXPECT_FALSE(vm->authed());
  EXPECT_TRUE(prefs.token().isEmpty());
  EXPECT_FALSE(vm->toast());
}

TEST_F(VmEndToEnd, AHostThatIsDownCostsOneFailedTry) {
  const QString dead = QString("http://127.0.0.1:%1").arg(deadPort());
  useHosts({dead, base, base, base});
  signIn();
  const QString deadHost = QString("127.0.0.1:%1").arg(QUrl(dead).port());
  EXPECT_EQ(wire->tries.count(deadHost), 1);
  EXPECT_EQ(net.hostIdx(), 1);
  wire->tries.clear();
  auto t = vm->loadThreads();
  ASSERT_TRUE(finish(t));
  EXPECT_EQ(wire->tries.count(deadHost), 0);
}

TEST_F(VmEndToEnd, ALogoutEndsTheServersSessionToo) {
  useHosts({base, base, base, base});
  signIn();
  const QString token = prefs.token();
  ASSERT_TRUE(svc->state().sessions.contains(token));
  vm->logout();
  EXPECT_FALSE(vm->authed());
  ASSERT_TRUE(waitFor([&] { return !svc->state().sessions.contains(token); }, 4000));
}

TEST_F(VmEndToEnd, AnUploadAnswered429IsRetriedOnce) {
  useHosts({base, base, base, base});
  signIn();
  int refused = 0;
  wire->inject = [&](const core::HttpRequest& r) -> std::optional<core::HttpResponse> {
    if (r.url.path() == "/api/mod/voice" && refused++ == 0)
      return core::HttpResponse::answer(429, R"({"error":"Слишком часто"})");
    return std::nullopt;
  };
  const QString peer = vm->threads().first().peer.pub;
  const Conv c = Conv::dm(peer);
  vm->cur.set(c);
  auto s = vm->st(c);
  vm->sendVoice(QByteArray(2048, '\x01'), 3, "0,4,9,4,0");
  EXPECT_EQ(vm->uploading(), 1);
  ASSERT_TRUE(waitFor([&] { return vm->uploading() == 0; }, 6000));
  EXPECT_EQ(refused, 2);  // the refused try and the one retry that went through
  ASSERT_FALSE(s->msgs().isEmpty());
  EXPECT_EQ(s->msgs().last().kind, "voice");
  EXPECT_TRUE(s->msgs().last().mine);
  EXPECT_FALSE(vm->toast());
}

TEST_F(VmEndToEnd, A401InTheLoopEndsTheSessionAndTheLoop) {
  useHosts({base, base, base, base});
  signIn();
  const Conv c = Conv::dm(vm->threads().first().peer.pub);
  vm->open(c);
  // Only the loop runs once the opening and the foreground refresh are over,
  // so what ends the session below is a round of the loop.
  ASSERT_TRUE(waitFor([&] { return vm->tasksRunning() == 1; }));
  vm->onVisible(true);
  ASSERT_TRUE(waitFor([&] { return vm->tasksRunning() == 1; }));
  ASSERT_TRUE(vm->loopRunning());
  const qint64 tick = vm->tick;
  svc->state().sessions.clear();
  ASSERT_TRUE(waitFor([&] { return !vm->authed(); }, 4000));
  EXPECT_EQ(vm->tick, tick + 1);
  EXPECT_FALSE(vm->loopRunning());
  EXPECT_FALSE(vm->cur());
  EXPECT_TRUE(vm->convs.empty());
  EXPECT_TRUE(prefs.token().isEmpty());
}

}  // namespace
