// The own short-video profile with 20 000 clips in its grid and its
// analytics (a server gone wrong, or a hostile one) at 390 x 844 points,
// 2x: opened to its answer painted, with the process's memory beside it,
// and scrolled one screen per frame.
//
//   build/bin/bench_stories --benchmark_filter=20000
#include "stories/VorraProfile.h"
#include "support/BigStandin.h"

namespace {

ui::View screen(benchbig::GrownWorld& w) {
  return stories::VorraProfileSheet{w.vm->me()->pub, [] {}, [](QList<core::Rec>, qint64) {}};
}

void BM_VorraAuthor20000_FirstFrame(benchmark::State& st) {
  benchbig::grownOpens(st, QStringLiteral("^/api/mod/vorra/user/"), screen);
}
BENCHMARK(BM_VorraAuthor20000_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VorraAuthor20000_ScrollScreenPerFrame(benchmark::State& st) {
  benchbig::grownScroll(st, QStringLiteral("^/api/mod/vorra/user/"), screen);
}
BENCHMARK(BM_VorraAuthor20000_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
