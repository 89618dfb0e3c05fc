// A rectangle of one colour paints the same pixels as the same rectangle
// filled as a path, whether or not it falls on whole device pixels, opaque
// or see-through, over a ground that shows any difference.
#include "Fixture.h"

namespace {

using namespace uitest;

QImage filled(bool asPath, QColor color, double scale, QPointF at, Size size) {
  View rect = asPath ? View(Path([](const QRectF& r) {
                            QPainterPath p;
                            p.addRect(r);
                            return p;
                          }).fill(color))
                     : View(Rectangle().fill(color));
  View v = rect.frame(size.w, size.h)
               .padding(Insets{at.y(), at.x(), 0, 0})
               .frame({.width = 80, .height = 60, .alignment = align::topLeading})
               .background(Rectangle().fill(LinearGradient{{{0, QColor(0x20, 0x10, 0x40)}, {1, QColor(0x30, 0x80, 0xF0)}}}));
  return Harness(v, testsupport::window({{80, 60}, scale})).image();
}

TEST(GroundFill, PaintsAsItsPath) {
  for (QColor color : {QColor(0x0B, 0x0D, 0x18), QColor(255, 255, 255, 23), QColor(0x7C, 0x6C, 0xFF, 0x24)})
    for (double scale : {1.0, 1.5, 2.0, 3.0})
      for (QPointF at : {QPointF(4, 6), QPointF(4.5, 6.5), QPointF(3.25, 1.0 / 3)})
        for (Size size : {Size{40, 30}, Size{40.5, 30.25}}) {
          const QString where = QStringLiteral("%1 at %2 +%3,%4 %5x%6")
                                    .arg(color.name(QColor::HexArgb))
                                    .arg(scale)
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(size.w)
                                    .arg(size.h);
          EXPECT_EQ(differingPixels(filled(false, color, scale, at, size), filled(true, color, scale, at, size)), 0)
              << where.toStdString();
        }
}

}  // namespace
