#pragma once
// The stand-in's demo world answered in-process, signed in as its demo
// account, with the answers of the paths `grow` matches grown to 20 000
// items per list (standin::grownAnswer): a screen of this world opened with
// lists a server gone wrong would send. For programs that link the stand-in.
#include <QRegularExpression>
#include <map>

#include "chats/BenchWorld.h"
#include "standin/Faults.h"
#include "standin/Service.h"
#include "support/Big.h"
#include "tests/support/StandinRoute.h"

namespace benchbig {

struct GrownWorld : chatsbench::VmWorld {
  standin::Service svc{standin::Options{.lively = false}};
  QRegularExpression grow;
  qint64 grownBytes = 0;  // of the last answer grown

  explicit GrownWorld(const QString& pattern)
      : VmWorld("me", "Дмитрий Волков", [this](const core::HttpRequest& q) { return answer(q); }), grow(pattern) {
    net.setToken(testsupport::standinSignIn(svc));
    core::Me me = *vm->me();
    me.pub = svc.state().mePub;
    vm->me = me;
    vm->visible = true;
  }
  // A grown answer is made once and kept: the service's work is not the
  // app's, and would be most of an open's time.
  core::HttpResponse answer(const core::HttpRequest& q) {
    if (!grow.match(q.url.path()).hasMatch()) return testsupport::standinRoute(svc, q);
    const QString key = QString::fromLatin1(q.method) + u' ' + q.url.toString();
    auto it = grown.find(key);
    if (it == grown.end()) {
      core::HttpResponse a = testsupport::standinRoute(svc, q);
      a.body = standin::grownAnswer(a.body, kItems);
      it = grown.emplace(key, a).first;
    }
    grownBytes = it->second.body.size();
    return it->second;
  }
  std::map<QString, core::HttpResponse> grown;
};

// Opens of the screen `screen(world)` makes over a world whose answers on
// `pattern` grow (timeOpens), and scrolling it one screen per frame.
template <class Screen>
void grownOpens(benchmark::State& st, const QString& pattern, Screen screen) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  GrownWorld w(pattern);
  auto img = canvas();
  timeOpens(st, img, [&] { return std::make_unique<ui::Tree>(screen(w), w.env()); }, 0);
  st.counters["answer_mib"] = double(w.grownBytes) / (1 << 20);
}
template <class Screen>
void grownScroll(benchmark::State& st, const QString& pattern, Screen screen) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  GrownWorld w(pattern);
  auto img = canvas();
  auto tree = opened([&] { return std::make_unique<ui::Tree>(screen(w), w.env()); }, img);
  wheelScreens(st, *tree, img, {195, 500}, -1, 0.5);
}

}  // namespace benchbig
