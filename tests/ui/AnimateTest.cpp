// Animations stepped with the virtual clock: implicit animations, springs,
// transitions in and out, timelines, and no ticking once all is still.
#include "ui/Fixture.h"

using namespace uitest;
using Animate = uitest::Fixture;

namespace {

// A dot and one button for each way of writing its state, so a test picks an animated, a plain or
// an unrelated change by the label it taps. The tap handlers capture the context by copy because
// they run after body has returned.
struct Mover {
  struct State {
    double x = 0;
    double alpha = 1;
    bool shown = false;
    // Body never reads this, so bumping it is a state write that leaves x and everything drawn as
    // they were.
    int other = 0;
  };
  std::optional<Animation> implicit;  // .animation(a, x) instead of withAnimation
  View body(Ctx<State>& c) const {
    View dot = box(20, 20).id("dot").offset(c->x, 0).opacity(c->alpha);
    // The animation is tied to x alone: a write that leaves x equal gives it nothing to animate.
    if (implicit) dot = dot.animation(*implicit, c->x);
    // Leading alignment puts the dot's left edge at 0 while x is 0, so the tests can read its
    // frame's left edge directly as the current offset.
    return VStack({.spacing = 0, .align = HGuide::Leading},
                  {dot,
                   Text("Сдвинуть").onTap([c] { withAnimation(Animation::linear(200), [&] { c.set(&State::x, 100.0); }); }),
                   Text("Сразу").onTap([c] { c.set(&State::x, 50.0); }),
                   Text("Погасить").onTap([c] { withAnimation(Animation::easeInOut(300), [&] { c.set(&State::alpha, 0.0); }); }),
                   Text("Другое").onTap([c] { c.update([](State& s) { ++s.other; }); }),
                   Text("Показать").onTap([c] { withAnimation(Animation::linear(200), [&] { c.update([](State& s) { s.shown = !s.shown; }); }); }),
                   when(c->shown, Text("Привет").transition(Transition::opacity() + Transition::move(Edge::Bottom)).id("hello"))});
  }
};

double dotX(Harness& h) { return h.findId("dot").frame.left(); }

TEST_F(Animate, WithAnimationMovesOverTimeAndAPlainWriteJumps) {
  mount(View(Mover{}));
  h->tap("Сдвинуть");  // the tap itself takes no time in the harness when there is no double tap
  EXPECT_NEAR(dotX(*h), 0, 0.5);
  // Halfway through 200 ms the dot is due at 50. It travels 0.5 points a millisecond, so the
  // tolerance of 8 is worth one 16 ms frame.
  h->advance(100);
  EXPECT_NEAR(dotX(*h), 50, 8);
  // 220 ms in all, past the 200 ms end, so the final value is exact and the clock must be empty.
  h->advance(120);
  EXPECT_NEAR(dotX(*h), 100, 0.01);
  EXPECT_EQ(h->clock().pending(), 0u) << "nothing ticks once still";

  h->tap("Сразу");
  // No advance comes before this check: a plain write has to land within the tap itself.
  EXPECT_NEAR(dotX(*h), 50, 0.01);

  h->tap("Погасить");
  h->advance(150);
  // Ease-in-out is symmetric, so 150 of 300 ms gives exactly 0.5. The " @" ends the number:
  // without it "Opacity 0" below would also match a fade still at 0.2.
  EXPECT_TRUE(h->dumpTree().contains("Opacity 0.5 @")) << qPrintable(h->dumpTree());
  h->advance(200);
  EXPECT_TRUE(h->dumpTree().contains("Opacity 0 @"));
}

TEST_F(Animate, ImplicitAnimationFollowsItsValueOnly) {
  mount(View(Mover{.implicit = Animation::easeOut(400)}));
  h->tap("Сразу");  // x changes: animated though written plainly
  EXPECT_NEAR(dotX(*h), 0, 0.5);
  h->advance(200);
  // At 200 of 400 ms a linear run from 0 to 50 would stand at 25, so a value above that shows the
  // easing curve is applied.
  double mid = dotX(*h);
  EXPECT_GT(mid, 25) << "ease-out covers more than half in the first half";
  EXPECT_LT(mid, 50);
  h->advance(300);
  EXPECT_NEAR(dotX(*h), 50, 0.01);
  h->tap("Другое");  // a change elsewhere animates nothing and starts no timer
  EXPECT_EQ(h->clock().pending(), 0u);
}

// An implicit animation belongs to the build in which its value changed: a
// view under it that later rebuilds on its own (a clock's tick) jumps.
TEST_F(Animate, AnImplicitAnimationIsNotTakenByALaterRebuildBelowIt) {
  // Inner keeps its own state, so its tap rebuilds it without Outer's body, where the animation is
  // declared.
  struct Inner {
    struct State {
      double x = 0;
    };
    View body(Ctx<State>& c) const {
      return VStack({.spacing = 0, .align = HGuide::Leading},
                    {box(20, 20).id("dot").offset(c->x, 0), Text("Сразу").onTap([c] { c.set(&State::x, c->x + 50); })});
    }
  };
  struct Outer {
    struct State {
      bool wide = false;
    };
    View body(Ctx<State>& c) const {
      return VStack({.spacing = 0, .align = HGuide::Leading},
                    {View(Inner{}).offset(c->wide ? 40.0 : 0.0, 0),
                     Text("Шире").onTap([c] { c.set(&State::wide, !c->wide); })})
          .animation(Animation::easeOut(400), c->wide);
    }
  };
  mount(View(Outer{}));
  h->tap("Шире");  // the value changed: the offset animates
  h->advance(100);
  // The bounds are loose on purpose: they only show that the offset is under way between 0 and 40.
  EXPECT_GT(dotX(*h), 1);
  EXPECT_LT(dotX(*h), 39);
  h->advance(400);
  EXPECT_NEAR(dotX(*h), 40, 0.01);
  h->tap("Сразу");  // the inner view alone rebuilds: no animation of its own
  // Outer's settled offset of 40 plus Inner's new 50 makes 90, reached with no time passing.
  EXPECT_NEAR(dotX(*h), 90, 0.01);
  EXPECT_EQ(h->clock().pending(), 0u);
}

// Samples the curves directly, without mounting a view. Progress 1 is the target, so a peak above
// 1.1 means overshooting by more than a tenth, while the spring with 1 as its second argument must
// never pass the target.
TEST_F(Animate, SpringOvershootsThenSettles) {
  Animation bouncy = Animation::spring(500, 0.4), stiff = Animation::spring(500, 1);
  double peak = 0, stiffPeak = 0;
  for (double t = 0; t < bouncy.length(); t += 5) peak = std::max(peak, bouncy.at(t));
  for (double t = 0; t < stiff.length(); t += 5) stiffPeak = std::max(stiffPeak, stiff.at(t));
  EXPECT_GT(peak, 1.1);
  EXPECT_LE(stiffPeak, 1.0);
  EXPECT_NEAR(bouncy.at(bouncy.length()), 1, 0.01);
  EXPECT_NEAR(Animation::easeInOut(300).at(150), 0.5, 1e-9);
}

TEST_F(Animate, TransitionsRunInAndOutAndALeavingViewTakesNoTaps) {
  mount(View(Mover{}));
  h->tap("Показать");
  ASSERT_TRUE(h->findId("hello"));
  h->advance(100);
  // 100 of 200 ms is half presence. The text has no terminator, so 0.52 would match too.
  EXPECT_TRUE(h->dumpTree().contains("Transition #hello presence=0.5")) << qPrintable(h->dumpTree());
  h->advance(150);
  EXPECT_FALSE(h->dumpTree().contains("presence="));

  // The button toggles, so this second tap starts the removal under the same 200 ms animation.
  h->tap("Показать");  // hides it, animated
  ASSERT_TRUE(h->findId("hello")) << "stays while it leaves";
  EXPECT_TRUE(h->dumpTree().contains("leaving"));
  auto f = h->findId("hello");
  // The view still has a frame to aim at, yet the hit test at its centre must find nothing.
  EXPECT_FALSE(hitTest(h->tree(), f.frame.center())) << "a leaving view is out of reach";
  h->advance(250);
  EXPECT_FALSE(h->findId("hello")) << "gone once its transition has run";
  EXPECT_EQ(h->clock().pending(), 0u);
}

TEST_F(Animate, TimelineRebuildsWhileShown) {
  struct Clocked {
    struct State {
      bool on = true;
    };
    View body(Ctx<State>& c) const {
      // The builder gets the clock's time in milliseconds, and integer division turns it into
      // whole seconds: 2999 would still read t=2.
      return VStack({when(c->on, TimelineView(1000, [](qint64 now) { return Text("t=" + QString::number(now / 1000)); })),
                     Text("Стоп").onTap([c] { c.set(&State::on, false); })});
    }
  };
  mount(View(Clocked{}));
  EXPECT_TRUE(h->find("t=0"));
  h->advance(1000);
  EXPECT_TRUE(h->find("t=1"));
  h->advance(2000);
  EXPECT_TRUE(h->find("t=3"));
  // A plain write on a view without a transition removes the timeline at once, so its timer must
  // be gone before any time passes.
  h->tap("Стоп");
  EXPECT_EQ(h->clock().pending(), 0u) << "a timeline that is not shown does not tick";
}

TEST_F(Animate, FramesAndColoursMoveToo) {
  struct Grow {
    struct State {
      bool big = false;
    };
    View body(Ctx<State>& c) const {
      // One flag drives both colour and width, so a single animated write must move a paint value
      // and a layout value together.
      return VStack({Rectangle().fill(c->big ? QColor(255, 0, 0) : QColor(0, 0, 255)).frame(c->big ? 200 : 100, 50).id("r"),
                     Text("Больше").onTap([c] { withAnimation(Animation::linear(100), [&] { c.set(&State::big, true); }); })});
    }
  };
  mount(View(Grow{}));
  EXPECT_NEAR(h->findId("r").frame.width(), 100, 0.01);
  h->tap("Больше");
  h->advance(50);
  // A layout last done at 48 ms, the third 16 ms frame, gives 148, which the tolerance of 2 still
  // admits.
  EXPECT_NEAR(h->findId("r").frame.width(), 150, 2);
  // Halfway between blue and red each channel is 127.5, which may round to 7F or 80, hence the
  // three spellings.
  EXPECT_TRUE(h->dumpTree().contains("fill #80007F") || h->dumpTree().contains("fill #7F0080") ||
              h->dumpTree().contains("fill #800080"))
      << qPrintable(h->dumpTree());
  h->advance(70);  // layout follows the frames (every 16 ms) up to the end
  EXPECT_NEAR(h->findId("r").frame.width(), 200, 0.01);
  EXPECT_TRUE(h->dumpTree().contains("fill #FF0000"));
}

}  // namespace
