// The own short-video profile with 20 000 clips in its grid and its
// analytics, and the strip of story circles with 20 000 groups (a server
// gone wrong, or a hostile one) at 390 x 844 points, 2x: opened to its
// answer painted, with the process's memory beside it, and scrolled (the
// strip sideways).
//
//   build/bin/bench_stories --benchmark_filter=20000
#include "stories/StoriesBar.h"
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

// The strip at the top of the window, as above the chat list.
const QString kStripPath = QStringLiteral("^/api/mod/st$");
ui::View strip(benchbig::GrownWorld&) { return ui::VStack({.spacing = 0}, {stories::StoriesBar{}, ui::Spacer()}); }

void BM_StoriesStrip20000_FirstFrame(benchmark::State& st) {
  benchbig::grownOpens(st, kStripPath, strip, QStringLiteral("StoryAva"));
}
BENCHMARK(BM_StoriesStrip20000_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Along the circles a window's width per frame.
void BM_StoriesStrip20000_ScrollScreenPerFrame(benchmark::State& st) {
  benchbig::grownScroll(st, kStripPath, strip, QStringLiteral("StoryAva"), -1, {},
                        {.at = {195, 40}, .screens = 1, .across = true});
}
BENCHMARK(BM_StoriesStrip20000_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
