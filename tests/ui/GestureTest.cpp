// Gestures as a user feels them: which view takes a tap, a double tap, a
// long press, a right click, a drag or a pinch.
#include "ui/Fixture.h"

using namespace uitest;
using Gestures = uitest::Fixture;

namespace {

// Each test makes its own copy, so every counter starts at zero and the numbers expected below are
// running totals within a single test.
struct Counts {
  int tap = 0, dbl = 0, lng = 0, outer = 0;
};

TEST_F(Gestures, DoubleTapWinsOverTapAndASingleTapWaitsForIt) {
  Counts c;
  // Both recognisers sit on the same view, so they compete for the same presses; a single tap can
  // only be decided once a second one is ruled out.
  mount(box(100, 100).onTapGesture(2, [&] { ++c.dbl; }).onTap([&] { ++c.tap; }).id("b"));
  QPointF at = frameOf(*h, "b").center();
  EXPECT_TRUE(h->doubleTap(at));
  EXPECT_EQ(c.dbl, 1);
  EXPECT_EQ(c.tap, 0);
  // Moves the clock on so that a single tap still pending from the double tap would show up in the
  // count.
  h->advance(1000);
  EXPECT_EQ(c.tap, 0) << "the first tap of a double tap never fires alone";

  // Raw press and release leave the clock alone, which lets the test look at the state while the
  // single tap is still undecided.
  h->input().press(at);
  h->input().release(at);
  EXPECT_EQ(c.tap, 0) << "a single tap waits for a possible second one";
  // One millisecond past the interval is enough to settle the pending tap.
  h->advance(Input::kDoubleTapMs + 1);
  EXPECT_EQ(c.tap, 1);

  // Two taps further apart in time than the double-tap interval are two taps.
  EXPECT_TRUE(h->tap(at));
  // Nothing advances the clock between these two calls, so the test relies on tap() itself letting
  // the double-tap interval run out. The total is then 1 + 2 = 3.
  EXPECT_TRUE(h->tap(at));
  EXPECT_EQ(c.tap, 3);
  EXPECT_EQ(c.dbl, 1);
}

TEST_F(Gestures, ATapWithoutADoubleTapFiresAtOnce) {
  int taps = 0;
  mount(box(100, 100).onTap([&] { ++taps; }).id("b"));
  QPointF at = frameOf(*h, "b").center();
  // No time passes between the release and the check, so a tap that was deferred at all would fail
  // here.
  h->input().press(at);
  h->input().release(at);
  EXPECT_EQ(taps, 1);
}

TEST_F(Gestures, LongPressNeedsItsDurationAndStaysWithinItsTravel) {
  Counts c;
  mount(box(200, 200).onLongPress([&] { ++c.lng; }, {.minDuration = 400, .maxDistance = 10}).onTap([&] { ++c.tap; }).id("b"));
  QPointF at = frameOf(*h, "b").center();
  // 450 ms is past the 400 ms minimum, so the long press fires during the hold and the release
  // must not add a tap.
  EXPECT_TRUE(h->longPress(at, 450));
  EXPECT_EQ(c.lng, 1);
  EXPECT_EQ(c.tap, 0) << "letting go after a long press is not a tap";

  h->longPress(at, 300);  // too short: a tap
  EXPECT_EQ(c.lng, 1);
  EXPECT_EQ(c.tap, 1);

  // The press lasts 100 + 500 = 600 ms, well over 400, so only the 30 points of travel, against 10
  // allowed, can stop the long press. The same travel must also rule out the tap on release.
  h->input().press(at);
  h->advance(100);
  h->input().move(at + QPointF(30, 0));  // travelled too far
  h->advance(500);
  h->input().release(at + QPointF(30, 0));
  h->settle();
  EXPECT_EQ(c.lng, 1);
  EXPECT_EQ(c.tap, 1);
}

TEST_F(Gestures, ContextMenuOpensByLongPressOrRightClickAndRunsItsItems) {
  int deleted = 0, copied = 0;
  mount(box(200, 100).contextMenu({{.title = "Копировать", .action = [&] { ++copied; }},
                                   {.title = "Удалить", .action = [&] { ++deleted; }, .destructive = true}})
            .id("row"),
        {390, 600});
  QPointF at = frameOf(*h, "row").center();
  EXPECT_FALSE(h->find("Удалить"));
  EXPECT_TRUE(h->rightClick(at));
  auto del = h->find("Удалить");
  // Asserted, not just expected, because the tap below needs the item that was found.
  ASSERT_TRUE(del);
  // Matches literal text of the tree dump, so a change to the dump format breaks this check as
  // well as a change of colour.
  EXPECT_TRUE(h->dumpTree().contains("Удалить\" 17 regular lines<=1 #FF")) << "destructive items are red";
  EXPECT_TRUE(h->tap(del));
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(h->find("Удалить")) << "choosing an item closes the menu";

  EXPECT_TRUE(h->longPress(at));
  ASSERT_TRUE(h->find("Копировать"));
  // A tap outside the menu closes it without choosing.
  EXPECT_TRUE(h->tap(QPointF(380, 590)));
  EXPECT_FALSE(h->find("Копировать"));
  EXPECT_EQ(copied, 0);

  // The tap outside closed the menu, so it has to be opened again before Esc has anything to
  // close.
  h->rightClick(at);
  EXPECT_TRUE(h->dismiss()) << "Esc closes the menu";
  EXPECT_FALSE(h->find("Копировать"));
}

TEST_F(Gestures, SpatialTapReportsWhereInTheView) {
  TapInfo got;
  mount(box(100, 100).onTapAt([&](TapInfo t) { got = t; }).padding(50).id("p"));
  // The padding puts the box's corner at (50, 50), so a tap at (60, 75) in the window is (10, 25)
  // in the box.
  h->tap(QPointF(60, 75));
  EXPECT_EQ(got.local, QPointF(10, 25));
  EXPECT_EQ(got.window, QPointF(60, 75));
}

TEST_F(Gestures, DragStartsAfterItsMinimumDistanceAndCancelsTheTap) {
  std::vector<QPointF> moves;
  QPointF endedAt;
  int taps = 0;
  mount(box(300, 300)
            .onDrag({.minDistance = 20,
                     .changed = [&](const DragValue& v) { moves.push_back(v.translation()); },
                     .ended = [&](const DragValue& v) { endedAt = v.translation(); }})
            .onTap([&] { ++taps; }));
  h->drag({100, 100}, {115, 100}, 100, 3);  // 15 points: below the minimum
  EXPECT_TRUE(moves.empty());
  EXPECT_EQ(taps, 0) << "a press that moved past the tap slop is no tap";
  // Travels 100 points down in 10 steps. Translation counts from the press, not from where the
  // drag was recognised: the first report is already at least 20 and the last is the full 100.
  h->drag({100, 100}, {100, 200}, 160, 10);
  ASSERT_FALSE(moves.empty());
  EXPECT_GE(moves.front().y(), 20);
  EXPECT_EQ(endedAt, QPointF(0, 100));
}

TEST_F(Gestures, InnerViewWinsUnlessTheOuterOneIsHighPriorityOrSimultaneous) {
  struct Case {
    GesturePriority outer;
    int wantInner, wantOuter;
  } cases[] = {
      {GesturePriority::Normal, 1, 0},
      {GesturePriority::High, 0, 1},
      {GesturePriority::Simultaneous, 1, 1},
  };
  // Every priority gets a freshly mounted tree and its own counters, so no case sees the taps of
  // another.
  for (const Case& k : cases) {
    int inner = 0, outer = 0;
    // The 50-point box with 20 points of padding makes an outer view of 90 by 90. The point (45,
    // 45) lies in both views, while (5, 5) lies in the padding alone.
    mount(box(50, 50).onTap([&] { ++inner; }).padding(20).background(Rectangle().fill(QColor(Qt::red)))
              .onTapGesture(1, [&] { ++outer; }, k.outer));
    h->tap(QPointF(45, 45));
    EXPECT_EQ(inner, k.wantInner) << int(k.outer);
    EXPECT_EQ(outer, k.wantOuter) << int(k.outer);
    inner = outer = 0;
    h->tap(QPointF(5, 5));  // on the outer view only
    EXPECT_EQ(outer, 1) << int(k.outer);
  }
}

TEST_F(Gestures, HitTestingFollowsZOrderAndHonoursHitTestingClipsShapesAndDisabled) {
  int below = 0, above = 0, clippedTaps = 0, spacerTaps = 0, disabledTaps = 0;
  // With no spacing the rows start at y = 0, 50, 100, 150 and 200, and the taps below pick a row
  // by y. Four rows share the counter below, so its expected values add up from one tap to the
  // next.
  mount(VStack({.spacing = 0}, {
      ZStack({box(100, 50).onTap([&] { ++below; }), box(100, 50).onTap([&] { ++above; }).id("top")}),
      ZStack({box(100, 50).onTap([&] { ++below; }), box(100, 50).onTap([&] { ++above; }).allowsHitTesting(false)}),
      ZStack(align::top, {box(100, 50).onTap([&] { ++below; }),
                 box(100, 200).onTap([&] { ++clippedTaps; }).frame(100, 20, align::top).clipped()}),
      HStack({Text("a"), Spacer()}).frame(200, 50).contentShape(Rectangle()).onTap([&] { ++spacerTaps; }),
      ZStack({box(100, 50).onTap([&] { ++below; }), box(100, 50).onTap([&] { ++disabledTaps; }).disabled()}),
  }));
  h->tap(QPointF(50, 25));
  EXPECT_EQ(above, 1) << "the view drawn last takes the tap";
  EXPECT_EQ(below, 0);
  h->tap(QPointF(50, 75));
  EXPECT_EQ(below, 1) << "a view that allows no hit testing lets the tap through";
  // The third row's upper box is 200 high but clipped to 20, so it shows only from y = 100 to 120.
  // At 140 the box beneath gets the tap; at 105 the clipped one does.
  h->tap(QPointF(50, 140));
  EXPECT_EQ(clippedTaps, 0) << "a clipped-away part takes no taps";
  EXPECT_EQ(below, 2);
  h->tap(QPointF(50, 105));
  EXPECT_EQ(clippedTaps, 1);
  h->tap(QPointF(150, 175));
  EXPECT_EQ(spacerTaps, 1) << "a content shape makes the empty part tappable";
  EXPECT_FALSE(h->tap(QPointF(50, 225)));
  EXPECT_EQ(disabledTaps, 0);
  EXPECT_EQ(below, 2) << "a disabled view absorbs the tap";
}

TEST_F(Gestures, PinchAndControlWheelMagnify) {
  std::vector<double> scales;
  double ended = 0;
  mount(box(200, 200).onMagnify([&](double s) { scales.push_back(s); }, [&](double s) { ended = s; }));
  EXPECT_TRUE(h->pinch({100, 100}, 1.5));
  EXPECT_DOUBLE_EQ(ended, 1.5);
  // Drops the pinch's values so that the check below sees only what the wheel reported.
  scales.clear();
  EXPECT_TRUE(h->input().wheel({100, 100}, {0, 120}, Qt::ControlModifier));
  ASSERT_FALSE(scales.empty());
  EXPECT_GT(scales.back(), 1) << "Ctrl + wheel away from the user zooms in";
}

TEST_F(Gestures, LinkRunInsideTextOpensThroughTheEnvironment) {
  std::vector<QUrl> opened;
  int taps = 0;
  mount((Text("читать ") + Text("условия").link("https://kelvo.example/terms")).onTap([&] { ++taps; }).openURL([&](const QUrl& u) {
    opened.push_back(u);
  }));
  auto t = h->findAll([](const Node& n) { return n.name() == "Text"; });
  // Joining the two runs must give one Text node; the link is then a range inside it, not a view
  // of its own.
  ASSERT_EQ(t.size(), 1u);
  QRectF f = t[0].frame;
  // Five points in from the right edge falls on the linked last run, and five in from the left on
  // the plain first one.
  h->tap(QPointF(f.right() - 5, f.center().y()));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toString(), "https://kelvo.example/terms");
  EXPECT_EQ(taps, 0);
  h->tap(QPointF(f.left() + 5, f.center().y()));
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(taps, 1) << "outside the link the text's own tap runs";
}

