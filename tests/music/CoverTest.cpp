// A track's cover laid in a rounded clip: a track without a cover drawn
// already cut to the clip's corners paints what the stacked ground and note
// paint through the clip's layer, wherever it falls within a device pixel,
// and makes no layer of its own; so does a cover picture kept at its size,
// before it arrives, when it arrives and once its copy of that size serves.
#include <gtest/gtest.h>

#include "music/MIcons.h"
#include "music/MusicModels.h"
#include "shell/ImgCache.h"
#include "ui/Frame.h"
#include "ui/Harness.h"
#include "ui/Ui.h"
#include "support/Images.h"
#include "support/Screen.h"

namespace {

using namespace ui;

using testimg::differing;

View coverView(int cv, double side, double corner, bool cut, QPointF at) {
  View cover = View(music::MCover{QStringLiteral("t1"), cv, cut ? corner : -1, cv ? side : 0})
                   .frame(side, side)
                   .clipShape(RoundedRectangle(corner));
  return cover.padding(Insets{at.y(), at.x(), 0, 0})
      .frame({.width = 90, .height = 90, .alignment = align::topLeading})
      .background(Rectangle().fill(QColor(0xF0, 0xEE, 0xFF)));
}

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

// A picture with detail in every pixel and a see-through band, so that any
// change in how it is scaled, cut or laid over its ground shows.
QImage detailed(int side) {
  QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      img.setPixel(x, y, y > side / 2 && y < side / 2 + 20 ? qPremultiply(qRgba(x % 256, 40, 200, 90))
                                                            : qRgb((x * 7 + y * 3) % 256, (x * x + y * 13) % 256, (x ^ y) % 256));
  return img;
}

TEST(CutCover, APictureKeptAtItsSizePaintsAsTheClippedStackWithoutALayer) {
  const QString path = *music::coverPath(QStringLiteral("t1"), 1);
  struct Case {
    double side, corner;
  };
  for (const Case& c : {Case{50, 12}, Case{46, 13}, Case{62, 12}})
    for (double scale : {1.0, 1.5, 2.0, 3.0})
      for (QPointF at : {QPointF(4, 4), QPointF(4.25, 5.5), QPointF(7.3, 3.0 / 7)})
        for (bool there : {false, true}) {
          SCOPED_TRACE(testing::Message() << c.side << "/" << c.corner << " at scale " << scale << " +" << at.x() << "," << at.y()
                                          << (there ? " with its picture" : " before its picture"));
          shell::ImgCache::c().removeAllObjects();
          if (there) shell::ImgCache::put(path, detailed(300));
          const Harness::Options o = testsupport::window({{90, 90}, scale});
          Harness plain(coverView(1, c.side, c.corner, false, at), o);
          const QImage want = plain.image();
          const quint64 before = clipLayersMade();
          Harness cut(coverView(1, c.side, c.corner, true, at), o);
          EXPECT_EQ(differing(cut.image(), want), 0) << "first paint";
          // Its copy of the frame's size made and taken, and painted again.
          cut.advance(1000);
          shell::ImgCache::finishDecodes();
          cut.settle();
          EXPECT_EQ(differing(cut.image(), want), 0) << "with its copy";
          EXPECT_EQ(differing(cut.image(), want), 0) << "from the kept cut";
          EXPECT_EQ(clipLayersMade(), before);
        }
  shell::ImgCache::c().removeAllObjects();
}

}  // namespace
