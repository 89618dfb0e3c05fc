// Hostile pictures stay cheap: a path of arcs looping a million pixels off a
// 48 × 48 canvas (found by fuzzing), filled and stroked as the renderer does.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QPainter>

#include "shell/SvgDraw.h"

using namespace shell;

namespace {

void BM_FarOffPath(benchmark::State& st) {
  QFile f(QStringLiteral(KELVO_SVG_SEEDS "/path/far-arcs"));
  if (!f.open(QIODevice::ReadOnly)) {
    st.SkipWithError("seed not found");
    return;
  }
  const QString d = QString::fromUtf8(f.readAll()).toHtmlEscaped();
  const auto doc = parseSvg(
      QStringLiteral("<svg><path d=\"%1\" stroke=\"#000\" stroke-width=\"2\" stroke-linejoin=\"round\"/></svg>").arg(d));
  QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : st) {
    img.fill(Qt::transparent);
    QPainter p(&img);
    SVGDraw::draw(*doc, p, QRectF(0, 0, 48, 48));
  }
}
BENCHMARK(BM_FarOffPath)->Unit(benchmark::kMillisecond);

}  // namespace
