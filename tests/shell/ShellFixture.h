#pragma once
// A view model over a scripted transport (every request answered with an
// empty object unless a test says otherwise) and a harness around a view.
#include <gtest/gtest.h>

#include "async/Bus.h"
#include "core/AppVm.h"
#include "core/FakeTransport.h"
#include "shell/Assets.h"
#include "shell/Registry.h"
#include "support/Account.h"
#include "support/Screen.h"
#include "ui/Harness.h"

namespace shelltest {

class ShellTest : public ::testing::Test, protected testsupport::Account, protected testsupport::Screen {
 protected:
  void SetUp() override {
    fake->onRequest([](const core::HttpRequest&) { return core::HttpResponse{.status = 200, .body = "{}"}; });
    net.configure({"http://127.0.0.1:9"}, fake);
  }
  void TearDown() override {
    h.reset();
    vm.reset();
  }

  ui::Harness& mount(ui::View v) {
    ui::Harness::Options o = testsupport::phone();
    o.env.setObject<core::AppVm>(vm.get());
    o.env.setObject<async::Bus>(&bus);
    registry.putInto(o.env);
    if (putMore) putMore(o.env);
    o.env.openURL = [this](const QUrl& u) { opened.push_back(u); };
    return mountWith(std::move(v), std::move(o));
  }

  // A signed-in account as start-up leaves it.
  void signedIn(bool vorra = false) {
    core::Me me;
    me.pub = "me1";
    me.name = "Тест";
    me.vorra = vorra;
    vm->authed = true;
    vm->me = me;
    vm->booting = false;
  }

  std::shared_ptr<core::FakeTransport> fake = std::make_shared<core::FakeTransport>();
  // The test's own hub of internal notifications, in every mount's environment.
  async::Bus bus;
  // This test's screens and services: empty until the test or its fixture
  // installs what it needs.
  shell::Registry registry;
  // What a fixture of a part above the shell adds to every mount's
  // environment (that part's app-wide objects, made by the fixture).
  std::function<void(ui::Env&)> putMore;
  std::vector<QUrl> opened;
};

}  // namespace shelltest
