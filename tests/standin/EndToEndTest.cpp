// The app's own view model against the stand-in over real loopback HTTP:
// sign-in through the confirmation page, boot, open a chat, send, poll.
#include <QUrlQuery>

#include "Fixture.h"
#include "async/Testing.h"
#include "core/AppVm.h"
#include "core/Net.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/TokenVault.h"

namespace standin::testing {
namespace {

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    Options o;
    o.lively = false;
    svc = std::make_unique<Service>(o);
    ASSERT_NE(svc->start(0), 0);
    core::Net::configure({svc->baseUrl()}, nullptr);
    core::Net::setToken(std::nullopt);
    vm = std::make_unique<core::AppVm>(prefs);
  }
  void TearDown() override {
    vm.reset();
    spin([] { return false; }, 50);
    core::Net::configure({}, nullptr);
    core::Net::setToken(std::nullopt);
  }

  // Network replies run on the real event loop; the view model's sleeps on
  // the virtual clock, which moves 50 ms per turn so polls come quickly.
  bool spin(const std::function<bool()>& done, int realMs = 8000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > realMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      async::drain();
      clock->advance(50);
      async::drain();
      QThread::msleep(1);
    }
    return true;
  }

  void signInAndBoot() {
    QUrl link;
    vm->startLogin(QStringLiteral("tg"), [&](const QUrl& u) { link = u; });
    ASSERT_TRUE(spin([&] { return !link.isEmpty(); }));
    EXPECT_EQ(link.host(), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(svc->confirm(QUrlQuery(link).queryItemValue(QStringLiteral("nonce"))));
    ASSERT_TRUE(spin([&] { return vm->authed.get() && vm->me.get() && !vm->booting.get(); }))
        << vm->loginStatus.get().toStdString();
  }

  async::ScopedVirtualClock clock;
  std::unique_ptr<Service> svc;
  platform::MemSettings settings;
  std::shared_ptr<platform::MemSecretStore> secrets = std::make_shared<platform::MemSecretStore>();
  platform::TokenVault vault{secrets};
  core::Prefs prefs{settings, vault};
  std::unique_ptr<core::AppVm> vm;
  const QString anna = QStringLiteral("aN8xK2pQr5Lm");
};

TEST_F(EndToEnd, SignInBootsWithTheSeededWorld) {
  signInAndBoot();
  EXPECT_EQ(vm->me.get()->handle, QStringLiteral("dima_volkov"));
  EXPECT_EQ(vm->me.get()->cur, QStringLiteral("ЦЮ"));
  EXPECT_FALSE(vm->offline.get());
  EXPECT_GE(vm->threads.get().size(), 8);
  EXPECT_EQ(vm->groups.get().size(), 3);
  EXPECT_GE(vm->people.get().size(), 13);
  EXPECT_FALSE(vm->general->msgs.get().isEmpty());
  ASSERT_TRUE(vm->general->pin.get());
  EXPECT_FALSE(vm->general->pin.get()->text.isEmpty());
  EXPECT_FALSE(prefs.token().isEmpty());
}

TEST_F(EndToEnd, SendAndReceiveInADirectChat) {
  signInAndBoot();
  vm->onVisible(true);
  const core::Conv c = core::Conv::dm(anna);
  vm->open(c);
  auto s = vm->st(c);
  ASSERT_TRUE(spin([&] { return s->loaded && !s->msgs.get().isEmpty(); }));
  ASSERT_TRUE(s->peer.get());
  EXPECT_EQ(s->peer.get()->name, QStringLiteral("Анна Кузнецова"));
  const qint64 before = s->seq;

  bool done = false;
  QString failed;
  vm->send(QStringLiteral("  Привет из теста  "), 0, [&] { done = true; }, [&](const QString& t) { failed = t; });
  EXPECT_TRUE(done);
  ASSERT_TRUE(spin([&] { return s->pend.get().isEmpty() && s->lastId() > 0 && s->msgs.get().last().mine; }));
  EXPECT_TRUE(failed.isEmpty());
  EXPECT_GT(s->seq, before);
  auto countMine = [&] {
    int n = 0;
    for (const auto& m : s->msgs.get()) n += m.text == u"Привет из теста";
    return n;
  };
  EXPECT_EQ(countMine(), 1);

  // Anna writes back; the polling loop brings it in, once, and our copy stays single.
  Conv* dm = svc->state().dm(svc->state().mePub, anna, false);
  ASSERT_NE(dm, nullptr);
  const qint64 hers = svc->state().post(*dm, anna, QStringLiteral("text"), QStringLiteral("И тебе привет!")).id;
  ASSERT_TRUE(spin([&] { return s->lastId() == hers; }));
  spin([] { return false; }, 300);  // a few more rounds change nothing
  EXPECT_EQ(countMine(), 1);
  int theirs = 0;
  for (const auto& m : s->msgs.get()) theirs += m.id == hers;
  EXPECT_EQ(theirs, 1);
  EXPECT_EQ(s->seq, dm->seq);
}

}  // namespace
}  // namespace standin::testing
