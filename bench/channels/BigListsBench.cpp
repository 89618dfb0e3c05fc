// The advertising cabinet with 20 000 campaigns and the channel feed with
// 20 000 posts of 20 000 channels (a server gone wrong, or a hostile one) at
// 390 x 844 points, 2x: opened to its answer painted, with the process's
// memory beside it, and scrolled.
//
//   build/bin/bench_channels --benchmark_filter=20000
#include "channels/AdCabinetSheet.h"
#include "channels/ChannelsScreen.h"
#include "support/BigStandin.h"

namespace {

ui::View screen(benchbig::GrownWorld&) { return channels::AdCabinetSheet{std::nullopt, [] {}}; }

void BM_AdCabinet20000_FirstFrame(benchmark::State& st) {
  benchbig::grownOpens(st, QStringLiteral("^/api/mod/ads$"), screen);
}
BENCHMARK(BM_AdCabinet20000_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AdCabinet20000_ScrollScreenPerFrame(benchmark::State& st) {
  benchbig::grownScroll(st, QStringLiteral("^/api/mod/ads$"), screen);
}
BENCHMARK(BM_AdCabinet20000_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The feed's tab: its posts and the channels it follows.
const QString kFeedPath = QStringLiteral("^/api/mod/ch(/feed)?$");
ui::View feed(benchbig::GrownWorld&) { return channels::ChannelsScreen{}; }

void BM_Feed20000_FirstFrame(benchmark::State& st) {
  benchbig::grownOpens(st, kFeedPath, feed, QStringLiteral("PostCard"));
}
BENCHMARK(BM_Feed20000_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Feed20000_ScrollScreenPerFrame(benchmark::State& st) {
  benchbig::grownScroll(st, kFeedPath, feed, QStringLiteral("PostCard"));
}
BENCHMARK(BM_Feed20000_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
