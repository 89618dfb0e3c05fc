// Rasters kept by what they show, against making each afresh (kept:0): a
// screen of rows with glowing names built anew in every frame (as a list
// does for rows scrolling into view), and the blur behind a glow.
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "ui/Frame.h"
#include "ui/Ui.h"

using namespace ui;

namespace {

constexpr Size kWindow{390, 844};

// Eleven rows like the chat list's, every third name glowing; `pass` makes
// every row a new view, so nothing is kept on the nodes.
View glowRows(int pass) {
  std::vector<View> rows;
  for (int i = 0; i < 11; ++i) {
    const QColor c = i % 2 ? QColor(255, 140, 190) : QColor(120, 200, 255);
    View name = Text(QStringLiteral("Анна Кузнецова %1").arg(i % 3)).font(Font::system(16, Weight::Semibold)).foreground(c);
    if (i % 3 == 0) name = name.shadow(withAlpha(c, 0.9), 8, 0, 0);
    rows.push_back(VStack({.spacing = 2, .align = HGuide::Leading},
                          {name, Text(QStringLiteral("Голосовое · %1").arg(pass)).font(Font::system(14))})
                       .frame({.maxWidth = inf, .height = 76, .alignment = align::leading})
                       .padding(Edge::Horizontal, 16));
  }
  return VStack({.spacing = 0}, rows).frame({.width = kWindow.w, .height = kWindow.h, .alignment = align::topLeading});
}

void BM_GlowRowsPaint(benchmark::State& st) {
  setKeepRasters(st.range(0) != 0);
  QImage img(int(kWindow.w * 2), int(kWindow.h * 2), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(2);
  int pass = 0;
  for (auto _ : st) {
    Tree t(glowRows(++pass));
    t.setSize(kWindow);
    t.update();
    QPainter p(&img);
    p.fillRect(QRectF(0, 0, kWindow.w, kWindow.h), Qt::black);
    t.paint(p, QRectF(0, 0, kWindow.w, kWindow.h), 2);
  }
  setKeepRasters(true);
}
BENCHMARK(BM_GlowRowsPaint)->ArgName("kept")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1);

// The glow of one name at 2x (8 pt radius: sigma 8 device pixels).
void BM_GlowBlur(benchmark::State& st) {
  QImage src(372, 112, QImage::Format_ARGB32_Premultiplied);
  src.fill(Qt::transparent);
  {
    QPainter p(&src);
    p.setPen(QColor(255, 140, 190, 230));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 28));
    p.drawText(src.rect(), Qt::AlignCenter, QStringLiteral("Анна Кузнецова"));
  }
  for (auto _ : st) {
    QImage img = src.copy();
    blurImage(img, 8);
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_GlowBlur)->Unit(benchmark::kMicrosecond);

}  // namespace
