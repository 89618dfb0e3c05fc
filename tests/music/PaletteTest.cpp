#include <gtest/gtest.h>

#include <QPainter>

#include "music/MPalette.h"

using namespace music;

namespace {

QImage filled(QColor c, QSize s = {64, 64}) {
  QImage img(s, QImage::Format_ARGB32);
  img.fill(c);
  return img;
}

void expectHsb(const MHsb& got, double h, double s, double b, const char* what) {
  EXPECT_NEAR(got.h, h, 1e-3) << what;
  EXPECT_NEAR(got.s, s, 1e-3) << what;
  EXPECT_NEAR(got.b, b, 1e-3) << what;
}

}  // namespace

TEST(MPalette, FallbackHues) {
  struct Case {
    const char* id;
    int h0, h1, h2;
  } cases[] = {{"0", 141, 333, 2}, {"abc", 3, 164, 72}};
  for (const Case& c : cases) {
    const MColors p = MPalette::fallback(c.id);
    expectHsb(p[0], c.h0 / 360.0, 0.75, 0.9, c.id);
    expectHsb(p[1], c.h1 / 360.0, 0.8, 0.85, c.id);
    expectHsb(p[2], c.h2 / 360.0, 0.8, 0.95, c.id);
    EXPECT_EQ(MPalette::fallback(c.id), p);
  }
  // Hashed over code points, not UTF-8 bytes: "é" is one step of the hash.
  const MColors e = MPalette::fallback(QString::fromUtf8("é"));
  const quint32 h = 5381u * 33u + 0xE9u;
  EXPECT_NEAR(e[0].h, (h % 360) / 360.0, 1e-9);
}

TEST(MPalette, NullImageGivesTheFallback) {
  EXPECT_EQ(MPalette::from(QImage(), "abc"), MPalette::fallback("abc"));
}

TEST(MPalette, EdgeCases) {
  // Grey, black and dark covers have no strong hue: pale tint, dim tint, deep.
  for (QColor c : {QColor(128, 128, 128), QColor(0, 0, 0), QColor(40, 10, 10)}) {
    const MColors p = MPalette::from(filled(c), "x");
    const MHsb avg = MPalette::hsb(c.redF(), c.greenF(), c.blueF());
    expectHsb(p[0], avg.h, 0.22, 0.88, "pale");
    expectHsb(p[1], avg.h, 0.18, 0.5, "dim");
    expectHsb(p[2], avg.h, std::min(avg.s * 1.3 + 0.1, 0.9), std::clamp(avg.b * 1.25, 0.32, 0.72), "deep");
  }
  // One dominant hue: the secondary is 0.07 further at brightness 0.7.
  {
    const QColor c(QColor::fromHsvF(0.5f, 0.6f, 0.8f).rgb());
    const MColors p = MPalette::from(filled(c), "x");
    const MHsb px = MPalette::hsb(c.redF(), c.greenF(), c.blueF());
    expectHsb(p[0], px.h, std::clamp(px.s + 0.1, 0.6, 1.0), 0.92, "primary");
    expectHsb(p[1], px.h + 0.07, std::clamp(px.s, 0.55, 1.0), 0.7, "secondary");
  }
  // Red just under 1 (bucket 11) and red at 0 (bucket 0): split in two halves
  // of equal weight, the lower bucket comes first; the second-strongest
  // bucket gives the secondary at 0.86.
  {
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(QColor(255, 0, 0));  // hue 0
    QPainter p(&img);
    p.fillRect(12, 0, 12, 24, QColor(255, 0, 8));  // hue ≈ 0.9948
    p.end();
    const MColors c = MPalette::from(img, "x");
    EXPECT_NEAR(c[0].h, 0.0, 1e-6);
    EXPECT_NEAR(c[1].h, MPalette::hsb(1, 0, 8 / 255.0).h, 1e-6);
    EXPECT_NEAR(c[1].b, 0.86, 1e-9);
  }
  // The secondary of a hue near the end wraps round the circle.
  {
    const QColor c(QColor::fromHsvF(0.98f, 0.9f, 0.9f).rgb());
    const MColors p = MPalette::from(filled(c), "x");
    EXPECT_NEAR(p[1].h, MPalette::hsb(c.redF(), c.greenF(), c.blueF()).h + 0.07 - 1, 1e-3);
  }
  // Transparent parts count as black in the average, not in the buckets.
  {
    QImage half(24, 24, QImage::Format_ARGB32);
    half.fill(Qt::transparent);
    QPainter p(&half);
    p.fillRect(0, 0, 12, 24, QColor(0, 0, 255));
    p.end();
    const MColors t = MPalette::from(half, "x");
    const MColors solid = MPalette::from(filled(QColor(0, 0, 255)), "x");
    EXPECT_LT(t[2].b, solid[2].b);
    EXPECT_NEAR(t[0].h, solid[0].h, 1e-6);
  }
}