TEST_F(Gestures, ButtonTakesTapsOnItsWholeFrameUnlessDisabled) {
  int taps = 0;
  bool enabled = true;
  mount(VStack({Button(HStack({Text("Готово"), Spacer()}).frame(200, 44), [&] { ++taps; }).disabled(!enabled).id("b")}));
  QRectF f = frameOf(*h, "b");
  EXPECT_TRUE(h->tap(QPointF(f.right() - 5, f.center().y()))) << "the empty part of the label counts";
  EXPECT_EQ(taps, 1);
  enabled = false;
  // The flag is read when the tree is built, so changing it needs a new root. The tap reuses the
  // old frame f, so this root must leave the button where it was.
  h->setRoot(VStack({Button(HStack({Text("Готово"), Spacer()}).frame(200, 44), [&] { ++taps; }).disabled(!enabled).id("b")})
                 .frame({.width = 300, .height = 300, .alignment = align::topLeading}));
  EXPECT_FALSE(h->tap(QPointF(f.right() - 5, f.center().y())));
  EXPECT_EQ(taps, 1);
}

TEST_F(Gestures, ScaledAndRotatedViewsAreHitWhereTheyAreDrawn) {
  int taps = 0;
  // Scaling is about the centre, so the box is drawn from 25 to 75 on both axes: (10, 10) misses
  // and (30, 30) hits.
  mount(box(100, 100).onTap([&] { ++taps; }).scaleEffect(0.5));
  EXPECT_FALSE(h->tap(QPointF(10, 10))) << "shrunk away from the corner";
  EXPECT_TRUE(h->tap(QPointF(30, 30)));
  // Upright, the bar covers x from 40 to 60 over the full height. The point (15, 50) would hit it
  // unrotated, so a miss there shows that hit testing follows the rotation.
  auto g = own(box(100, 20).onTap([&] { ++taps; }).rotationEffect(90).frame(100, 100));
  EXPECT_TRUE(g->tap(QPointF(50, 15))) << "turned upright, it covers the column through the centre";
  EXPECT_FALSE(g->tap(QPointF(15, 50)));
  EXPECT_EQ(taps, 2);
}

}  // namespace
