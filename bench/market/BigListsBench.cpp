// The market with 20 000 lots (a server gone wrong, or a hostile one) at
// 390 x 844 points, 2x: opened to its answer's lots painted, with the
// process's memory beside it, and scrolled.
//
//   build/bin/bench_market --benchmark_filter=20000
#include "market/Market.h"
#include "support/BigStandin.h"

namespace {

const QString kMarketPath = QStringLiteral("^/api/mod/market$");
ui::View screen(benchbig::GrownWorld&) { return market::MarketScreen{false}; }

void BM_Market20000_FirstFrame(benchmark::State& st) {
  benchbig::grownOpens(st, kMarketPath, screen, QStringLiteral("MixRow"));
}
BENCHMARK(BM_Market20000_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Market20000_ScrollScreenPerFrame(benchmark::State& st) {
  benchbig::grownScroll(st, kMarketPath, screen, QStringLiteral("MixRow"));
}
BENCHMARK(BM_Market20000_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
