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
#include "shell/SvgView.h"
#include "async/Signal.h"
#include "async/Task.h"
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
  // The service's answer to a GET of the app's own session, read as the app
  // reads it; empty when none came. Nothing is said to the user.
  core::Rec answer(const QString& path) {
    core::Rec out;
    auto t = async::spawn([&]() -> async::Task<void> {
      auto call = vm->call(path, std::nullopt, [](const QString&) {});
      const std::optional<core::Rec> r = co_await call;
      if (r) out = *r;
    });
    EXPECT_TRUE(spin([&] { return t.done(); }, 20000)) << path.toStdString();  // no screen needed
    return out;
  }
  // A channel's document as its screen holds it.
  core::Rec channelDoc(const QString& id) {
    return answer(QStringLiteral("/api/mod/ch/") + id).obj(u"ch").value_or(core::Rec());
  }
  // Taps a button once it shows and can be pressed.
  void press(const QString& label) {
    ASSERT_TRUE(until([&] { return shows(label) && enabled(label); })) << label.toStdString();
    h->tap(label);
  }
  // Taps the control with id `id` once it shows.
  void tapId(const QString& id) {
    ASSERT_TRUE(until([&] { return h->findId(ui::Key(id)).visible; })) << id.toStdString();
    h->tap(h->findId(ui::Key(id)));
  }
  // The colour of the first icon `name` inside `within` (anywhere when it
  // is empty); invalid when there is none.
  QColor icoColor(const QString& name, QRectF within = {}) {
    for (const auto& f : h->findAll([&](const ui::Node& n) {
           auto* ico = dynamic_cast<const ui::Composite<shell::Ico>*>(n.elem.get());
           return ico && ico->value().name == name;
         }))
      if (within.isNull() || within.contains(f.frame.center()))
        return static_cast<const ui::Composite<shell::Ico>*>(f.node->elem.get())->value().color;
    return {};
  }
  // The control with id `key` nearest below a text (a post card's button
  // below a text of that post).
  ui::Found below(const QString& text, const QString& key) {
    const ui::Found t = h->find(text);
    ui::Found best;
    if (!t) return best;
    for (const auto& f : h->findAll([&key](const ui::Node& n) { return n.id == ui::Key(key); }))
      if (f.frame.top() > t.frame.top() && (!best || f.frame.top() < best.frame.top())) best = f;
    return best;
  }
  // Keeps every text shown to the user (a toast) from now on in `toasts`.
  void hearToasts() {
    toastsSub = vm->toast.onChange.connect([this] {
      if (vm->toast() && !vm->toast()->isEmpty()) toasts << *vm->toast();
    });
  }
  QStringList toasts;
  async::Subscription toastsSub;
  // This test's screens and services: empty until the test installs some.
  shell::Registry registry;
};

}  // namespace standin::testing
