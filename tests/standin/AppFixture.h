#pragma once
// The app's own view model and Net against an in-process stand-in over real
// loopback HTTP. Network replies run on the real event loop; the view model's
// sleeps run on a virtual clock that moves 50 ms per turn, so polls and
// retries come quickly and no test waits out a real timer.
#include <QUrlQuery>

#include "Fixture.h"
#include "async/Testing.h"
#include "core/AppVm.h"
#include "core/Net.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/TokenVault.h"
#include "support/Loop.h"

namespace standin::testing {

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Options o;
    o.lively = false;
    svc = std::make_unique<Service>(o);
    ASSERT_NE(svc->start(0), 0);
    net.configure({svc->baseUrl()}, nullptr);
    net.setToken(std::nullopt);
    vm = std::make_unique<core::AppVm>(prefs, net);
  }
  void TearDown() override {
    vm.reset();
    quiet();  // the requests the view model left end (cancelled)
  }

  // Network replies run on the real event loop; the view model's sleeps on
  // the virtual clock, which moves 50 ms per turn so polls come quickly.
  bool spin(const std::function<bool()>& done, int realMs = 8000) {
    return testsupport::waitFor(done, realMs, [this] { step(); }, 1);
  }
  // Until none of the app's requests has been in flight for a few turns in
  // a row: the answers arrived and what they started has ended too.
  bool quiet(int realMs = 8000) { return spin(testsupport::Quiet([this] { return net.inFlight(); }), realMs); }
  // Moves the virtual clock at least ms on (polls and retries due meanwhile
  // run), then until it is quiet.
  bool pass(qint64 ms) {
    const qint64 end = clock->nowMs() + ms;
    return spin([&] { return clock->nowMs() >= end; }) && quiet();
  }
  // One turn of the app's time; the screens' fixtures lay out their harness too.
  virtual void step() {
    clock->advance(50);
    async::drain();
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

  // Opens a direct chat with the polling loop running, and waits for it to load.
  std::shared_ptr<core::ConvState> openDm(const QString& peer) {
    vm->onVisible(true);
    const core::Conv c = core::Conv::dm(peer);
    vm->open(c);
    auto s = vm->st(c);
    EXPECT_TRUE(spin([&] { return s->loaded && !s->msgs.get().isEmpty(); }));
    return s;
  }

  async::ScopedVirtualClock clock;
  std::unique_ptr<Service> svc;
  // The test's own client of the stand-in; SetUp points it at a fresh world.
  core::Net net;
  platform::MemSettings settings;
  std::shared_ptr<platform::MemSecretStore> secrets = std::make_shared<platform::MemSecretStore>();
  platform::TokenVault vault{secrets};
  core::Prefs prefs{settings, vault};
  std::unique_ptr<core::AppVm> vm;
  const QString anna = QStringLiteral("aN8xK2pQr5Lm");
  const QString misha = QStringLiteral("mK4tR7vB2nHs");
};

}  // namespace standin::testing
