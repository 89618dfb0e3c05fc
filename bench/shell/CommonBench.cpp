// What users feel of remote pictures and person views: decoding a camera
// photo straight to the size a screen shows, a cache hit, and a chat-list-like
// column of avatars and name lines built, laid out and painted at 390 x 844, 2x.
//
//   build-*/bin/bench_shell --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "shell/Assets.h"
#include "shell/Common.h"
#include "shell/ImgCache.h"
#include "ui/Font.h"
#include "ui/Ui.h"

using namespace shell;

namespace {

QByteArray photo(int w, int h, const char* format) {
  // A gradient with some detail, so the encoder has real work to undo.
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, QColor(30, 90, 200));
  g.setColorAt(1, QColor(220, 120, 40));
  p.fillRect(img.rect(), g);
  p.setPen(Qt::white);
  for (int i = 0; i < 200; ++i) p.drawLine(i * w / 200, 0, w - i * w / 200, h);
  p.end();
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  QImageWriter wr(&buf, format);
  wr.setQuality(85);
  wr.write(img);
  return out;
}

// A 12-megapixel camera photo decoded for an avatar, a message photo and a cover.
void BM_DecodeJpeg4000x3000(benchmark::State& st) {
  static const QByteArray bytes = photo(4000, 3000, "jpeg");
  const double maxPx = double(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(ImgCache::decode(bytes, maxPx));
}
BENCHMARK(BM_DecodeJpeg4000x3000)->Arg(240)->Arg(600)->Arg(900)->Unit(benchmark::kMillisecond);

void BM_DecodePng1024(benchmark::State& st) {
  static const QByteArray bytes = photo(1024, 1024, "png");
  for (auto _ : st) benchmark::DoNotOptimize(ImgCache::decode(bytes, 240));
}
BENCHMARK(BM_DecodePng1024)->Unit(benchmark::kMillisecond);

void BM_CacheHit(benchmark::State& st) {
  ImgCache::c().removeAllObjects();
  for (int i = 0; i < 200; ++i) ImgCache::put(QStringLiteral("/api/mod/avatar/k%1?v=1").arg(i), QImage(240, 240, QImage::Format_RGB32));
  const QString key = QStringLiteral("/api/mod/avatar/k117?v=1");
  for (auto _ : st) benchmark::DoNotOptimize(ImgCache::c().object(key));
}
BENCHMARK(BM_CacheHit);

// Twelve chat-list-like rows: avatar (photo from the cache, some online),
// styled name with a role, a preview line, a separator.
ui::View column() {
  using namespace ui;
  std::vector<View> rows;
  for (int i = 0; i < 12; ++i) {
    core::Fx fx;
    fx.c = i % 3 == 0 ? "#FFC95C" : "";
    fx.glow = i % 2 == 0;
    fx.ic = i % 4 == 0 ? "star" : "";
    core::Role role;
    role.t = i % 5 == 0 ? "admin" : "";
    rows.push_back(VStack({.spacing = 0},
                          {HStack({.spacing = 12},
                                  {Avatar{QStringLiteral("k%1").arg(i), "1", "Аня", 54, i % 2 == 1},
                                   VStack({.spacing = 3, .align = HGuide::Leading},
                                          {NameRow{QStringLiteral("Собеседник %1").arg(i),
                                                   fx.c.isEmpty() && fx.ic.isEmpty() ? std::nullopt : std::optional(fx),
                                                   role.t.isEmpty() ? std::nullopt : std::optional(role), std::nullopt, 16},
                                           Text("Последнее сообщение в этом чате").font(Font::system(14)).lineLimit(1)}),
                                   Spacer()})
                               .padding(Edge::Horizontal, 16)
                               .frame({.height = 72}),
                           Sep{82}}));
  }
  return VStack({.spacing = 0}, rows).frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top})
      .background(QColor(Qt::black));
}

void BM_AvatarColumn(benchmark::State& st) {
  ImgCache::c().removeAllObjects();
  for (int i = 0; i < 12; ++i) ImgCache::put(Avatar::photoPath(QStringLiteral("k%1").arg(i), "1"), QImage(240, 240, QImage::Format_RGB32));
  for (auto _ : st) {
    ui::Tree t(column());
    t.setSize({390, 844});
    t.update();
    benchmark::DoNotOptimize(t.render(2));
  }
}
BENCHMARK(BM_AvatarColumn)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ui::fonts::install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
