// Signing in from the login screen against the in-process stand-in: the
// button opens the confirmation page, the stand-in confirms, start-up loads
// the account and the tab shell replaces the login screen.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUrlQuery>

#include "app/Registry.h"
#include "support/FakeWeb.h"
#include "support/Loop.h"
#include "shell/Root.h"
#include "shell/Screens.h"
#include "shell/ShellFixture.h"
#include "standin/Service.h"

using namespace shelltest;

namespace {

class LoginFlow : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    registry = app::makeRegistry(net);
    // The gift renderer's page on a fake: no web engine inside these tests.
    registry.services.webView = platform::FakeWebView::factory(std::make_shared<platform::FakeWebView::Log>());
    standin::Options o;
    o.lively = false;
    svc = std::make_unique<standin::Service>(o);
    ASSERT_NE(svc->start(0), 0);
    net.configure({svc->baseUrl()}, nullptr);
  }
  void TearDown() override {
    ShellTest::TearDown();
    svc.reset();
  }
  // Replies come on the real event loop; the view model's waits on the
  // harness's clock, moved 50 ms a turn.
  bool spin(const std::function<bool()>& done, int realMs = 8000) {
    return testsupport::waitFor(done, realMs, [this] { h->advance(50); }, 1);
  }
  std::unique_ptr<standin::Service> svc;
};

TEST_F(LoginFlow, TelegramButtonToTheTabShell) {
  mount(shell::RootView{});
  ASSERT_TRUE(h->tap("Войти через Telegram"));
  ASSERT_TRUE(spin([&] { return !opened.empty(); })) << vm->loginStatus().toStdString();
  EXPECT_FALSE(h->find("Войти через MAX").enabled) << "no second sign-in while one runs";
  EXPECT_FALSE(h->tap("Войти через MAX"));
  const QUrl link = opened.back();
  EXPECT_EQ(link.host(), "127.0.0.1");
  ASSERT_TRUE(svc->confirm(QUrlQuery(link).queryItemValue("nonce")));
  ASSERT_TRUE(spin([&] { return !named("MainShell").empty() && vm->me().has_value(); }))
      << vm->loginStatus().toStdString();
  EXPECT_FALSE(h->find("Войти через Telegram"));
  // The first sign-in on this installation shows the introduction.
  EXPECT_TRUE(vm->intro());
  ASSERT_TRUE(h->tap("Пропустить"));
  ASSERT_TRUE(spin([&] { return bool(h->find("Общий чат")); }));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/signed-in.png");
}

TEST_F(LoginFlow, UnconfirmedSignInLeavesTheButtonsUsableAfterwards) {
  mount(shell::RootView{});
  ASSERT_TRUE(h->tap("Войти через MAX"));
  ASSERT_TRUE(spin([&] { return !opened.empty(); }));
  EXPECT_TRUE(vm->loginBusy());
  // Nobody confirms: the sign-in gives up with a status and the buttons work again.
  ASSERT_TRUE(spin([&] { return !vm->loginBusy(); }, 20000));
  EXPECT_FALSE(vm->loginStatus().isEmpty());
  EXPECT_TRUE(shows(vm->loginStatus()) || h->find(vm->loginStatus()));
  EXPECT_TRUE(h->find("Войти через Telegram").enabled);
  EXPECT_FALSE(vm->authed());
}

}  // namespace
