// The own short-video profile with 20 000 clips in its grid and its
// analytics (a server gone wrong, or a hostile one) at 390 x 844 points,
// 2x: opened to its answer painted, with the process's memory beside it,
// and scrolled one screen per frame.
//
//   build/bin/bench_stories --benchmark_filter=20000
#include "stories/VorraProfile.h"
#include "support/BigStandin.h"

namespace {

using namespace benchframes;

ui::View author(const QString& pub) { return stories::VorraProfileSheet{pub, [] {}, [](QList<core::Rec>, qint64) {}}; }

void BM_VorraAuthor20000_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  benchbig::GrownWorld w(QStringLiteral("^/api/mod/vorra/user/"));
  auto img = canvas();
  const QString me = w.vm->me()->pub;
  benchbig::timeOpens(st, img, [&] { return std::make_unique<ui::Tree>(author(me), w.env()); }, 0);
  st.counters["answer_mib"] = double(w.grownBytes) / (1 << 20);
}
BENCHMARK(BM_VorraAuthor20000_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VorraAuthor20000_ScrollScreenPerFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  benchbig::GrownWorld w(QStringLiteral("^/api/mod/vorra/user/"));
  auto img = canvas();
  const QString me = w.vm->me()->pub;
  auto tree = benchbig::opened([&] { return std::make_unique<ui::Tree>(author(me), w.env()); }, img);
  wheelScreens(st, *tree, img, {195, 500}, -1, 0.5);
}
BENCHMARK(BM_VorraAuthor20000_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
