#pragma once
// Screens over the in-process stand-in service: a phone-sized harness at 2x
// on the real clock the service runs on, with the view model in its
// environment, and a wait that lays the screen out while replies arrive.
#include <QDateTime>

#include "shell/Assets.h"
#include "standin/AppFixture.h"
#include "ui/Harness.h"

namespace standin::testing {

class ScreenTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    shell::Assets::load();
    // The service stamps its messages with the real time.
    clock->setWallMs(QDateTime::currentMSecsSinceEpoch());
  }
  void TearDown() override {
    h.reset();
    AppTest::TearDown();
  }
  // A fresh harness around a screen.
  void show(ui::View v) {
    h.reset();
    ui::Harness::Options o;
    o.size = {390, 844};
    o.scale = 2;
    o.safeArea = {47, 0, 34, 0};
    o.virtualClock = false;
    o.env.setObject<core::AppVm>(vm.get());
    h = std::make_unique<ui::Harness>(std::move(v), o);
  }
  bool until(const std::function<bool()>& done, int ms = 8000) {
    return spin(
        [&] {
          h->settle();
          return done();
        },
        ms);
  }
  std::unique_ptr<ui::Harness> h;
};

}  // namespace standin::testing
