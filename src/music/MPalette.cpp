/*
 * Picks a track's three colours from its cover. The cover is drawn down to 24 × 24 pixels, and the
 * vivid ones are summed into twelve hue bins, weighted by brightness times saturation. The two
 * heaviest bins give the first two colours, the average of all pixels the third. Without a usable
 * image a hash of the id decides, and no state is kept between calls.
 */
#include "music/MPalette.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace music::MPalette {

namespace {

// Brings a hue into 0 up to 1: 1.25 gives 0.25, and -0.25 gives 0.75, as trunc cuts towards zero.
double wrap(double h) {
  double f = h - std::trunc(h);
  if (f < 0) f += 1;
  return f;
}

}  // namespace

MHsb hsb(double r, double g, double b) {
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  const double d = mx - mn;
  MHsb o;
  o.b = mx;
  o.s = mx > 0 ? d / mx : 0;
  if (d <= 0) return o;
  double h;
  if (mx == r)
    h = (g - b) / d;
  else if (mx == g)
    h = 2 + (b - r) / d;
  else
    h = 4 + (r - g) / d;
  // From sixths of the circle to 0...1. Red with more blue than green is negative here: (1, 0,
  // 0.5) gives -0.083, wrapped to 0.917.
  h /= 6;
  o.h = wrap(h);
  return o;
}

MColors fallback(const QString& id) {
  quint32 h = 5381;
  for (const char32_t c : id.toUcs4()) h = h * 33u + quint32(c);
  return {MHsb{double(h % 360) / 360, 0.75, 0.9}, MHsb{double((h >> 8) % 360) / 360, 0.8, 0.85},
          MHsb{double((h >> 16) % 360) / 360, 0.8, 0.95}};
}

MColors from(const QImage& image, const QString& id) {
  if (image.isNull() || image.width() < 1 || image.height() < 1) return fallback(id);
  // Premultiplied RGBA, zeroed first: transparent parts read as black.
  QImage px(24, 24, QImage::Format_RGBA8888_Premultiplied);
  if (px.isNull()) return fallback(id);
  px.fill(Qt::transparent);
  {
    QPainter p(&px);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, 24, 24), image);
  }
  double weight[12] = {}, hueSum[12] = {}, satSum[12] = {};
  double tr = 0, tg = 0, tb = 0;
  for (int y = 0; y < 24; ++y) {
    const uchar* row = px.constScanLine(y);
    for (int x = 0; x < 24; ++x) {
      const double r = row[4 * x] / 255.0, g = row[4 * x + 1] / 255.0, b = row[4 * x + 2] / 255.0;
      tr += r, tg += g, tb += b;
      const MHsb c = hsb(r, g, b);
      if (c.b < 0.28 || c.s < 0.3) continue;
      const int k = std::min(int(c.h * 12), 11);
      const double w = c.b * c.s;
      weight[k] += w;
      hueSum[k] += w * c.h;
      satSum[k] += w * c.s;
    }
  }
  const MHsb avg = hsb(tr / 576, tg / 576, tb / 576);
  const MHsb deep{wrap(avg.h), std::min(avg.s * 1.3 + 0.1, 0.9), std::clamp(avg.b * 1.25, 0.32, 0.72)};

  int order[12];
  int n = 0;
  for (int k = 0; k < 12; ++k)
    if (weight[k] > 0.6) order[n++] = k;
  // Heaviest first; equal weights keep the lower bin ahead, so the result does not waver.
  std::stable_sort(order, order + n, [&](int a, int b) { return weight[a] > weight[b]; });
  // No bin is strong enough, as with a grey cover: pale tints of the average hue.
  if (n == 0) return {MHsb{wrap(avg.h), 0.22, 0.88}, MHsb{wrap(avg.h), 0.18, 0.5}, deep};

  const int b1 = order[0];
  const double hue1 = hueSum[b1] / weight[b1], sat1 = satSum[b1] / weight[b1];
  const MHsb primary{wrap(hue1), std::clamp(sat1 + 0.1, 0.6, 1.0), 0.92};
  MHsb secondary;
  if (n > 1) {
    const int b2 = order[1];
    secondary = {wrap(hueSum[b2] / weight[b2]), std::clamp(satSum[b2] / weight[b2] + 0.1, 0.55, 1.0), 0.86};
  } else {
    secondary = {wrap(hue1 + 0.07), std::clamp(sat1, 0.55, 1.0), 0.7};
  }
  return {primary, secondary, deep};
}

}  // namespace music::MPalette
