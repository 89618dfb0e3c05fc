// Sizing and placement rules of the layout: stacks, spacers, frames,
// padding, alignment, layers and custom layouts. Each expected number follows
// from the proposal rules (the parent proposes, the child chooses, the parent
// places).
#include "ui/Fixture.h"

using namespace uitest;
using Layouts = uitest::Fixture;

namespace {

// One row of a rule table: a view tree, the window it is laid out in and the frames expected
// afterwards. The tables below are aggregates of these, so the order of the fields matters to
// every entry.
struct Case {
  const char* name;
  // A function rather than a finished View, so the tables built at static initialization hold only
  // a recipe and the views are created inside the running test.
  std::function<View()> view;  // the views to check carry ids "a", "b", "c"
  Size window;
  // Frames are in window coordinates, not relative to the parent stack. Only the ids listed here
  // are checked; containers can be listed too, as "s", "z" and "f" are.
  std::vector<std::pair<const char*, QRectF>> frames;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name as the parameter,
// instead of a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Fixture already brings the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class Rules : public Fixture, public ::testing::WithParamInterface<Case> {};

TEST_P(Rules, Frames) {
  const Case& c = GetParam();
  mount(c.view(), c.window);
  // EXPECT rather than ASSERT lets one run report every wrong frame of a case, each with the laid
  // out tree beside it.
  for (auto& [id, want] : c.frames) EXPECT_EQ(frameOf(*h, id), want) << c.name << " / " << id << "\n" << qPrintable(h->dumpTree());
}

// In the first case the spacer gets 300 - 50 - 70 less two spacings of 10, which is 160. A spacer
// has no size across the stack, hence the zero heights and widths below; under default centring in
// a 50-point height it lands at y 25. Content that is too long still starts at 0: 80 + 30 + 40
// gives a stack 150 wide in a window of 100.
const Case kStacks[] = {
    {"spacer takes what fixed children leave",
     [] { return HStack({.spacing = 10, .align = VGuide::Top}, {box(50, 20).id("a"), Spacer().id("b"), box(70, 30).id("c")}); },
     {300, 100},
     {{"a", {0, 0, 50, 20}}, {"b", {60, 0, 160, 0}}, {"c", {230, 0, 70, 30}}}},
    {"least flexible child is served first",
     [] {
       // "b" can grow least, so it is served first: its equal share is 100 and it takes 60. The
       // 240 left are split into 120 each for "a" and "c", while placement keeps the written
       // order.
       return HStack({.spacing = 0}, {flex().id("a"), flex().frame({.maxWidth = 60}).id("b"), flex().id("c")});
     },
     {300, 50},
     {{"a", {0, 0, 120, 50}}, {"b", {120, 0, 60, 50}}, {"c", {180, 0, 120, 50}}}},
    {"higher layout priority gets space first",
     [] { return HStack({.spacing = 0}, {flex().id("a"), flex().frame({.maxWidth = 200}).layoutPriority(1).id("b")}); },
     {300, 50},
     {{"a", {0, 0, 100, 50}}, {"b", {100, 0, 200, 50}}}},
    {"spacers only share what the other children leave",
     [] { return HStack({.spacing = 0}, {flex().frame({.maxWidth = 250}).id("a"), Spacer().id("b")}); },
     {300, 50},
     {{"a", {0, 0, 250, 50}}, {"b", {250, 25, 50, 0}}}},
    {"the last child is served after a more flexible one before it only when it is less flexible",
     [] {
       // "a" can vary by 80 and "b" by only 20, so "b" goes first, is offered 50 and takes 40,
       // leaving 60 for "a". Served in written order, "a" would stop at 50 and 10 points would go
       // unused.
       return HStack({.spacing = 0}, {flex().frame({.minWidth = 10, .maxWidth = 90}).id("a"),
                                      flex().frame({.minWidth = 20, .maxWidth = 40}).id("b")});
     },
     {100, 50},
     {{"a", {0, 0, 60, 50}}, {"b", {60, 0, 40, 50}}}},
    {"the last child after rigid ones takes what they leave",
     [] { return HStack({.spacing = 6}, {box(30, 50).id("a"), flex().frame({.minWidth = 20}).id("b")}); },
     {200, 50},
     {{"a", {0, 0, 30, 50}}, {"b", {36, 0, 164, 50}}}},
    {"a higher priority child leaves a lower one its minimum",
     [] {
       // Priority decides who is served first, but the minimum of the lower child is held back
       // beforehand: "b" is offered 100 - 30 = 70, not the whole 100.
       return HStack({.spacing = 0}, {flex().frame({.minWidth = 10}).layoutPriority(1).id("b"),
                                      flex().frame({.minWidth = 30, .maxWidth = 30}).id("a")});
     },
     {100, 50},
     {{"b", {0, 0, 70, 50}}, {"a", {70, 0, 30, 50}}}},
    {"negative spacing overlaps",
     [] { return VStack({.spacing = -10, .align = HGuide::Leading}, {box(40, 50).id("a"), box(60, 50).id("b")}); },
     {200, 200},
     {{"a", {0, 0, 40, 50}}, {"b", {0, 40, 60, 50}}}},
    {"two spacers share the free length equally",
     [] { return VStack({.spacing = 0}, {Spacer().id("a"), box(10, 100), Spacer().id("b")}); },
     {100, 300},
     {{"a", {5, 0, 0, 100}}, {"b", {5, 200, 0, 100}}}},
    {"spacer keeps its minimum length and the stack overflows",
     [] { return HStack({.spacing = 0}, {box(80, 10).id("a"), Spacer(30).id("b"), box(40, 10).id("c")}).id("s"); },
     {100, 10},
     {{"s", {0, 0, 150, 10}}, {"b", {80, 5, 30, 0}}, {"c", {110, 0, 40, 10}}}},
    {"vertical stack aligns children leading and trailing",
     [] {
       // Both columns are 60 wide because of their wider box. The second starts at 60, so its
       // trailing 20-point box begins at 60 + 60 - 20 = 100.
       return HStack({.spacing = 0, .align = VGuide::Top},
                     {VStack({.spacing = 0, .align = HGuide::Leading}, {box(20, 10).id("a"), box(60, 10)}),
                      VStack({.spacing = 0, .align = HGuide::Trailing}, {box(20, 10).id("b"), box(60, 10)})});
     },
     {300, 100},
     {{"a", {0, 0, 20, 10}}, {"b", {100, 0, 20, 10}}}},
    {"horizontal stack aligns children top, centre and bottom",
     [] {
       // Each row is 40 tall, so the 10-point boxes sit at 0, at 40 + 15 = 55 and at 80 + 30 =
       // 110.
       return VStack({.spacing = 0, .align = HGuide::Leading},
                     {HStack({.spacing = 0, .align = VGuide::Top}, {box(10, 10).id("a"), box(10, 40)}),
                      HStack({.spacing = 0, .align = VGuide::Center}, {box(10, 10).id("b"), box(10, 40)}),
                      HStack({.spacing = 0, .align = VGuide::Bottom}, {box(10, 10).id("c"), box(10, 40)})});
     },
     {300, 200},
     {{"a", {0, 0, 10, 10}}, {"b", {0, 55, 10, 10}}, {"c", {0, 110, 10, 10}}}},
    {"zstack is as large as its largest child and aligns the rest",
     [] { return ZStack(align::bottomTrailing, {box(100, 60).id("a"), box(20, 10).id("b")}).id("z"); },
     {300, 300},
     {{"z", {0, 0, 100, 60}}, {"b", {80, 50, 20, 10}}}},
    {"empty views take no spacing",
     [] { return VStack({.spacing = 10, .align = HGuide::Leading}, {box(10, 10), when(false, box(10, 10)), box(10, 10).id("a")}); },
     {100, 100},
     {{"a", {0, 20, 10, 10}}}},
};
// The cases get no name generator, so GoogleTest numbers them by position; inserting one in the
// middle shifts the numbers a test filter would use.
INSTANTIATE_TEST_SUITE_P(Stacks, Rules, ::testing::ValuesIn(kStacks));

// The insets in the padding case run top, left, bottom, right: {1, 2, 3, 4} puts the child at (2,
// 1) and leaves it 100 - 6 by 50 - 4. With both a minimum and a maximum the frame follows the
// offer, not the child: 300 clamped to 50..80 gives 80 around a 40-point box.
const Case kFrames[] = {
    {"fixed frame fixes both sides",
     [] { return flex().frame(100, 50).id("a"); },
     {300, 300},
     {{"a", {0, 0, 100, 50}}}},
    {"minimum width grows a small child",
     [] { return box(40, 40).frame({.minWidth = 120, .alignment = align::leading}).id("a"); },
     {300, 300},
     {{"a", {0, 0, 120, 40}}}},
    {"infinite maximum takes the whole offer",
     [] { return box(40, 40).frame({.maxWidth = inf}).id("a"); },
     {300, 300},
     {{"a", {0, 0, 300, 40}}}},
    {"maximum caps what a flexible child is offered",
     [] { return flex().frame({.maxWidth = 100}).id("a"); },
     {300, 300},
     {{"a", {0, 0, 100, 300}}}},
    {"min and max: the offer clamped",
     [] { return box(40, 40).frame({.minWidth = 50, .maxWidth = 80}).id("a"); },
     {300, 300},
     {{"a", {0, 0, 80, 40}}}},
    {"ideal width answers an unspecified offer",
     [] { return flex().frame({.idealWidth = 70, .maxWidth = 200, .height = 10}).fixedSize().id("a"); },
     {300, 300},
     {{"a", {0, 0, 70, 10}}}},
    {"frame alignment places the child",
     [] { return box(20, 10).id("b").frame({.width = 100, .height = 50, .alignment = align::bottomTrailing}).id("a"); },
     {300, 300},
     {{"a", {0, 0, 100, 50}}, {"b", {80, 40, 20, 10}}}},
    {"padding adds to the child and shrinks the offer",
     [] { return flex().id("b").padding(Insets{1, 2, 3, 4}).frame({.width = 100, .height = 50}).id("a"); },
     {300, 300},
     {{"b", {2, 1, 94, 46}}}},
    {"offset moves without changing the layout",
     [] {
       // The expected frame of "a" stays at the origin: an offset shows neither in the reported
       // frame nor in where the next child goes.
       return VStack({.spacing = 0, .align = HGuide::Leading}, {box(10, 10).offset(5, 7).id("a"), box(10, 10).id("b")});
     },
     {300, 300},
     {{"a", {0, 0, 10, 10}}, {"b", {0, 10, 10, 10}}}},
    {"background takes the size of the view it is behind",
     [] { return box(30, 20).background(flex().id("b")).id("a"); },
     {300, 300},
     {{"a", {0, 0, 30, 20}}, {"b", {0, 0, 30, 20}}}},
    {"overlay is aligned inside the view",
     [] { return box(100, 40).overlay(box(10, 10).id("b"), align::topTrailing); },
     {300, 300},
     {{"b", {90, 0, 10, 10}}}},
    {"aspect fit inside the offer",
     [] { return flex().aspectRatio(2.0, ContentMode::Fit).id("a").frame({.width = 100, .height = 100, .alignment = align::topLeading}); },
     {300, 300},
     {{"a", {0, 0, 100, 50}}}},
    {"aspect fill covers the offer",
     [] { return flex().aspectRatio(2.0, ContentMode::Fill).id("a").frame({.width = 100, .height = 100, .alignment = align::topLeading}); },
     {300, 300},
     {{"a", {0, 0, 200, 100}}}},
};
INSTANTIATE_TEST_SUITE_P(Frames, Rules, ::testing::ValuesIn(kFrames));

// A layout that caps its only child's width, as message bubbles use it.
struct CapWidth {
  double cap;
  Size sizeThatFits(Proposal p, Subviews& s) const {
    if (s.empty()) return {};
    // The proposed width is optional; without one the cap itself is offered. An offer of 300
    // becomes 120, an offer of 80 stays 80, and the height passes through untouched.
    return s[0].sizeThatFits({p.w ? std::min(cap, *p.w) : cap, p.h});
  }
  void placeSubviews(QRectF b, Proposal, Subviews& s) const {
    // The cap is not applied again, since the bounds come from the size chosen under it.
    if (!s.empty()) s[0].place(b.topLeft(), Proposal{b.width(), b.height()});
  }
};

// Rows of children that wrap when the next one would not fit.
struct Flow {
  double gap = 4;
  // Sizing and placing share this walk, so they cannot disagree about where rows break. The
  // callback receives each child with its offset from the layout's top left corner.
  template <class F>
  Size run(double width, Subviews& s, F at) const {
    // x is where the next child would start, y the top of the current row, row its tallest child
    // so far and w the widest row.
    double x = 0, y = 0, row = 0, w = 0;
    for (auto& v : s) {
      Size z = v.sizeThatFits({});
      // The x > 0 test keeps a child wider than the whole width in its row instead of leaving an
      // empty one above it. y must advance before row is cleared. With width 100 and 40-point
      // boxes, the third would end at 88 + 40 = 128, so it moves to y = 10 + 4 = 14.
      if (x > 0 && x + z.w > width) x = 0, y += row + gap, row = 0;
      at(v, QPointF(x, y));
      x += z.w + gap;
      row = std::max(row, z.h);
      // x already includes the gap after this child, which must not count towards the width: 88 -
      // 4 = 84.
      w = std::max(w, x - gap);
    }
    return {w, y + row};
  }
  Size sizeThatFits(Proposal p, Subviews& s) const {
    // With no width proposed the limit is infinite and everything stays in one row.
    return run(p.w.value_or(inf), s, [](auto&, QPointF) {});
  }
  void placeSubviews(QRectF b, Proposal, Subviews& s) const {
    // The bounds may be narrower than the width first proposed, 84 instead of 100 in the case
    // below. The rows still break alike, because a child that ends exactly at the limit fits.
    run(b.width(), s, [&](Subview& v, QPointF at) { v.place(b.topLeft() + at, {}); });
  }
};

const Case kCustom[] = {
    {"cap width offers at most the cap",
     [] { return layout(CapWidth{120}, {flex().id("a")}); },
     {300, 50},
     {{"a", {0, 0, 120, 50}}}},
    {"cap width offers the narrower offer",
     [] { return layout(CapWidth{120}, {flex().id("a")}).frame({.width = 80, .height = 50, .alignment = align::topLeading}); },
     {300, 50},
     {{"a", {0, 0, 80, 50}}}},
    {"flow wraps children into rows",
     [] {
       return layout(Flow{}, {box(40, 10).id("a"), box(40, 10), box(40, 20).id("b"), box(40, 10).id("c")}).id("f");
     },
     {100, 100},
     {{"a", {0, 0, 40, 10}}, {"b", {0, 14, 40, 20}}, {"c", {44, 14, 40, 10}}, {"f", {0, 0, 84, 34}}}},
    {"geometry reader builds from its size",
     [] {
       return GeometryReader([](Size s) { return box(s.w / 2, s.h / 4).id("a"); }).frame(200, 100);
     },
     {300, 300},
     {{"a", {0, 0, 100, 25}}}},
};
INSTANTIATE_TEST_SUITE_P(Custom, Rules, ::testing::ValuesIn(kCustom));

TEST_F(Layouts, IgnoresSafeAreaReachesTheWindowEdges) {
  mountWith(VStack({.spacing = 0}, {flex().ignoresSafeArea().id("bg")}).frame({.maxWidth = inf, .maxHeight = inf}),
            testsupport::phone());
  auto f = named("Shape");
  // Stops the test here, since f[0] is read next.
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].frame, QRectF(0, 0, 390, 844));
  // Only the top when asked for the top.
  h->setRoot(flex().ignoresSafeArea(Edge::Top).frame({.maxWidth = inf, .maxHeight = inf}));
  f = named("Shape");
  // The shape still starts at the top edge, but the 34-point bottom inset is respected again.
  EXPECT_EQ(f[0].frame, QRectF(0, 0, 390, 844 - 34));
}

TEST_F(Layouts, MeasuresEachProposalOncePerPass) {
  std::vector<Proposal> seen;
  struct Counting {
    // A pointer, because sizeThatFits is const and the record has to be readable from the test
    // body.
    std::vector<Proposal>* seen;
    Size sizeThatFits(Proposal p, Subviews&) const {
      seen->push_back(p);
      return p.orElse({10, 10});
    }
    void placeSubviews(QRectF, Proposal, Subviews&) const {}
  };
  // Nested stacks ask their children for minimum, maximum and share sizes.
  mount(HStack({VStack({HStack({layout(Counting{&seen}, {})}), flex()}), flex()}), {300, 300});
  // With an empty record the pairwise check below would pass without proving anything.
  ASSERT_FALSE(seen.empty());
  for (std::size_t i = 0; i < seen.size(); ++i)
    for (std::size_t j = i + 1; j < seen.size(); ++j) EXPECT_FALSE(seen[i] == seen[j]) << "measured twice for one proposal";
  auto before = seen.size();
  h->tree().needLayout();
  h->settle();
  EXPECT_EQ(seen.size(), before);  // nothing changed: nothing measured again
}

}  // namespace
