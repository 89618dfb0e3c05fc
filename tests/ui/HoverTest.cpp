// The mouse pointer resting over views: what it lights, what clears it, and
// that it stays out of the way of presses, kept rows and redraws.
#include <QGuiApplication>
#include <QPainter>
#include <map>
#include <QTest>

#include "ui/Fixture.h"
#include "ui/Frame.h"
#include "ui/Hover.h"
#include "ui/Window.h"

using namespace uitest;

namespace {

const QColor kBack(0x10, 0x10, 0x14);
const QColor kLit(0x50, 0x50, 0x60);  // plain enough to find in a picture
constexpr double kRowH = 40;

// A list of pressable rows that light under the pointer, a button that
// opens a sheet, and a row that is disabled.
struct List {
  int* taps = nullptr;
  std::map<int, int>* told = nullptr;  // row -> hover changes it was told
  struct State {
    bool sheet = false;
    ScrollCtl scroll;
  };
  View body(Ctx<State>& c) const {
    std::vector<int> rows;
    for (int i = 0; i < 100; ++i) rows.push_back(i);
    int* t = taps;
    std::map<int, int>* seen = told;
    View list = ScrollView({.indicators = false, .ctl = c->scroll},
                           LazyVStack({.spacing = 0, .estimate = kRowH}, rows, [](int i) { return i; }, [t, seen](int i) {
                             return Text("Ряд " + QString::number(i))
                                 .frame({.maxWidth = inf, .height = kRowH, .alignment = align::leading})
                                 .contentShape(Rectangle())
                                 .onTap([t] { ++*t; })
                                 .hoverFill(kLit)
                                 .onHover([seen, i](bool) { ++(*seen)[i]; })
                                 .disabled(i == 7);
                           }));
    return VStack({.spacing = 0}, {Text("Лист").padding(10).onTap([c] { c.set(&State::sheet, true); }), list})
        .background(Rectangle().fill(kBack))
        .sheet(c.bind(&State::sheet), [] { return Text("Открыт"); });
  }
};

class HoverTest : public Fixture {
 protected:
  void SetUp() override {
    mount(View(List{&taps, &told}), {300, 400});
    h->settle();
  }
  QRectF row(int i) { return h->find("Ряд " + QString::number(i)).frame; }
  // The colour right of the row's text: the list's back or the highlight.
  QColor at(QPointF p) { return h->image().pixelColor(p.toPoint()); }
  bool lit(int i) {
    const QRectF r = row(i);
    return !r.isEmpty() && at(QPointF(280, r.center().y())) == kLit;
  }
  void point(QPointF p) {
    h->tree().hover().move(p);
    h->settle();
  }
  QPointF over(int i) { return QPointF(200, row(i).center().y()); }

