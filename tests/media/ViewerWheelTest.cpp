// The picture viewer zooms with a plain wheel turn, as desktop picture
// viewers do, between the same bounds as a pinch.
#include <gtest/gtest.h>

#include "../shell/ShellFixture.h"
#include "media/Viewers.h"
#include "ui/Ui.h"

namespace {

using media::ImageViewer;

class ViewerWheel : public shelltest::ShellTest {
 protected:
  // The scale the picture is drawn at.
  double shown() {
    auto all = h->findAll([](const ui::Node& n) { return n.name() == "ScaleEffect"; });
    if (all.empty()) return 0;
    return all.front().node->elem->hitTransform(*all.front().node).m11();
  }
};

TEST_F(ViewerWheel, WheelZoomsInAndOutWithinBounds) {
  mount(ImageViewer{"/api/mod/att/p1", [] {}});
  h->settle();
  const QPointF mid(195, 422);
  ASSERT_DOUBLE_EQ(shown(), 1);
  struct Step {
    double dy;
    double scale;
  } steps[] = {
      {120, ImageViewer::wheelFactor(120)},   // one notch away from the user: in
      {120, ImageViewer::wheelFactor(240)},   // another
      {-120, ImageViewer::wheelFactor(120)},  // back one
      {-2000, 1},                             // never below the whole picture
      {4000, ImageViewer::kMaxScale},         // nor beyond five times
  };
  for (const auto& s : steps) {
    EXPECT_TRUE(h->scroll(mid, s.dy)) << s.dy;
    h->settle();
    EXPECT_NEAR(shown(), s.scale, 1e-9) << s.dy;
  }
  // A pinch goes on from where the wheel left the picture.
  h->pinch(mid, 0.5);
  h->settle();
  EXPECT_NEAR(shown(), ImageViewer::kMaxScale * 0.5, 1e-9);
  // A double click returns to the whole picture.
  for (int i = 0; i < 2; ++i) {
    h->input().press(mid);
    h->input().release(mid);
  }
  h->advance(400);
  EXPECT_NEAR(shown(), 1, 1e-9);
}

}  // namespace
