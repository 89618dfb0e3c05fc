#pragma once
// What the chats benchmarks draw with: the application object, the pinned
// fonts and the icon tables, and a signed-in view model over a scripted
// transport.
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <sys/resource.h>
#include <algorithm>
#include <functional>
#include <memory>

#include "async/Bus.h"
#include "async/Task.h"
#include "core/AppVm.h"
#include "core/FakeTransport.h"
#include "core/Net.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/TokenVault.h"
#include "shell/Assets.h"
#include "support/Frames.h"
#include "ui/Font.h"
#include "ui/Harness.h"
#include "ui/Window.h"

namespace chatsbench {

inline void ensureApp() {
  static int argc = 1;
  static char name[] = "bench_chats";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);  // lives as long as the program
  }
  static const bool ready = [] {
    ui::fonts::install();
    return true;
  }();
  (void)ready;
}

struct VmWorld {
  std::shared_ptr<core::FakeTransport> fake = std::make_shared<core::FakeTransport>();
  core::Net net;
  async::Bus bus;
  platform::MemSettings settings;
  std::shared_ptr<platform::MemSecretStore> secrets = std::make_shared<platform::MemSecretStore>();
  platform::TokenVault vault{secrets};
  core::Prefs prefs{settings, vault};
  std::unique_ptr<core::AppVm> vm;

  // Every request is answered by `answer` (an empty object when none).
  VmWorld(const QString& pub, const QString& name,
          std::function<core::HttpResponse(const core::HttpRequest&)> answer = nullptr) {
    if (!answer) answer = [](const core::HttpRequest&) { return core::HttpResponse{.status = 200, .body = "{}"}; };
    fake->onRequest(std::move(answer));
    net.configure({"http://127.0.0.1:9"}, fake);
    vm = std::make_unique<core::AppVm>(prefs, net);
    core::Me me;
    me.pub = pub;
    me.name = name;
    vm->authed = true;
    vm->me = me;
    vm->booting = false;
  }
  ~VmWorld() { vm.reset(); }
  ui::Env env() {
    ui::Env e;
    e.setObject<core::AppVm>(vm.get());
    e.setObject<async::Bus>(&bus);
    return e;
  }
};

// A screen mounted and drawn, with the work its first frame started done.
inline std::unique_ptr<ui::Tree> mounted(ui::View screen, ui::Env env, benchframes::Canvas& img) {
  auto t = std::make_unique<ui::Tree>(std::move(screen), std::move(env));
  t->setSize(benchframes::kWin);
  benchframes::frame(*t, img);
  async::drain();
  benchframes::frame(*t, img);
  return t;
}

// Whether the window shows a text reading `text` where it can be seen: a
// benchmark checks once that it draws what it names.
inline bool shows(const ui::Tree& t, const QString& text) {
  const auto found = ui::collect(t, [&](const ui::Node& n) { return n.name() == QLatin1String("Text") && n.elem->text() == text; });
  return std::any_of(found.begin(), found.end(), [](const ui::Found& f) { return f.visible; });
}

// A shown window left alone for `seconds` on the real clock (timers, the
// screen's own refreshes and polls run as in the app): the CPU it takes, how
// often the process wakes up, and the frames it paints after settling.
inline void idleWindow(benchmark::State& st, const std::function<ui::View()>& screen, ui::Env env, int seconds = 20) {
  auto wait = [](int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  };
  for (auto _ : st) {
    ui::Window w(screen(), env);
    w.show();
    wait(1500);
    const int paints0 = w.paints;
    rusage r0{}, r1{};
    getrusage(RUSAGE_SELF, &r0);
    const double c0 = benchframes::cpuMs();
    wait(seconds * 1000);
    const double cpu = benchframes::cpuMs() - c0;
    getrusage(RUSAGE_SELF, &r1);
    const double wakes = double((r1.ru_nvcsw - r0.ru_nvcsw) + (r1.ru_nivcsw - r0.ru_nivcsw));
    st.counters["cpu_percent"] = cpu / (seconds * 1000.0) * 100;
    st.counters["wakeups_per_s"] = wakes / seconds;
    st.counters["paints"] = w.paints - paints0;
  }
}

}  // namespace chatsbench
