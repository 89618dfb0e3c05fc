// Lazy lists that keep the rows they built (LazyOpts::keep): a grid that is
// one section of a page keeps its cards while the page scrolls up and down,
// and a long list keeping rows still holds no more than its screens of them.
#include <map>

#include "ui/Fixture.h"

using namespace uitest;
using LazyKeep = uitest::Fixture;

namespace {

// Rows shown now, and how many times each was built (appeared).
struct Seen {
  std::map<int, int> built;
  int shown = 0;
};

View cell(int i, Seen* seen, double height = 120) {
  return Text("Карточка " + QString::number(i))
      .frame({.maxWidth = inf, .height = height})
      .onAppear([seen, i] {
        ++seen->built[i];
        ++seen->shown;
      })
      .onDisappear([seen] { --seen->shown; });
}

std::vector<int> upTo(int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(i);
  return v;
}

// A page of three screens of other content above a grid of eight cards in
// two columns, half a screen below the grid, in a 600-point window.
View page(double keep, Seen* seen) {
  return ScrollView(VStack({.spacing = 0},
                           {Rectangle().fill(QColor(Qt::gray)).frame({.height = 1800}),
                            LazyVGrid(2, {.spacing = 10, .columnSpacing = 10, .estimate = 120, .keep = keep}, upTo(8),
                                      [](int i) { return i; }, [seen](int i) { return cell(i, seen); }),
                            Rectangle().fill(QColor(Qt::gray)).frame({.height = 300})}));
}

}  // namespace

// Scrolled down to the page's end and back to its top, twice, half a
// screen at a time: a grid keeping two screens of rows builds each card
// once; one that keeps none lets them go above and below and builds them
// again each time they come back.
TEST_F(LazyKeep, AGridSectionKeepsItsCardsWhileThePageScrollsUpAndDown) {
  struct Case {
    double keep;
    bool builtOnce;
  };
  for (const Case c : {Case{2, true}, Case{0, false}}) {
    auto seen = std::make_shared<Seen>();
    mount(page(c.keep, seen.get()), {390, 600});
    EXPECT_TRUE(seen->built.empty()) << "built three screens above the grid";
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < 12; ++i) h->scroll(QPointF(200, 300), -300);
      EXPECT_TRUE(h->find("Карточка 7").visible) << c.keep;
      for (int i = 0; i < 12; ++i) h->scroll(QPointF(200, 300), 300);
      EXPECT_FALSE(h->find("Карточка 0").visible) << c.keep;
    }
    ASSERT_EQ(seen->built.size(), 8u) << c.keep;
    int most = 0;
    for (const auto& [card, times] : seen->built) most = std::max(most, times);
    if (c.builtOnce) {
      EXPECT_EQ(most, 1) << "a card was built again";
      EXPECT_EQ(seen->shown, 8) << "the cards went at the page's top";
    } else {
      EXPECT_GE(most, 2) << "the cards were never let go";
      EXPECT_EQ(seen->shown, 0);
    }
    h.reset();
  }
}

// A long list keeping three screens of rows, scrolled far down: it holds
// the rows near what shows (half a screen each side of it) and a screen of
// those it passed, letting the rest go; scrolled back a little it finds the
// rows it passed still built.
TEST_F(LazyKeep, ALongListKeepsNoMoreThanItsScreensOfRows) {
  auto seen = std::make_shared<Seen>();
  mount(ScrollView(LazyVStack({.estimate = 100, .keep = 3}, upTo(10000), [](int i) { return i; },
                              [s = seen.get()](int i) { return cell(i, s, 100); })),
        {390, 600});
  for (int i = 0; i < 100; ++i) h->scroll(QPointF(200, 300), -200);
  EXPECT_TRUE(h->find("Карточка 200").visible);
  // Three screens of 100-point rows and a row cut at an end; more than the
  // two screens a list keeping none holds.
  EXPECT_LE(seen->shown, 19);
  EXPECT_GE(seen->shown, 16);
  EXPECT_FALSE(h->find("Карточка 150")) << "rows far above are let go";
  const std::map<int, int> before = seen->built;
  h->scroll(QPointF(200, 300), 200);
  h->scroll(QPointF(200, 300), 200);
  EXPECT_TRUE(h->find("Карточка 196").visible);
  EXPECT_EQ(seen->built, before) << "rows passed were built again";
  h.reset();  // its rows let go (and tell `seen`) before `seen` goes
}
