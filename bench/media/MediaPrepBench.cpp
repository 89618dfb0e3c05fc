// Preparing a picked 12-megapixel photo (4000 × 3000 JPEG from a camera) for
// upload: decode, downscale to 1600 pixels, encode at quality 86.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "media/Pick.h"

namespace {

// Paints a gradient with 400 small blocks over it, so the JPEG holds both smooth areas and hard
// edges, and is the same on every run.
QByteArray cameraPhoto() {
  QImage img(4000, 3000, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 4000, 3000);
  g.setColorAt(0, QColor(30, 90, 160));
  g.setColorAt(1, QColor(220, 180, 60));
  p.fillRect(img.rect(), g);
  // The remainders scatter the blocks: i = 50 lands at x = 850, y = 50.
  for (int i = 0; i < 400; ++i) p.fillRect((i * 97) % 4000, (i * 61) % 3000, 80, 40, QColor::fromHsv(i % 360, 160, 200));
  p.end();
  QByteArray jpg;
  QBuffer b(&jpg);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "JPEG", 90);
  return jpg;
}

void BM_PreparePhoto12Mp(benchmark::State& st) {
  // Encoded once before the loop, so making the source is not timed.
  const QByteArray src = cameraPhoto();
  qint64 bytes = 0;
  for (auto _ : st) {
    auto out = media::MediaPrep::photo(src);
    // A failed preparation counts as 0 bytes, so jpeg_kb shows 0 if the last one failed.
    bytes = out ? out->data.size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  st.counters["jpeg_kb"] = double(bytes) / 1024;
  st.counters["source_kb"] = double(src.size()) / 1024;
}
BENCHMARK(BM_PreparePhoto12Mp)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