  int taps = 0;
  std::map<int, int> told;
};

TEST_F(HoverTest, ThePointerLightsTheRowUnderItAndLeavingClearsIt) {
  EXPECT_FALSE(lit(3));
  point(over(3));
  EXPECT_TRUE(lit(3));
  EXPECT_FALSE(lit(2));
  EXPECT_FALSE(lit(4));
  EXPECT_EQ(h->tree().hover().count(), 2u);  // the fill's view and the row's own handler
  point(over(4));
  EXPECT_FALSE(lit(3));
  EXPECT_TRUE(lit(4));
  EXPECT_EQ(told[3], 2);  // on, off
  h->tree().hover().leave();
  h->settle();
  EXPECT_FALSE(lit(4));
  EXPECT_EQ(h->tree().hover().count(), 0u);
  // A row that does not act on a click does not light.
  point(over(7));
  EXPECT_FALSE(lit(7));
  EXPECT_EQ(told[7], 0);
}

TEST_F(HoverTest, AScrollUnderAStillPointerMovesTheLightToTheRowNowThere) {
  const QPointF p = over(3);
  point(p);
  ASSERT_TRUE(lit(3));
  ASSERT_TRUE(h->scroll(p, -kRowH * 5));  // five rows further down
  h->settle();
  EXPECT_TRUE(lit(8));
  EXPECT_FALSE(lit(3));
  EXPECT_EQ(told[3], 2);
  EXPECT_NEAR(row(8).center().y(), p.y(), 1);
}

TEST_F(HoverTest, APressStillTapsAndTheRowStaysLit) {
  point(over(2));
  ASSERT_TRUE(h->tap(over(2)));
  EXPECT_EQ(taps, 1);
  h->tree().hover().move(over(2));  // the button comes up where it went down
  h->settle();
  EXPECT_TRUE(lit(2));
  EXPECT_EQ(told[2], 1);  // lit once, never blinked off by the press
}

TEST_F(HoverTest, ASheetOverTheRowClearsItsLight) {
  point(over(5));
  ASSERT_TRUE(lit(5));
  ASSERT_TRUE(h->tap("Лист"));
  h->settle();
  ASSERT_TRUE(h->find("Открыт"));
  EXPECT_EQ(told[5], 2);
  EXPECT_EQ(h->tree().hover().count(), 0u);
  h->dismiss();
  h->settle();
  EXPECT_TRUE(lit(5)) << "back under the still pointer once the sheet is gone";
}

// Redraws that move nothing under the pointer tell no view anything and
// rebuild nothing; with no pointer over the window nothing is looked at.
TEST_F(HoverTest, RedrawsUnderAStillPointerChangeNothing) {
  point(over(1));
  const int builds = h->tree().builds;
  const auto before = told;
  h->resize({300, 420});  // a new layout, the same row under the pointer
  h->settle();
  EXPECT_EQ(told, before);
  EXPECT_EQ(h->tree().builds, builds);
  h->tree().hover().leave();
  h->settle();
  const int after = h->tree().builds;
  h->resize({300, 400});
  h->settle();
  EXPECT_EQ(h->tree().builds, after);
}

// A lit row is painted again, never copied from the image kept of it unlit;
// every frame equals painting every row afresh.
TEST(HoverKeptRows, ALitRowIsPaintedAgainNotCopied) {
  async::ScopedVirtualClock vc;
  int taps = 0;
  std::map<int, int> told;
  Tree tree(View(List{&taps, &told}).frame({.width = 300, .height = 400, .alignment = align::topLeading}));
  tree.setSize({300, 400});
  FrameBuffer fb;
  auto frame = [&] {
    for (int i = 0; i < 5; ++i) {
      async::drain();
      tree.update();
    }
    fb.paint(tree, 2, Qt::black);
  };
  auto fresh = [&] {
    forgetKeptRows();
    QImage img(600, 800, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    img.fill(Qt::black);
    QPainter p(&img);
    tree.paint(p, QRectF(0, 0, 300, 400), 2);
    return img;
  };
  frame();
  frame();  // the rows are kept now
  const auto rowY = [&](int i) {
    auto f = collect(tree, [i](const Node& n) { return n.elem->text() == "Ряд " + QString::number(i); });
    return f.empty() ? -1.0 : f[0].frame.center().y();
  };
  for (int i : {3, 4}) {
    tree.hover().move(QPointF(200, rowY(i)));
    frame();
    EXPECT_EQ(fb.image().pixelColor(560, int(rowY(i) * 2)), kLit) << i;
    EXPECT_EQ(differingPixels(fb.image(), fresh()), 0) << i;
  }
  EXPECT_NE(fb.image().pixelColor(560, int(rowY(3) * 2)), kLit);
  tree.hover().leave();
  frame();
  EXPECT_EQ(differingPixels(fb.image(), fresh()), 0);
  EXPECT_NE(fb.image().pixelColor(560, int(rowY(4) * 2)), kLit);
}

// The window feeds the pointer: a mouse move lights, leaving clears, and a
// click still clicks.
TEST(HoverWindow, MouseMovesLightAndLeavingTheWindowClears) {
  async::ScopedVirtualClock vc;
  int taps = 0;
  std::map<int, int> told;
  Window w(View(List{&taps, &told}));
  w.resize(300, 400);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  auto settle = [&] {
    for (int i = 0; i < 20; ++i) {
      async::drain();
      w.tree().update();
    }
  };
  settle();
  auto f = collect(w.tree(), [](const Node& n) { return n.elem->text() == "Ряд 2"; });
  ASSERT_EQ(f.size(), 1u);
  const QPoint p(200, int(f[0].frame.center().y()));
  QTest::mouseMove(&w, p);
  settle();
  EXPECT_EQ(told[2], 1);
  EXPECT_EQ(w.cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(&w, Qt::LeftButton, {}, p);
  settle();
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(told[2], 1);
  QEvent leave(QEvent::Leave);
  QGuiApplication::sendEvent(&w, &leave);
  settle();
  EXPECT_EQ(told[2], 2);
  EXPECT_EQ(w.tree().hover().count(), 0u);
}

}  // namespace
