// Parsing and drawing the pictures of the app: every icon of the table at
// 24 pt on a 2x screen (a 48 × 48 pixel canvas), with the document cache cold
// (every text parsed) and warm (a lookup, as on every re-layout), plus the
// stickers at their panel size.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "shell/Assets.h"
#include "shell/SvgDraw.h"
#include "shell/SvgView.h"
#include "ui/Frame.h"
#include "ui/Ui.h"

using namespace shell;

namespace {


QList<QString> iconNames() {
  QList<QString> k = Assets::shipped().icons.keys();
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
    auto doc = SVGStore::doc(Assets::shipped().iconSvg(n, Qt::white));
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
  for (const QString& n : iconNames()) texts << Assets::shipped().iconSvg(n, Qt::white);
  for (auto _ : state)
    for (const QString& t : texts) benchmark::DoNotOptimize(parseSvg(t));
}

void BM_StickersColdCache(benchmark::State& state) {
  QImage img(128, 128, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    SVGStore::clearForTesting();
    for (const StickerDef& s : Assets::shipped().stickers)
      if (auto doc = SVGStore::doc(s.svg)) drawAt(*doc, img, 64, 2);
  }
  state.counters["stickers"] = double(Assets::shipped().stickers.size());
}

void BM_StickersWarmCache(benchmark::State& state) {
  QImage img(128, 128, QImage::Format_ARGB32_Premultiplied);
  for (const StickerDef& s : Assets::shipped().stickers) SVGStore::doc(s.svg);
  for (auto _ : state)
    for (const StickerDef& s : Assets::shipped().stickers)
      if (auto doc = SVGStore::doc(s.svg)) drawAt(*doc, img, 64, 2);
  state.counters["stickers"] = double(Assets::shipped().stickers.size());
}

// Every icon of the table as the icon view paints it, each on its own spot
// of a 2x screen, again and again (a frame repainting a tab bar or rows):
// kept:0 draws each afresh, kept:1 puts back what the first paint left.
void BM_IconViewsPaint(benchmark::State& state) {
  ui::setKeepRasters(state.range(0) != 0);
  const auto names = iconNames();
  std::vector<ui::View> cells;
  for (const QString& n : names) cells.push_back(ui::View(Ico{.name = n, .size = 24, .color = Qt::white}));
  const double w = 390, h = 40.0 * std::ceil(names.size() / 12.0);
  std::vector<ui::View> lines;
  for (std::size_t i = 0; i < cells.size(); i += 12)
    lines.push_back(ui::HStack({.spacing = 8},
                               std::vector<ui::View>(cells.begin() + qsizetype(i),
                                                     cells.begin() + qsizetype(std::min(cells.size(), i + 12)))));
  ui::Tree t(ui::VStack({.spacing = 16}, lines).frame({.width = w, .height = h, .alignment = ui::align::topLeading}));
  t.setSize({w, h});
  t.update();
  QImage img(int(w * 2), int(h * 2), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(2);
  for (auto _ : state) {
    QPainter p(&img);
    p.fillRect(QRectF(0, 0, w, h), QColor(0x1C, 0x1C, 0x1E));
    t.paint(p, QRectF(0, 0, w, h), 2);
  }
  ui::setKeepRasters(true);
  state.counters["per_icon_us"] =
      benchmark::Counter(double(names.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

BENCHMARK(BM_IconViewsPaint)->ArgName("kept")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IconsColdCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IconsWarmCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IconsParseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StickersColdCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StickersWarmCache)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
