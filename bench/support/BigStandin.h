#pragma once
// The stand-in's demo world answered in-process, signed in as its demo
// account, with the answers of the paths `grow` matches grown to 20 000
// items per list (standin::grownAnswer): a screen of this world opened with
// lists a server gone wrong would send. For programs that link the stand-in.
#include <QRegularExpression>
#include <algorithm>
#include <map>

#include "chats/BenchWorld.h"
#include "standin/Faults.h"
#include "standin/Service.h"
#include "support/Big.h"
#include "tests/support/StandinRoute.h"
#include "ui/Harness.h"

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

// Views named `row` (a view type's own name, as "ChatRow") within the window.
inline int rowsShown(const ui::Tree& t, const QString& row) {
  const auto found = ui::collect(t, [&](const ui::Node& n) { return n.name() == row; });
  return int(std::count_if(found.begin(), found.end(), [](const ui::Found& f) { return f.visible; }));
}

// What a screen over `w` must show once open: rows named `row` on screen
// and, with `ready`, what the world says of it (as the view model holding
// the grown list: a screen that asks more than one thing shows rows from a
// small answer before its list's own comes).
using Ready = std::function<bool(GrownWorld&)>;
inline Shows showsRows(GrownWorld& w, const QString& row, Ready ready) {
  if (row.isEmpty() && !ready) return {};
  return [&w, row, ready](const ui::Tree& t) { return (!ready || ready(w)) && rowsShown(t, row) > 0; };
}

// The screen opened once, off the clock, must show what it names (a screen
// that drew nothing would open fast); the answer is grown then, not in the
// first timed open. Without `shows`, nothing is looked for.
inline bool drew(benchmark::State& st, const ui::Tree& t, const Shows& shows, const QString& row) {
  if (!shows || shows(t)) return true;
  st.SkipWithError(("no " + row + " on screen with the answer").toStdString().c_str());
  return false;
}

// Opens of the screen `screen(world)` makes over a world whose answers on
// `pattern` grow (timeOpens), and scrolling it half a screen per frame
// (first towards the end; `dir` 1: towards the start; see Wheel). An open lasts until
// it shows its rows named `row` (see showsRows), which each looks for once;
// base_mib is read after that first open (the grown answer kept), what the
// benchmarks before it left having gone first (startAfresh).
template <class Screen>
void grownOpens(benchmark::State& st, const QString& pattern, Screen screen, const QString& row = {},
                Ready ready = {}) {
  chatsbench::ensureApp();
  startAfresh();
  async::ScopedVirtualClock vc;
  GrownWorld w(pattern);
  auto img = canvas();
  auto make = [&] { return std::make_unique<ui::Tree>(screen(w), w.env()); };
  const Shows shows = showsRows(w, row, std::move(ready));
  if (!drew(st, *opened(make, img, shows), shows, row)) return;
  async::drain();
  timeOpens(st, img, make, 0, shows);
  st.counters["answer_mib"] = double(w.grownBytes) / (1 << 20);
}
// Where the wheel turns and how far per frame: half a screen down the list
// under the middle of the window, unless a screen says otherwise (a row of
// cards across).
struct Wheel {
  QPointF at{195, 500};
  double screens = 0.5;
  bool across = false;
};
template <class Screen>
void grownScroll(benchmark::State& st, const QString& pattern, Screen screen, const QString& row = {}, double dir = -1,
                 Ready ready = {}, Wheel wheel = {}) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  GrownWorld w(pattern);
  auto img = canvas();
  const Shows shows = showsRows(w, row, std::move(ready));
  auto tree = opened([&] { return std::make_unique<ui::Tree>(screen(w), w.env()); }, img, shows);
  if (!drew(st, *tree, shows, row)) return;
  wheelScreens(st, *tree, img, wheel.at, dir, wheel.screens, wheel.across);
}

}  // namespace benchbig
