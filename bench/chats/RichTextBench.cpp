// Styled message text: built afresh every time a bubble is drawn, so it has
// to stay cheap for ordinary messages and bounded for hostile ones.
#include <benchmark/benchmark.h>

#include "shell/RichText.h"

namespace {

using core::Ent;

const QColor kLink(0x5a, 0xc8, 0xfa);

void BM_StyledShortMessage(benchmark::State& st) {
  const QString text = QString::fromUtf8("Смотри, что нашёл: https://example.ru/статья?id=42 — очень интересно, @ivan_ok!");
  const QList<Ent> ents = {{"b", 0, 6, {}}, {"i", 8, 9, {}}};
  for (auto _ : st) benchmark::DoNotOptimize(shell::styledText(text, ents, kLink));
}
BENCHMARK(BM_StyledShortMessage);

void BM_StyledPlainMessage(benchmark::State& st) {
  const QString text = QString::fromUtf8("Завтра в 19:00 у входа, не опаздывай 🙂");
  for (auto _ : st) benchmark::DoNotOptimize(shell::styledText(text, {}, kLink));
}
BENCHMARK(BM_StyledPlainMessage);

// The longest message the server sends (4096 units), dense with links,
// mentions and entities of every kind.
void BM_StyledLongDenseMessage(benchmark::State& st) {
  QString text;
  QList<Ent> ents;
  const char* const kinds[] = {"b", "i", "u", "s", "c", "q", "sp", "a"};
  for (int i = 0; text.size() < 4000; ++i) {
    const int at = int(text.size());
    text += QString::fromUtf8("слово %1 https://kelvo.app/p/%1. @user_%1 😀 ").arg(i);
    ents.push_back({kinds[i % 8], at, 5, i % 8 == 7 ? "https://kelvo.app" : ""});
  }
  for (auto _ : st) benchmark::DoNotOptimize(shell::styledText(text, ents, kLink));
  st.counters["entities"] = double(ents.size());
}
BENCHMARK(BM_StyledLongDenseMessage)->Unit(benchmark::kMicrosecond);

// A hostile entity list: as many entities as units, every one overlapping
// the others.
void BM_StyledOverlappingEntities(benchmark::State& st) {
  const int n = int(st.range(0));
  const QString text(n, QChar(u'ж'));
  QList<Ent> ents;
  for (int i = 0; i < n; ++i) ents.push_back({i % 2 ? "b" : "i", i / 2, n - i, {}});
  for (auto _ : st) benchmark::DoNotOptimize(shell::styledText(text, ents, kLink));
}
BENCHMARK(BM_StyledOverlappingEntities)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace
