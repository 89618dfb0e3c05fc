// Layout of one long single-line text, the way a message of the longest
// length arrives: a stack asks it for its narrowest size, then lays it out
// at the window's width. Each run measures a text not seen before.
//
//   build/bin/bench_ui --benchmark_filter=LongText
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "ui/Ui.h"

using namespace ui;

namespace {

// Words of one line; with emoji every eighth word is one (Qt loads a colour
// emoji's glyph whenever a new layout asks for its advance; with lazy:0 that
// decodes its picture each time, which then dominates).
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
  // lazy:0 is Qt's own path, where every advance decodes the emoji's picture.
  const bool was = fonts::setLazyColourGlyphs(st.range(2) != 0);
  static int salt = 0;  // across repetitions too, so no run meets a laid-out text
  for (auto _ : st) {
    st.PauseTiming();
    const QString text = longLine(n, salt++, emoji);
    st.ResumeTiming();
    Tree t(HStack({.spacing = 8}, {Text(text).font(Font::system(16)), Spacer()}));
    t.setSize({390, 844});
    t.update();
  }
  st.SetItemsProcessed(st.iterations() * n);
  st.counters["lazyLoads"] = double(fonts::colourGlyphLoads().lazy);
  fonts::setLazyColourGlyphs(was);
}
BENCHMARK(BM_LongTextLayout)
    ->ArgNames({"chars", "emoji", "lazy"})
    ->ArgsProduct({{4096, 30'000, 100'000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

namespace {

// Painting a screen of lines with colour emoji, the layouts made already, at
// several scales. Qt keeps the drawn pictures of colour emoji (about 1 us an
// emoji at any scale here), so drawing them costs little; what cost was
// laying them out (BM_LongTextLayout: Qt read the bitmap for each advance).
void BM_EmojiTextPaint(benchmark::State& st) {
  const bool only = st.range(0) != 0;
  const double sc = st.range(1) / 10.0;
  std::vector<View> lines;
  for (int i = 0; i < 40; ++i)
    lines.push_back(Text(only ? QString::fromUtf8("🙂👍🏽🎉❤️😀🙂👍🏽🎉❤️😀")
                              : QString::fromUtf8("Привет 🙂 как дела 👍🏽 сегодня 🎉 вечером ❤️ ") + QString::number(i))
                        .font(Font::system(15)));
  Tree t(VStack({.spacing = 4}, lines));
  t.setSize({390, 844});
  t.update();
  QImage img(int(390 * sc), int(844 * sc), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(sc);
  for (auto _ : st) {
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    t.paint(p, QRectF(0, 0, 390, 844), sc);
  }
}
BENCHMARK(BM_EmojiTextPaint)
    ->ArgNames({"emojiOnly", "scale10"})
    ->ArgsProduct({{0, 1}, {10, 15, 20}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
