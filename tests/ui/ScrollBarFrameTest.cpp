// The scroll bar in frames repainted only where they changed: after any
// scroll, however small, the frame is the one a full paint makes, with the
// bar drawn once, where it is now.
#include <QDir>
#include <QPainter>

#include "ui/Fixture.h"
#include "ui/Frame.h"
#include "ui/Input.h"
#include "ui/Scroll.h"

using namespace uitest;

namespace {

constexpr Size kSize{200, 300};

// Short lines at the left: nothing else repaints the column of the bar, so
// only the bar's own damage can clear where it was.
View sparseList(const ScrollCtl& ctl, int lines) {
  std::vector<View> rows;
  for (int i = 0; i < lines; ++i) rows.push_back(Text(QString::number(i)).font(Font::system(13)).frame({.height = 40, .alignment = align::leading}));
  return ScrollView({.ctl = ctl}, VStack({.spacing = 0, .align = HGuide::Leading}, std::move(rows)).padding(Edge::Horizontal, 12))
      .frame(kSize.w, kSize.h)
      .background(Rectangle().fill(QColor(0x0B, 0x0B, 0x10)));
}

QImage fullPaint(Tree& t, double scale, QImage::Format f) {
  QImage img(int(std::ceil(kSize.w * scale)), int(std::ceil(kSize.h * scale)), f);
  img.setDevicePixelRatio(scale);
  img.fill(Qt::black);
  QPainter p(&img);
  t.paint(p, QRectF(0, 0, kSize.w, kSize.h), scale);
  return img;
}

TEST(ScrollBarFrames, EveryFrameAfterSubPixelScrollsEqualsAFullPaint) {
  struct Step {
    const char* name;
    double dy;  // wheel travel, points (negative: down the list)
  };
  const Step steps[] = {
      {"a tenth of a point", -0.1}, {"again", -0.1},       {"a third", -0.3},   {"an eighth", -0.125},
      {"a whole point", -1},        {"a fifth back", 0.2}, {"a sixth", -0.17}, {"half a point", -0.5},
  };
  for (double scale : {1.0, 1.5, 2.0}) {
    for (int lines : {16, 60}) {
      ScrollCtl ctl;
      Tree tree(sparseList(ctl, lines));
      tree.setSize(kSize);
      tree.update();
      FrameBuffer fb;
      fb.paint(tree, scale, Qt::black);
      Input in(tree);
      in.wheel({100, 150}, {0, -37});
      tree.update();
      fb.paint(tree, scale, Qt::black);
      for (const Step& st : steps) {
        in.wheel({100, 150}, {0, st.dy});
        tree.update();
        fb.paint(tree, scale, Qt::black);
        const QImage want = fullPaint(tree, scale, fb.image().format());
        const int n = differingPixels(fb.image(), want);
        EXPECT_EQ(n, 0) << st.name << " at scale " << scale << ", " << lines << " lines";
        if (n) {
          QDir().mkpath(KELVO_TEST_OUT);
          fb.image().save(QStringLiteral(KELVO_TEST_OUT "/scroll-bar-frame-got.png"));
          want.save(QStringLiteral(KELVO_TEST_OUT "/scroll-bar-frame-want.png"));
        }
      }
      if (scale == 2 && lines == 60) {
        QDir().mkpath(KELVO_TEST_OUT);
        fb.image().save(QStringLiteral(KELVO_TEST_OUT "/scroll-bar-frame-2x.png"));
      }
    }
  }
}

}  // namespace
