// Layout of one long single-line text, the way a message of the longest
// length arrives: a stack asks it for its narrowest size, then lays it out
// at the window's width. Each run measures a text not seen before.
//
//   build/bin/bench_ui --benchmark_filter=LongText
#include <benchmark/benchmark.h>

#include "ui/Ui.h"

using namespace ui;

namespace {

// Words of one line; with emoji every eighth word is one (Qt reads a colour
// emoji's bitmap whenever a new layout asks for its advance, which then
// dominates).
QString longLine(int n, int salt, bool emoji) {
  static const QString words[] = {"привет", "как", "дела", "сегодня", "вечером", "созвонимся", "Kelvo", "ура"};
  QString s = QString::number(salt);
  for (int i = 0; s.size() < n; ++i) {
    const int w = (i * 5 + salt) % 8;
    s += u' ' + (emoji && w == 7 ? QStringLiteral("😀") : words[w]);
  }
  s.truncate(n);
  return s;
}

void BM_LongTextLayout(benchmark::State& st) {
  const int n = int(st.range(0));
  const bool emoji = st.range(1) != 0;
  int salt = 0;
  for (auto _ : st) {
    st.PauseTiming();
    const QString text = longLine(n, salt++, emoji);
    st.ResumeTiming();
    Tree t(HStack({.spacing = 8}, {Text(text).font(Font::system(16)), Spacer()}));
    t.setSize({390, 844});
    t.update();
  }
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_LongTextLayout)
    ->ArgNames({"chars", "emoji"})
    ->ArgsProduct({{4096, 30'000, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
