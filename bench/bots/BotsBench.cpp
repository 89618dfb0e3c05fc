// The own bots' screen with 20 000 bots (a server gone wrong, or a hostile
// one) at 390 x 844 points, 2x: opened to its answer painted, with the
// process's memory beside it, and scrolled one screen per frame.
//
//   build/bin/bench_bots
#include "bots/BotsScreen.h"
#include "support/BigStandin.h"

namespace {

using namespace benchframes;

ui::View bots() { return bots::BotsScreen{[] {}}; }

void BM_Bots20000_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  benchbig::GrownWorld w(QStringLiteral("^/api/mod/bots$"));
  auto img = canvas();
  benchbig::timeOpens(st, img, [&] { return std::make_unique<ui::Tree>(bots(), w.env()); }, 0);
  st.counters["answer_mib"] = double(w.grownBytes) / (1 << 20);
}
BENCHMARK(BM_Bots20000_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Bots20000_ScrollScreenPerFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  benchbig::GrownWorld w(QStringLiteral("^/api/mod/bots$"));
  auto img = canvas();
  auto tree = benchbig::opened([&] { return std::make_unique<ui::Tree>(bots(), w.env()); }, img);
  wheelScreens(st, *tree, img, {195, 500}, -1, 0.5);
}
BENCHMARK(BM_Bots20000_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
