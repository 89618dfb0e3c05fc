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

namespace {

// A name of 20 000 characters with no break in it, as another user may
// choose one, laid out where names show: one or two lines in a header bar
// between its buttons (a stack asks it for its narrowest and widest sizes,
// then places it at what is left of the width). Each run meets a name not
// seen before. Laying it out should take less than a frame.
QString longName(int kind, int salt) {
  // Letters of one script without a break; a grapheme may be several
  // characters (emoji, a letter with its accent).
  static const QStringList parts[] = {
      {"Ж", "и", "в", "о", "й", "Ы", "ш"},
      {"😀", "👍🏽", "🇷🇺", "Ф", "❤️", "👨‍👩‍👧"},
      {"ש", "ל", "ו", "ם", "ع", "ر", "ب"},
      {"е\u0301", "и\u0306", "a\u0308", "o\u0302\u0323"},
  };
  const QStringList& p = parts[kind];
  QString s = QString::number(salt);
  for (int i = 0; s.size() < 20'000; ++i) s += p[(i * 3 + salt) % p.size()];
  return s;
}

void BM_LongNameLayout(benchmark::State& st) {
  const int kind = int(st.range(0));
  const int lines = int(st.range(1));
  static int salt = 0;
  for (auto _ : st) {
    st.PauseTiming();
    const QString name = longName(kind, salt++);
    st.ResumeTiming();
    Tree t(HStack({.spacing = 8},
                  {View(Circle()).frame(44, 44),
                   VStack({.spacing = 0, .align = HGuide::Leading},
                          {Text(name).font(Font::system(17, Weight::Bold)).lineLimit(lines),
                           Text("был(а) недавно").font(Font::system(12.5)).lineLimit(1)}),
                   Spacer(), View(Circle()).frame(44, 44)}));
    t.setSize({390, 844});
    t.update();
  }
}
BENCHMARK(BM_LongNameLayout)
    ->ArgNames({"kind", "lines"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
