// The full player's blurred cover told the ground it lies on: kept already
// laid over that ground, it must paint what the ground and the blurred cover
// paint one over the other, in either of the window's pixel formats, at any
// scale, on whole device pixels or between them, and faded.
#include <gtest/gtest.h>

#include "music/MBackdrop.h"
#include "ui/Frame.h"
#include "ui/Harness.h"
#include "ui/Ui.h"

namespace {

using namespace ui;

QImage backdrop(bool told, double scale, double dy, QImage::Format format, double fade) {
  const QColor ground(0x07, 0x09, 0x13);
  View v = ZStack({Rectangle().fill(ground), View(music::MBlurBG{QStringLiteral("t1"), 0, 2.2, 60, 0.9, told ? ground : QColor()})})
               .opacity(fade)
               .frame(120, 200)
               .padding(Insets{dy, 0, 0, 0})
               .frame({.width = 120, .height = 210, .alignment = align::topLeading});
  Tree t(v);
  t.setSize({120, 210});
  t.update();
  FrameBuffer fb;
  fb.setFormat(format);
  fb.paint(t, scale, QColor(0x20, 0xC0, 0x40));
  return fb.image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(BlurredCover, LaidOnItsGroundPaintsAsTheGroundAndTheCoverOverIt) {
  for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32})
    for (double scale : {1.0, 1.5, 2.0, 3.0})
      for (double dy : {0.0, 0.25, 3.0})
        for (double fade : {1.0, 0.6}) {
          SCOPED_TRACE(testing::Message() << "format " << format << " scale " << scale << " dy " << dy << " fade " << fade);
          const QImage want = backdrop(false, scale, dy, format, fade);
          for (int i = 0; i < 2; ++i) {  // laid, then the laid picture found again
            const QImage got = backdrop(true, scale, dy, format, fade);
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(got, want) << "paint " << i;
          }
        }
}

}  // namespace
