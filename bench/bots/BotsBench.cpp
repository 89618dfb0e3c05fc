// The own bots' screen with 20 000 bots (a server gone wrong, or a hostile
// one) at 390 x 844 points, 2x: opened to its answer painted, with the
// process's memory beside it, and scrolled one screen per frame.
//
//   build/bin/bench_bots
#include "bots/BotsScreen.h"
#include "support/BigStandin.h"

namespace {

ui::View screen(benchbig::GrownWorld&) { return bots::BotsScreen{[] {}}; }

void BM_Bots20000_FirstFrame(benchmark::State& st) {
  benchbig::grownOpens(st, QStringLiteral("^/api/mod/bots$"), screen);
}
BENCHMARK(BM_Bots20000_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Bots20000_ScrollScreenPerFrame(benchmark::State& st) {
  benchbig::grownScroll(st, QStringLiteral("^/api/mod/bots$"), screen);
}
BENCHMARK(BM_Bots20000_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
