// A drawing kept as a raster by what decides its pixels keeps a few of the
// conditions it does not decide itself, not one for every one it met: the
// grounds a drawing put back (drawKept) was drawn over, the sub-pixel phases
// a drawing laid over its backdrop (drawOver) fell at. Over a ground that
// keeps changing (a video under an avatar), or at the phases of a page
// sliding in, none comes back.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "ui/Frame.h"

namespace {

TEST(KeptVariants, ADrawingKeepsItsLatestFewOnly) {
  QImage img(120, 120, QImage::Format_ARGB32_Premultiplied);
  const QRectF reach(20, 20, 37, 37);
  QPainterPath disc;
  disc.addEllipse(reach);
  auto ground = [&](int i) { img.fill(QColor::fromHsv(i * 29 % 360, 200, 120 + i % 100)); };
  struct Case {
    const char* name;
    // Draws the drawing under its i-th condition.
    std::function<void(int i)> draw;
    int most;
  };
  const Case cases[] = {
      {"grounds of a drawing put back", [&](int i) {
         ground(i);
         QPainter p(&img);
         p.setRenderHint(QPainter::Antialiasing);
         ui::drawKept(p, QStringLiteral("kept-variants-test disc"), reach, [&] { p.fillPath(disc, QColor(30, 90, 200)); });
       }, 4},
      {"phases of a drawing laid over", [&](int i) {
         ground(0);
         QPainter p(&img);
         p.setRenderHint(QPainter::Antialiasing);
         p.translate(0, i / 41.0);
         ui::drawOver(p, QStringLiteral("kept-variants-test ring"), reach.adjusted(-2, -2, 2, 2),
                      [&](QPainter& q) { q.strokePath(disc, QPen(QColor(250, 250, 250), 2)); });
       }, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Twice each: a drawing is kept from its second time under the same condition on.
    auto twice = [&](int i) { c.draw(i), c.draw(i); };
    const qint64 before = ui::keptLayerBytes();
    twice(0);
    const qint64 one = ui::keptLayerBytes() - before;
    ASSERT_GT(one, 0) << "not kept at all";
    for (int i = 1; i < 40; ++i) twice(i);
    // (At some phases the raster is a pixel wider or taller than at the first.)
    EXPECT_LE(ui::keptLayerBytes() - before, (c.most + 1) * one) << "one kept for every condition it met";

    // The newest one is still put back, pixel for pixel as drawn afresh.
    twice(39);
    const QImage put = img.copy();
    ui::setKeepRasters(false);
    c.draw(39);
    ui::setKeepRasters(true);
    EXPECT_EQ(put, img);
  }
}

}  // namespace
