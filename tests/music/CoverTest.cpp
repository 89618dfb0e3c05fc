// A track's cover laid in a rounded clip: a track without a cover drawn
// already cut to the clip's corners paints what the stacked ground and note
// paint through the clip's layer, wherever it falls within a device pixel,
// and makes no layer of its own.
#include <gtest/gtest.h>

#include "music/MIcons.h"
#include "ui/Frame.h"
#include "ui/Harness.h"
#include "ui/Ui.h"
#include "support/Images.h"
#include "support/Screen.h"

namespace {

using namespace ui;

using testimg::differing;

QImage coverAt(double side, double corner, bool cut, double scale, QPointF at) {
  View cover = View(music::MCover{QStringLiteral("t1"), 0, cut ? corner : -1}).frame(side, side).clipShape(RoundedRectangle(corner));
  View v = cover.padding(Insets{at.y(), at.x(), 0, 0})
               .frame({.width = 90, .height = 90, .alignment = align::topLeading})
               .background(Rectangle().fill(QColor(0xF0, 0xEE, 0xFF)));
  return Harness(v, testsupport::window({{90, 90}, scale})).image();
}

TEST(CutCover, PaintsAsTheClippedStackWithoutALayer) {
  struct Case {
    double side, corner;
  };
  for (const Case& c : {Case{50, 12}, Case{46, 13}, Case{62, 12}})
    for (double scale : {1.0, 2.0, 3.0})
      for (QPointF at : {QPointF(4, 4), QPointF(4.25, 5.5), QPointF(7.3, 3.0 / 7)}) {
        const QString where = QStringLiteral("%1/%2 at %3 +%4,%5").arg(c.side).arg(c.corner).arg(scale).arg(at.x()).arg(at.y());
        const QImage want = coverAt(c.side, c.corner, false, scale, at);
        const quint64 before = clipLayersMade();
        const QImage got = coverAt(c.side, c.corner, true, scale, at);
        EXPECT_EQ(clipLayersMade(), before) << where.toStdString();
        EXPECT_EQ(differing(got, want), 0) << where.toStdString();
        // Painted again from the shared raster: still the same.
        EXPECT_EQ(differing(coverAt(c.side, c.corner, true, scale, at), want), 0) << where.toStdString() << " again";
      }
}

}  // namespace
