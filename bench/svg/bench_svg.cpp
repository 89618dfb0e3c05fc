// Parsing and drawing the pictures of the app: every icon of the table at
// 24 pt on a 2x screen (a 48 × 48 pixel canvas), with the document cache cold
// (every text parsed) and warm (a lookup, as on every re-layout), plus the
// stickers at their panel size.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "shell/Assets.h"
#include "shell/SvgDraw.h"

using namespace shell;

namespace {


QList<QString> iconNames() {
  QList<QString> k = Assets::icons().keys();
  std::sort(k.begin(), k.end());
  return k;
}

void drawAt(const SVGDoc& doc, QImage& img, double points, double scale) {
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.scale(scale, scale);
  SVGDraw::draw(doc, p, QRectF(0, 0, points, points));
}

// What an icon view does each time it is laid out: recolour, look up (or
// parse), draw.
void iconsOnce(const QList<QString>& names, QImage& img) {
  for (const QString& n : names) {
    auto doc = SVGStore::doc(iconSvg(n, Qt::white));
    if (doc) drawAt(*doc, img, 24, 2);
  }
}

void BM_IconsColdCache(benchmark::State& state) {
  const auto names = iconNames();
  QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    SVGStore::clearForTesting();
    iconsOnce(names, img);
  }
  state.counters["icons"] = double(names.size());
  state.counters["per_icon_us"] =
      benchmark::Counter(double(names.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

void BM_IconsWarmCache(benchmark::State& state) {
  const auto names = iconNames();
  QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
  SVGStore::clearForTesting();
  iconsOnce(names, img);
  for (auto _ : state) iconsOnce(names, img);
  state.counters["icons"] = double(names.size());
  state.counters["per_icon_us"] =
      benchmark::Counter(double(names.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

void BM_IconsParseOnly(benchmark::State& state) {
  QList<QString> texts;
  for (const QString& n : iconNames()) texts << iconSvg(n, Qt::white);
  for (auto _ : state)
    for (const QString& t : texts) benchmark::DoNotOptimize(parseSvg(t));
}

void BM_StickersColdCache(benchmark::State& state) {
  QImage img(128, 128, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    SVGStore::clearForTesting();
    for (const StickerDef& s : Assets::stickers())
      if (auto doc = SVGStore::doc(s.svg)) drawAt(*doc, img, 64, 2);
  }
  state.counters["stickers"] = double(Assets::stickers().size());
}

void BM_StickersWarmCache(benchmark::State& state) {
  QImage img(128, 128, QImage::Format_ARGB32_Premultiplied);
  for (const StickerDef& s : Assets::stickers()) SVGStore::doc(s.svg);
  for (auto _ : state)
    for (const StickerDef& s : Assets::stickers())
      if (auto doc = SVGStore::doc(s.svg)) drawAt(*doc, img, 64, 2);
  state.counters["stickers"] = double(Assets::stickers().size());
}

BENCHMARK(BM_IconsColdCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IconsWarmCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IconsParseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StickersColdCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StickersWarmCache)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  Assets::load();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
