#pragma once
// Screens over the in-process stand-in service: a phone-sized harness at 2x
// on the real clock the service runs on, with the view model in its
// environment, and a wait that lays the screen out while replies arrive.
// Each test has its own registry of screens and devices (a fake file picker
// put there goes with the test).
#include <QDateTime>
#include <QDir>

#include "platform/Picker.h"
#include "shell/Assets.h"
#include "shell/Registry.h"
#include "standin/AppFixture.h"
#include "ui/Harness.h"
#include "support/FakeMedia.h"
#include "support/Screen.h"

namespace standin::testing {

class ScreenTest : public AppTest, protected testsupport::Screen {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The service stamps its messages with the real time.
    clock->setWallMs(QDateTime::currentMSecsSinceEpoch());
#ifdef KELVO_TEST_OUT
    QDir().mkpath(QStringLiteral(KELVO_TEST_OUT));
#endif
  }
  void TearDown() override {
    h.reset();
    AppTest::TearDown();
  }
  // A fresh harness around a screen.
  void show(ui::View v) {
    ui::Harness::Options o = testsupport::phone();
    o.virtualClock = false;
    o.env.setObject<core::AppVm>(vm.get());
    registry.putInto(o.env);
    mountWith(std::move(v), std::move(o));
  }
  bool until(const std::function<bool()>& done, int ms = 8000) {
    return spin(
        [&] {
          h->settle();
          return done();
        },
        ms);
  }
  // Laid out turn by turn while the answers and pictures arrive.
  void step() override {
    AppTest::step();
    if (h) h->settle();
  }
  // What is on screen once every answer and picture has arrived.
  void pictures() {
    quiet();
    h->settle();
  }
  // This test's screens and services: empty until the test installs some.
  shell::Registry registry;
};

}  // namespace standin::testing
