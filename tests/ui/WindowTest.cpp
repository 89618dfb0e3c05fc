// The window host lays the tree out at its size and turns clicks into taps.
#include <QTest>

#include "ui/Fixture.h"
#include "ui/Window.h"

using namespace uitest;

namespace {

TEST(Window, LaysOutAtItsSizeAndTaps) {
  async::ScopedVirtualClock vc;
  int taps = 0;
  Window w(VStack({Text("Нажми").padding(20).background(Rectangle().fill(QColor(Qt::darkGray))).onTap([&] { ++taps; })}));
  w.resize(300, 500);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  async::drain();
  w.tree().update();
  EXPECT_EQ(w.tree().size(), (Size{300, 500}));
  auto found = collect(w.tree(), [](const Node& n) { return n.name() == "Text"; });
  ASSERT_EQ(found.size(), 1u);
  QPoint centre = found[0].frame.center().toPoint();
  QTest::mouseClick(&w, Qt::LeftButton, {}, centre);
  EXPECT_EQ(taps, 1);
  QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(5, 5));  // nothing there
  EXPECT_EQ(taps, 1);
  // A press that moves too far is not a tap.
  QTest::mousePress(&w, Qt::LeftButton, {}, centre);
  QTest::mouseRelease(&w, Qt::LeftButton, {}, centre + QPoint(30, 0));
  EXPECT_EQ(taps, 1);
}

}  // namespace
