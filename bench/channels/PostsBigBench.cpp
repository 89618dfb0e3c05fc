// A channel with 20 000 posts (a server gone wrong, or a hostile one) at
// 390 x 844 points, 2x: opened to its posts painted, with the process's
// memory beside it, and scrolled half a screen per frame.
//
//   build/bin/bench_channels --benchmark_filter=20000
#include "channels/ChannelScreen.h"
#include "support/BigStandin.h"

namespace {

// The stand-in's news channel.
const QString kPath = QStringLiteral("^/api/mod/ch/chNews01$");

ui::View screen(benchbig::GrownWorld&) { return channels::ChannelScreen{QStringLiteral("chNews01"), [] {}}; }

void BM_ChannelPosts20000_FirstFrame(benchmark::State& st) {
  benchbig::grownOpens(st, kPath, screen, QStringLiteral("PostCard"));
}
BENCHMARK(BM_ChannelPosts20000_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Up through the posts, from the newest where it opens.
void BM_ChannelPosts20000_ScrollScreenPerFrame(benchmark::State& st) {
  benchbig::grownScroll(st, kPath, screen, QStringLiteral("PostCard"), 1);
}
BENCHMARK(BM_ChannelPosts20000_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
