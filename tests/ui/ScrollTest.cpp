// Scroll views and lazy lists: what is built, where the list stands after
// rows arrive, scrolling to a row, pull-to-refresh, momentum, the pager.
#include <algorithm>
#include <random>
#include <set>

#include "ui/Fixture.h"
#include "ui/LazyRow.h"

using namespace uitest;
using LazyList = uitest::Fixture;
using Pagers = uitest::Fixture;
using ScrollViews = uitest::Fixture;

namespace {

struct Log {
  std::set<int> shown;  // rows that appeared and have not disappeared
  int appeared = 0, disappeared = 0;
};

View row(int i, Log* log) {
  return Text("Строка " + QString::number(i))
      .frame({.maxWidth = inf, .height = i % 7 == 0 ? 80.0 : 44.0})
      .onAppear([log, i] {
        if (!log) return;
        ++log->appeared;
        log->shown.insert(i);
      })
      .onDisappear([log, i] {
        if (!log) return;
        ++log->disappeared;
        log->shown.erase(i);
      });
}

std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}

int built(Harness& h) {
  int n = 0;
  for (auto& f : h.findAll([](const Node& n) { return n.name() == "Text"; })) n += f.text.startsWith("Строка") ? 1 : 0;
  return n;
}

TEST_F(LazyList, TenThousandRowsBuildOnlyWhatIsVisible) {
  auto log = std::make_shared<Log>();  // the rows write to it until the harness goes
  auto rows = range(0, 10000);
  mount(ScrollView(LazyVStack({}, rows, [](int i) { return i; }, [log](int i) { return row(i, log.get()); })), {390, 600});
  int n = built(*h);
  EXPECT_GT(n, 10);
  EXPECT_LT(n, 40) << "600 points of window and some overscan, not 10 000 rows";
  EXPECT_TRUE(log->shown.count(0));
  EXPECT_TRUE(h->find("Строка 5").visible);
  auto over = h->findAll([](const Node& n) { return n.name() == "Text"; }).back();
  EXPECT_GT(over.frame.top(), 600);
  EXPECT_FALSE(over.visible) << "rows built ahead of the window are not visible";

  for (int i = 0; i < 30; ++i) h->scroll(QPointF(200, 300), -200);
  EXPECT_LT(built(*h), 40);
  EXPECT_FALSE(log->shown.count(0)) << "rows far above the window are dropped, with onDisappear";
  EXPECT_GT(log->disappeared, 0);
  EXPECT_EQ(int(log->shown.size()), built(*h));
  auto any = h->findAll([](const Node& n) { return n.name() == "Text"; });
  ASSERT_FALSE(any.empty());
  EXPECT_GT(any.front().text.mid(7).toInt(), 50);
}

TEST_F(LazyList, GridBuildsVisibleLinesOnly) {
  auto cells = range(0, 3000);
  mount(ScrollView(LazyVGrid(3, {.spacing = 2, .columnSpacing = 2}, cells, [](int i) { return i; },
                             [](int i) { return Text("Строка " + QString::number(i)).frame({.maxWidth = inf, .height = 100}); })),
        {300, 600});
  int n = built(*h);
  EXPECT_GT(n, 15);
  EXPECT_LT(n, 60);
  auto c4 = h->findId(4);
  ASSERT_TRUE(c4);
  EXPECT_NEAR(c4.frame.top(), 102, 0.5);
  EXPECT_NEAR(c4.frame.left(), 101, 1) << "the second column of the second line";
}

// Cards side by side in a strip under a column of other views: only those
// in the strip's width and near it are built, at their own size with their
// tops in line; the strip is as tall as its cards; a sideways wheel builds
// the next ones and lets the first go; a card far along is scrolled to by id.
TEST_F(LazyList, ARowOfTenThousandCardsBuildsOnlyThoseInItsWidth) {
  auto log = std::make_shared<Log>();
  auto cards = range(0, 10000);
  ScrollCtl ctl;
  auto card = [log](int i) {
    return Text("Строка " + QString::number(i))
        .frame(i % 2 ? 90.0 : 110.0, i % 2 ? 60.0 : 80.0, align::topLeading)
        .onAppear([log, i] { log->shown.insert(i); })
        .onDisappear([log, i] { log->shown.erase(i); });
  };
  mount(ScrollView(VStack({.spacing = 0},
                          {View(Rectangle()).frame({.height = 500}),
                           ScrollView({.axis = Axis::H, .indicators = false, .ctl = ctl},
                                      LazyHStack({.spacing = 10, .estimate = 100}, cards, [](int i) { return i; }, card)),
                           Text("Под лентой")})),
        {390, 800});
  const int first = built(*h);
  EXPECT_GE(first, 4);
  EXPECT_LE(first, 12) << "390 points of strip and some overscan, not 10 000 cards";
  auto c0 = h->findId(0), c1 = h->findId(1);
  ASSERT_TRUE(c0 && c1);
  EXPECT_NEAR(c0.frame.left(), 0, 0.5);
  EXPECT_NEAR(c0.frame.top(), 500, 0.5);
  EXPECT_NEAR(c1.frame.left(), 120, 0.5) << "the first card's width and the spacing";
  EXPECT_NEAR(c1.frame.top(), 500, 0.5) << "tops in line";
  EXPECT_NEAR(c1.frame.width(), 90, 0.5);
  EXPECT_NEAR(h->find("Под лентой").frame.top(), 580, 0.5) << "the strip is as tall as its tallest card";

  for (int i = 0; i < 40; ++i) h->input().wheel(QPointF(200, 540), QPointF(0, -200), Qt::ShiftModifier);
  h->settle();
  EXPECT_GT(ctl.offset(), 3000);
  EXPECT_LE(built(*h), 12);
  EXPECT_FALSE(log->shown.count(0)) << "cards far behind are let go";
  EXPECT_EQ(int(log->shown.size()), built(*h));

  ctl.scrollTo(Key(qint64(5000)), ScrollAnchor::Top);
  h->settle();
  auto far = h->findId(5000);
  ASSERT_TRUE(far);
  EXPECT_NEAR(far.frame.left(), 0, 1);
  EXPECT_TRUE(far.visible);
}

// A conversation: rows arrive at the end; the list opens at the end.
struct Conv {
  std::shared_ptr<std::vector<int>> rows;
  std::shared_ptr<bool> atBottom;
  ScrollCtl ctl;
  View body() const {
    return ScrollView({.ctl = ctl, .anchorBottom = true, .onAtBottom = [ab = atBottom](bool b) { *ab = b; }},
                      LazyVStack({.spacing = 4}, *rows, [](int i) { return i; }, [](int i) { return row(i, nullptr); }));
  }
};

TEST_F(LazyList, BottomAnchorFollowsNewRowsUnlessTheUserScrolledUp) {
  auto rows = std::make_shared<std::vector<int>>(range(0, 1000));
  auto atBottom = std::make_shared<bool>(false);
  ScrollCtl ctl;
  Conv conv{rows, atBottom, ctl};
  mount(View(conv), {390, 700});
  auto last = h->findId(999);
  ASSERT_TRUE(last) << qPrintable(h->dumpTree().left(2000));
  EXPECT_NEAR(last.frame.bottom(), 700, 0.5) << "opens at the end";
  EXPECT_TRUE(*atBottom);

  for (int i = 1000; i < 1010; ++i) rows->push_back(i);
  h->setRoot(View(Conv{rows, atBottom, ctl}).frame({.width = 390, .height = 700, .alignment = align::topLeading}));
  last = h->findId(1009);
  ASSERT_TRUE(last);
  EXPECT_NEAR(last.frame.bottom(), 700, 0.5) << "new rows keep the list at its end";

  h->scroll(QPointF(200, 300), 500);  // the user reads above
  EXPECT_FALSE(*atBottom);
  double before = ctl.offset();
  auto anchor = h->find("Строка 1000");
  ASSERT_TRUE(anchor);
  double anchorY = anchor.frame.top();
  for (int i = 1010; i < 1020; ++i) rows->push_back(i);
  h->setRoot(View(Conv{rows, atBottom, ctl}).frame({.width = 390, .height = 700, .alignment = align::topLeading}));
  EXPECT_NEAR(ctl.offset(), before, 0.5) << "rows arriving below do not move what the user reads";
  EXPECT_NEAR(h->find("Строка 1000").frame.top(), anchorY, 0.5);
  EXPECT_FALSE(h->find("Строка 1019").visible);

  ctl.scrollToEnd();
  h->settle();
  EXPECT_NEAR(h->findId(1019).frame.bottom(), 700, 0.5);
  EXPECT_TRUE(*atBottom);
}

TEST_F(LazyList, RowsLoadedAboveKeepTheVisibleRowInPlace) {
  auto rows = std::make_shared<std::vector<int>>(range(500, 600));
  auto atBottom = std::make_shared<bool>(false);
  ScrollCtl ctl;
  mount(View(Conv{rows, atBottom, ctl}), {390, 700});
  h->scroll(QPointF(200, 300), 400);
  auto seen = h->find("Строка 590");
  ASSERT_TRUE(seen);
  double y = seen.frame.top();
  std::vector<int> older = range(400, 500);
  rows->insert(rows->begin(), older.begin(), older.end());
  h->setRoot(View(Conv{rows, atBottom, ctl}).frame({.width = 390, .height = 700, .alignment = align::topLeading}));
  ASSERT_TRUE(h->find("Строка 590"));
  EXPECT_NEAR(h->find("Строка 590").frame.top(), y, 0.5);
}

// A list read from its top, as the chat list: rows that arrive above show
// while the reader is at the top, and leave what is read in place otherwise.
struct Feed {
  std::shared_ptr<std::vector<int>> rows;
  ScrollCtl ctl;
  View body() const {
    return ScrollView({.ctl = ctl}, LazyVStack({.spacing = 4}, *rows, [](int i) { return i; }, [](int i) { return row(i, nullptr); }));
  }
};

TEST_F(LazyList, RowsArrivingAboveShowWhileTheListIsAtItsTop) {
  auto rows = std::make_shared<std::vector<int>>(range(100, 200));
  ScrollCtl ctl;
  mount(View(Feed{rows, ctl}), {390, 700});
  auto remount = [&] { h->setRoot(View(Feed{rows, ctl}).frame({.width = 390, .height = 700, .alignment = align::topLeading})); };
  rows->insert(rows->begin(), 99);
  remount();
  ASSERT_TRUE(h->find("Строка 99").visible) << "a new first row shows at the top";
  EXPECT_NEAR(h->findId(99).frame.top(), 0, 0.5);
  EXPECT_NEAR(ctl.offset(), 0, 0.5);

  h->scroll(QPointF(200, 300), -300);  // the reader moves down the list
  ASSERT_GT(ctl.offset(), 100);
  auto read = h->find("Строка 108");
  ASSERT_TRUE(read.visible);
  double y = read.frame.top();
  rows->insert(rows->begin(), 98);
  remount();
  EXPECT_NEAR(h->find("Строка 108").frame.top(), y, 0.5) << "scrolled down, what is read stays put";
}

TEST_F(LazyList, ScrollToIdPlacesTheRowAtTheAnchor) {
  struct Case {
    ScrollAnchor a;
    double want;  // where the row's edge lands
  } cases[] = {{ScrollAnchor::Top, 0}, {ScrollAnchor::Center, 300}, {ScrollAnchor::Bottom, 600}};
  for (const Case& k : cases) {
    ScrollCtl ctl;
    auto rows = range(0, 5000);
    mount(ScrollView({.ctl = ctl}, LazyVStack({}, rows, [](int i) { return i; }, [](int i) { return row(i, nullptr); })),
          {390, 600});
    ctl.scrollTo(3500, k.a);
    h->settle();
    auto f = h->findId(3500);
    ASSERT_TRUE(f) << int(k.a);
    double edge = k.a == ScrollAnchor::Top ? f.frame.top() : k.a == ScrollAnchor::Center ? f.frame.center().y() : f.frame.bottom();
    EXPECT_NEAR(edge, k.want, 0.5) << int(k.a);
  }
}

TEST_F(LazyList, ScrollToIdLeavesTheEndOfAnAnchoredList) {
  ScrollCtl ctl;
  auto rows = range(0, 200);
  mount(ScrollView({.ctl = ctl, .anchorBottom = true},
                   LazyVStack({}, rows, [](int i) { return i; }, [](int i) { return row(i, nullptr); })),
        {390, 600});
  ASSERT_TRUE(h->findId(199));
  ctl.scrollTo(100, ScrollAnchor::Center);
  h->settle();
  auto f = h->findId(100);
  ASSERT_TRUE(f);
  EXPECT_NEAR(f.frame.center().y(), 300, 0.5);
}

// A row whose body ran on the way in.
struct Counted {
  int i;
  double height;
  std::shared_ptr<std::set<int>> made;
  View body() const {
    made->insert(i);
    return Text("Строка " + QString::number(i)).frame({.maxWidth = inf, .height = height});
  }
  friend bool operator==(const Counted& a, const Counted& b) { return a.i == b.i && a.height == b.height; }
};

// A list opened at its end (or its top) with rows far taller or shorter than
// its estimate builds just the rows that show and the half screen beyond,
// none that the measured heights then push out of view, and lays them out
// as the estimate's way would: the end row at the window's edge, no gap.
TEST_F(LazyList, AnUnmeasuredListBuildsFromTheEndThatShowsAndNothingItThrowsAway) {
  struct Case {
    bool atEnd;
    double height, estimate, spacing;
  };
  const Case cases[] = {{true, 150, 40, 6}, {true, 20, 100, 0}, {false, 150, 40, 6}, {false, 20, 100, 4}};
  const double H = 600, over = 300;  // half the window, at least 200
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at end " << c.atEnd << " height " << c.height << " estimate " << c.estimate);
    auto made = std::make_shared<std::set<int>>();
    auto rows = range(0, 300);
    mount(ScrollView({.anchorBottom = c.atEnd},
                     LazyVStack({.spacing = c.spacing, .estimate = c.estimate}, rows, [](int i) { return i; },
                                [&](int i) { return Counted{i, c.height, made}; })),
          {390, H});
    std::set<int> built;
    double top = 1e9, bottom = -1e9;
    for (auto& t : h->findAll([](const Node& n) { return n.name() == "Text"; })) {
      const int i = t.text.mid(7).toInt();
      built.insert(i);
      const QRectF f = h->findId(i).frame;
      top = std::min(top, f.top());
      bottom = std::max(bottom, f.bottom());
      EXPECT_TRUE(f.bottom() > -over - c.spacing && f.top() < H + over + c.spacing)
          << "row " << i << " lies beyond the half screen built ahead: " << f.top();
    }
    EXPECT_EQ(*made, built) << "rows built and thrown away";
    ASSERT_FALSE(built.empty());
    const int want = int(std::ceil((H + over) / (c.height + c.spacing)));
    EXPECT_GE(int(built.size()), want);
    EXPECT_LE(int(built.size()), want + 1);
    if (c.atEnd) {
      EXPECT_EQ(*built.rbegin(), 299);
      EXPECT_NEAR(h->findId(299).frame.bottom(), H, 0.5);
      EXPECT_LE(top, -over + c.spacing + 0.5) << "no gap above the rows";
    } else {
      EXPECT_EQ(*built.begin(), 0);
      EXPECT_NEAR(h->findId(0).frame.top(), 0, 0.5);
      EXPECT_GE(bottom, H + over - c.spacing - 0.5) << "no gap below the rows";
    }
    // Scrolled through, rows come and go as in any list.
    h->scroll(QPointF(200, 300), c.atEnd ? 2000 : -2000);
    EXPECT_TRUE(h->findAll([](const Node& n) { return n.name() == "Text"; }).size() >= std::size_t(want - 1));
  }
}

// A list that asks for it builds, as it opens, only the rows that show; the
// rows half a screen beyond come a frame later, and nothing that shows
// differs from a list that built them at once. Let go before that frame, it
// leaves nothing behind that runs.
TEST_F(LazyList, AListThatShowsFirstBuildsTheRowsBeyondAFrameLater) {
  const double H = 600;
  auto rows = range(0, 300);
  for (bool atEnd : {true, false}) {
    SCOPED_TRACE(atEnd ? "opened at its end" : "opened at its start");
    auto list = [&](bool showsFirst) {
      return ScrollView({.anchorBottom = atEnd},
                        LazyVStack({.spacing = 4, .estimate = 40, .showsFirst = showsFirst}, rows, [](int i) { return i; },
                                   [](int i) { return row(i, nullptr); }));
    };
    auto plain = own(list(false), {390, H});
    mount(list(true), {390, H});
    for (auto& t : h->findAll([](const Node& n) { return n.name() == "Text"; })) {
      const QRectF f = h->findId(t.text.mid(7).toInt()).frame;
      EXPECT_TRUE(f.bottom() >= 0 && f.top() <= H) << t.text.toStdString() << " lies outside the view: " << f.top();
    }
    EXPECT_LT(built(*h), built(*plain));
    const QImage first = h->image();
    EXPECT_EQ(differingPixels(first, plain->image()), 0);
    h->advance(16);
    EXPECT_EQ(built(*h), built(*plain));
    EXPECT_EQ(differingPixels(h->image(), first), 0);
    h->scroll(QPointF(200, 300), atEnd ? 700 : -700);
    plain->scroll(QPointF(200, 300), atEnd ? 700 : -700);
    EXPECT_EQ(differingPixels(h->image(), plain->image()), 0) << "scrolled a screen on";

    auto gone = own(list(true), {390, H});
    gone->tree().setRoot(Text("пусто"));
    gone->settle();
    gone->advance(16);
    EXPECT_TRUE(gone->find("пусто").visible);
  }
}

// A row whose content comes later (a picture loaded after the row was
// built) shows it laid out, also when rows were built in the layout just
// before: as the list opens and its rows beyond come a frame later, and as
// it scrolls to rows not built yet.
struct LateRow {
  int i = 0;
  struct State {
    bool came = false;
  };
  View body(Ctx<State>& c) const {
    c.task([c]() -> async::Task<void> {
      bool slept = co_await async::sleep(20);
      if (slept) c.set(&State::came, true);
    });
    return VStack({.spacing = 0},
                  {
                      Text("Строка " + QString::number(i)),
                      when(c->came, Text("Пришло " + QString::number(i))),
                  })
        .frame({.maxWidth = inf});
  }
};

TEST_F(LazyList, ContentThatComesLaterInARowIsLaidOut) {
  const double H = 600;
  auto rows = range(0, 300);
  struct Case {
    const char* what;
    bool showsFirst;
    double wheel;  // scrolled by this much first (negative: down)
  };
  for (const Case& k : {Case{"opened showing its rows first", true, 0}, Case{"opened", false, 0},
                        Case{"scrolled up to rows not built", false, 900}}) {
    SCOPED_TRACE(k.what);
    mount(ScrollView({.anchorBottom = true},
                     LazyVStack({.spacing = 4, .estimate = 40, .showsFirst = k.showsFirst}, rows,
                                [](int i) { return i; }, [](int i) { return LateRow{i}; })),
          {390, H});
    h->advance(16);  // the rows beyond what shows, when they come a frame later
    if (k.wheel) h->scroll(QPointF(200, 300), k.wheel);
    h->advance(20);
    int shown = 0;
    for (const auto& t : h->findAll([](const Node& n) { return n.name() == "Text"; })) {
      if (!t.text.startsWith("Пришло") || !t.visible) continue;
      ++shown;
      auto line = h->find("Строка " + t.text.mid(7));
      EXPECT_GT(t.frame.width(), 0) << t.text.toStdString() << " was never laid out";
      EXPECT_NEAR(t.frame.top(), line.frame.bottom(), 0.5) << t.text.toStdString();
    }
    EXPECT_GT(shown, 5);
  }
}

// The scroll bar's length tells how much of the list shows. Before the rows
// are measured it rests on the heights taken for those not measured yet:
// they must stay near the truth (every row measured) when the rows are all
// far from the list's declared estimate, when one giant row is among the
// few measured, and when heights are mixed (there the few rows measured
// from the end differ from the whole by chance: the bounds are loose).
TEST_F(LazyList, TheBarOfAPartlyMeasuredListIsNearItsTrueLength) {
  struct Case {
    const char* name;
    bool atEnd;
    double estimate, spacing;
    std::vector<double> heights;
    double within;  // how far the bar may be from its true length, as a share of it
  };
  auto cycle = [](int n, std::vector<double> of) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(of[std::size_t(i) % of.size()]);
    return v;
  };
  // A comment thread: short and long texts, a photo now and then.
  std::vector<double> thread;
  for (int i = 0; i < 300; ++i) thread.push_back(i % 11 == 3 ? 320 : 52 + 22 * ((i * 7) % 8));
  const Case cases[] = {
      {"uniform tall rows, estimate far below", true, 40, 6, cycle(300, {150}), 0.005},
      {"uniform short rows, estimate far above", false, 100, 4, cycle(300, {20}), 0.005},
      {"uniform rows of a screen and more", true, 60, 12, cycle(40, {1000}), 0.005},
      {"a giant row among the few measured", true, 240, 12, {164, 428, 164, 186, 134, 2848, 186}, 0.25},
      // Only the first two rows are measured: the giant one counts as three
      // times the middle height, no more (as itself it would make the bar an
      // eighth of its length).
      {"a giant row among many", false, 240, 12, [&] {
         auto v = cycle(200, {164, 428, 186, 134});
         v[1] = 4000;
         return v;
       }(), 0.5},
      {"mixed heights", true, 60, 6, thread, 0.15},
      {"posts of widely mixed heights", true, 240, 12, cycle(300, {256, 506, 788, 186, 230, 317, 484, 212}), 0.2},
  };
  const double H = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollCtl ctl;
    const std::vector<double>& hs = c.heights;
    mount(ScrollView({.ctl = ctl, .anchorBottom = c.atEnd},
                     LazyVStack({.spacing = c.spacing, .estimate = c.estimate}, range(0, int(hs.size())),
                                [](int i) { return i; },
                                [&](int i) {
                                  return Text("Строка " + QString::number(i))
                                      .frame({.maxWidth = inf, .height = hs[std::size_t(i)]});
                                })),
          {390, H});
    double truth = c.spacing * double(hs.size() - 1);
    for (double x : hs) truth += x;
    const double first = ctl.contentLength();
    // Every row measured on the way through, the length is the true one.
    for (int k = 0; k < 400; ++k) h->scroll(QPointF(200, 300), c.atEnd ? 300 : -300);
    ASSERT_NEAR(ctl.contentLength(), truth, 0.01) << "every row measured";
    // Lengths before the bar's least length of 24 points.
    const double bar = H * H / first, trueBar = H * H / truth;
    EXPECT_NEAR(bar / trueBar, 1, c.within) << "the bar " << bar << " for " << trueBar;
  }
}

TEST_F(ScrollViews, PullToRefreshWaitsForItsActionAndF5DoesTheSame) {
  int started = 0, finished = 0;
  auto refresh = [&]() -> async::Task<void> {
    ++started;
    bool ok = co_await async::sleep(1000);
    if (ok) ++finished;
  };
  auto rows = range(0, 50);
  mount(ScrollView({.refresh = refresh}, LazyVStack({}, rows, [](int i) { return i; }, [](int i) { return row(i, nullptr); })),
        {390, 600});
  double top0 = h->find("Строка 0").frame.top();
  h->drag({200, 100}, {200, 160}, 160, 6);  // a short pull: nothing
  EXPECT_EQ(started, 0);
  EXPECT_NEAR(h->find("Строка 0").frame.top(), top0, 0.5);

  h->drag({200, 100}, {200, 400}, 300, 10);
  EXPECT_EQ(started, 1);
  EXPECT_GT(h->find("Строка 0").frame.top(), top0) << "room for the spinner while it runs";
  EXPECT_TRUE(h->key(Qt::Key_F5));
  EXPECT_EQ(started, 1) << "a refresh already running is not started again";
  h->advance(999);
  EXPECT_EQ(finished, 0);
  EXPECT_GT(h->find("Строка 0").frame.top(), top0);
  h->advance(2);
  EXPECT_EQ(finished, 1);
  EXPECT_NEAR(h->find("Строка 0").frame.top(), top0, 0.5) << "the spinner goes when the action ends";

  EXPECT_TRUE(h->key(Qt::Key_F5));
  EXPECT_EQ(started, 2);
}

TEST_F(ScrollViews, DragScrollsAndAFlingCarriesOn) {
  ScrollCtl ctl;
  auto rows = range(0, 500);
  mount(ScrollView({.ctl = ctl}, LazyVStack({}, rows, [](int i) { return i; }, [](int i) { return row(i, nullptr); })),
        {390, 600});
  h->drag({200, 500}, {200, 300}, 4000, 20);  // slow: no fling
  EXPECT_NEAR(ctl.offset(), 200, 0.5);
  h->advance(1000);
  EXPECT_NEAR(ctl.offset(), 200, 0.5);
  h->drag({200, 500}, {200, 300}, 50, 5);  // fast
  double after = ctl.offset();
  EXPECT_NEAR(after, 400, 0.5);
  h->advance(300);
  EXPECT_GT(ctl.offset(), after + 200) << "momentum after a fling";
  h->advance(5000);
  double settled = ctl.offset();
  h->advance(1000);
  EXPECT_DOUBLE_EQ(ctl.offset(), settled) << "and then it stops";
}

TEST_F(ScrollViews, HorizontalScrollTakesSidewaysWheelAndDrag) {
  ScrollCtl ctl;
  std::vector<View> cells;
  for (int i = 0; i < 20; ++i) cells.push_back(box(100, 100));
  mount(ScrollView({.axis = Axis::H, .ctl = ctl}, HStack(cells)).frame(300, 100), {300, 100});
  EXPECT_FALSE(h->scroll(QPointF(150, 50), 0, 0));
  EXPECT_TRUE(h->scroll(QPointF(150, 50), 0, -150));
  EXPECT_NEAR(ctl.offset(), 150, 0.5);
  EXPECT_TRUE(h->input().wheel(QPointF(150, 50), QPointF(0, -100), Qt::ShiftModifier));
  EXPECT_NEAR(ctl.offset(), 250, 0.5);
  h->drag({250, 50}, {150, 50}, 4000, 20);
  EXPECT_NEAR(ctl.offset(), 350, 0.5);
  h->drag({150, 30}, {150, 90}, 4000, 20);  // vertical: not this view's drag
  EXPECT_NEAR(ctl.offset(), 350, 0.5);
  // With no page around it to scroll, the plain wheel turns the row.
  EXPECT_TRUE(h->scroll(QPointF(150, 50), -100));
  EXPECT_NEAR(ctl.offset(), 450, 0.5);
}

// A sideways row inside a page: the wheel scrolls the page, as it does over
// any other part of it; a sideways turn (or the wheel with Shift) scrolls
// the row.
TEST_F(ScrollViews, TheWheelOverASidewaysRowScrollsThePage) {
  struct Case {
    const char* what;
    QPointF turn;
    Qt::KeyboardModifiers mods;
    double page, row;  // offsets after it
  } cases[] = {
      {"the wheel", {0, -100}, {}, 100, 0},
      {"the wheel with Shift", {0, -100}, Qt::ShiftModifier, 0, 100},
      {"a sideways turn", {-100, 0}, {}, 0, 100},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ScrollCtl page, row;
    std::vector<View> cells;
    for (int i = 0; i < 20; ++i) cells.push_back(box(100, 100));
    mount(ScrollView({.ctl = page}, VStack({.spacing = 0}, {box(300, 100),
                                                            ScrollView({.axis = Axis::H, .ctl = row}, HStack(cells)).frame(300, 100),
                                                            box(300, 1000)}))
              .frame(300, 400),
          {300, 400});
    EXPECT_TRUE(h->input().wheel(QPointF(150, 150), k.turn, k.mods));
    h->settle();
    EXPECT_NEAR(page.offset(), k.page, 0.5);
    EXPECT_NEAR(row.offset(), k.row, 0.5);
  }
}

struct Paged {
  struct State {
    int page = 0;
  };
  View body(Ctx<State>& c) const {
    return VStack({Pager(c.bind(&State::page), {Text("Первая"), Text("Вторая"), Text("Третья")}).frame({.maxWidth = inf, .height = 200}),
                   Text("Страница " + QString::number(c->page))});
  }
};

TEST_F(Pagers, SidewaysDragTurnsThePageAndWritesTheSelection) {
  mount(View(Paged{}), {300, 300});
  EXPECT_TRUE(h->find("Первая").visible);
  // A page smaller than the pager sits in the middle of its slot.
  const QRectF first = h->find("Первая").frame;
  EXPECT_NEAR(first.center().x(), 150, 0.5);
  EXPECT_NEAR(first.center().y(), 100, 0.5);
  h->drag({250, 100}, {50, 100}, 300, 10);
  EXPECT_TRUE(h->find("Страница 1"));
  h->advance(400);  // the page slides the rest of the way
  EXPECT_TRUE(h->find("Вторая").visible);
  EXPECT_FALSE(h->find("Первая").visible);
  h->drag({150, 100}, {110, 100}, 1000, 10);  // too short and slow: stays
  EXPECT_TRUE(h->find("Страница 1"));
  h->drag({50, 100}, {280, 100}, 300, 10);
  EXPECT_TRUE(h->find("Страница 0"));
}

// Where the page's centre is now, in pages: 0 when it is shown, 1 when it
// is one page to the right.
double pageAt(Harness& h, const QString& text) { return (h.find(text).frame.center().x() - 150) / 300; }

TEST_F(Pagers, ReleasedDragSlidesOnFromWhereTheFingerLeft) {
  mount(View(Paged{}), {300, 300});
  h->drag({250, 100}, {100, 100}, 300, 10);  // half a page, slowly
  ASSERT_TRUE(h->find("Страница 1"));
  EXPECT_NEAR(pageAt(*h, "Вторая"), 0.5, 0.02) << "no jump on release";
  h->advance(100);
  const double mid = pageAt(*h, "Вторая");
  EXPECT_GT(mid, 0.02);
  EXPECT_LT(mid, 0.5);
  h->advance(300);
  EXPECT_NEAR(pageAt(*h, "Вторая"), 0, 1e-9);
  // Too short: slides back.
  h->drag({150, 100}, {110, 100}, 1000, 10);
  EXPECT_NEAR(pageAt(*h, "Вторая"), -40.0 / 300, 0.02);
  h->advance(400);
  EXPECT_NEAR(pageAt(*h, "Вторая"), 0, 1e-9);
  EXPECT_TRUE(h->find("Страница 1"));
}

struct Stepped {
  struct State {
    int page = 0;
  };
  View body(Ctx<State>& c) const {
    return VStack({Pager(c.bind(&State::page), {Text("Первая"), Text("Вторая"), Text("Третья")}).frame({.maxWidth = inf, .height = 200}),
                   Text("Далее").onTap([c] { withAnimation(Animation::easeInOut(), [&] { c.set(&State::page, c->page + 1); }); }),
                   Text("Сразу").onTap([c] { c.set(&State::page, 0); }), Text("Страница " + QString::number(c->page))});
  }
};

TEST_F(Pagers, AnimatedSelectionSlidesAndArrowKeysTurnPages) {
  mount(View(Stepped{}), {300, 300});
  ASSERT_TRUE(h->tap("Далее"));
  h->advance(150);
  const double mid = pageAt(*h, "Вторая");
  EXPECT_GT(mid, 0.05) << "still on its way";
  EXPECT_LT(mid, 0.95);
  h->advance(400);
  EXPECT_NEAR(pageAt(*h, "Вторая"), 0, 1e-9);
  // A change made without an animation jumps.
  ASSERT_TRUE(h->tap("Сразу"));
  EXPECT_NEAR(pageAt(*h, "Первая"), 0, 1e-9);

  // The arrow keys page (and slide); past the ends they do nothing.
  EXPECT_FALSE(h->key(Qt::Key_Left));
  EXPECT_TRUE(h->key(Qt::Key_Right));
  h->settle();
  EXPECT_TRUE(h->find("Страница 1"));
  h->advance(100);
  EXPECT_GT(pageAt(*h, "Вторая"), 0.02);
  h->advance(400);
  EXPECT_NEAR(pageAt(*h, "Вторая"), 0, 1e-9);
  EXPECT_TRUE(h->key(Qt::Key_Right));
  EXPECT_FALSE(h->key(Qt::Key_Right));
  h->advance(400);
  EXPECT_TRUE(h->find("Страница 2"));
  EXPECT_TRUE(h->key(Qt::Key_Left));
  h->advance(400);
  EXPECT_TRUE(h->find("Страница 1"));
}

}  // namespace

// The lazy stack's line tops are kept between layouts and summed again only
// from the first changed line: after any mix of rows coming, going, moving
// to the top, being measured (again) and sharing ids, they must equal a sum
// made from scratch, to the bit.
TEST_F(LazyList, KeptLineTopsEqualAFreshSum) {
  struct Case {
    const char* name;
    double spacing;
    int dupEvery;  // 0: ids unique
  };
  for (const Case& c : {Case{"unique", 0, 0}, Case{"spaced", 4, 0}, Case{"repeated ids", 2, 5}}) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(7);
    auto pick = [&](int n) { return int(rng() % unsigned(std::max(1, n))); };
    std::vector<QString> ids;
    int next = 0;
    auto fresh = [&] { return c.dupEvery && next % c.dupEvery == 0 && !ids.empty() ? ids[std::size_t(pick(int(ids.size())))] : QString::number(next); };
    for (int i = 0; i < 40; ++i, ++next) ids.push_back(fresh());
    LineTops lt;
    const double fallback = 44;
    auto estimate = [&] { return lt.heights.empty() ? fallback : lt.sum / double(lt.heights.size()); };
    auto check = [&](bool structural, int step, double moved = 0) {
      const std::function<QString(int)> idOf = [&](int i) { return ids[std::size_t(i)]; };
      const double est = estimate() + moved;
      lt.update(int(ids.size()), structural ? &idOf : nullptr, c.spacing, est);
      std::vector<double> want(ids.size() + 1, 0);
      for (std::size_t i = 0; i < ids.size(); ++i) {
        auto it = lt.heights.find(ids[i]);
        want[i + 1] = want[i] + (it == lt.heights.end() ? est : it->second) + (i + 1 < ids.size() ? c.spacing : 0);
      }
      ASSERT_EQ(lt.tops(), want) << "step " << step;
      ASSERT_EQ(lt.ids(), ids) << "step " << step;
      // The first line of an id, looked for by the same string or an equal one.
      for (std::size_t i = std::size_t(step + 1) % 5; i < ids.size(); i += 5) {
        const int first = int(std::find(ids.begin(), ids.end(), ids[i]) - ids.begin());
        ASSERT_EQ(lt.lineOf(ids[i]), first) << "step " << step;
        ASSERT_EQ(lt.lineOf(QString(ids[i].constData(), ids[i].size())), first) << "step " << step;
      }
      ASSERT_EQ(lt.lineOf(QStringLiteral("x")), -1) << "step " << step;
    };
    check(true, -1);
    for (int step = 0; step < 600; ++step) {
      const int op = pick(7);
      bool structural = true;
      if (op == 0) {
        ids.insert(ids.begin() + pick(int(ids.size()) + 1), fresh());
        ++next;
      } else if (op == 1 && ids.size() > 1) {
        ids.erase(ids.begin() + pick(int(ids.size())));
      } else if (op == 2) {
        // a chat with news moves to the top
        const auto at = ids.begin() + pick(int(ids.size()));
        QString id = *at;
        ids.erase(at);
        ids.insert(ids.begin(), id);
      } else if (op == 3) {
        // the same ids as new strings
        for (QString& s : ids) s = QString(s.constData(), s.size());
      } else {
        // rows measured where the list shows, some for the first time
        structural = op == 4;
        const int first = pick(int(ids.size()));
        for (int i = first; i < std::min(int(ids.size()), first + 6); ++i)
          lt.measure(ids[std::size_t(i)], 30 + pick(4) * 12.5 + (op == 6 ? 0.001 : 0));
      }
      check(structural, step);
      // The same lines laid out with the estimate moved away and back.
      if (step % 10 == 0)
        for (double moved : {3.0, 0.0, 3.0, 0.0}) check(false, step, moved);
    }
  }
}

// Hit tests skip the rows of a lazy list a point lies outside of: they must
// find what a walk over every row finds, for rows scrolled partly out,
// overlays and offsets that reach into the neighbours, content shapes (the
// built-in ones inside their rows, a custom one reaching out of its row) and
// scaled rows.
TEST_F(LazyList, NarrowedHitTestsFindWhatTheFullWalkFinds) {
  // With scaled rows among them (never skipped), and without (so that a row
  // reaching out of its frame is the only one that may take a point).
  for (bool scaled : {true, false}) {
    SCOPED_TRACE(scaled);
    auto rowView = [scaled](int i) {
      View v = Text("Строка " + QString::number(i)).frame({.maxWidth = inf, .height = 40.0 + (i % 4) * 9});
      if (i % 3 == 0) v = v.overlay(Circle().fill(QColor(Qt::red)).frame(24, 24).offset(0, -30).onTap([] {}), align::topTrailing);
      if (i % 5 == 0) v = v.overlay(Text("↓").offset(0, 36).onTap([] {}), align::bottomLeading);
      if (scaled && i % 7 == 0) v = v.scaleEffect(1.3);
      if (i % 4 == 1) v = v.contentShape(Circle());
      // A custom outline that takes presses above its row, over the row before.
      if (i % 11 == 2) v = v.contentShape(Path([](const QRectF& r) {
        QPainterPath p;
        p.addRect(r.adjusted(0, -25, 0, 0));
        return p;
      }));
      return v.onTap([] {});
    };
    mount(ScrollView(LazyVStack({.spacing = 3}, range(0, 300), [](int i) { return i; }, rowView)), {390, 600});
    for (double turn : {0.0, -333.0, -2500.0, 1200.0}) {
      SCOPED_TRACE(turn);
      if (turn != 0) h->scroll({195, 300}, turn);
      h->tree().update();
      int hits = 0;
      for (double y = -20; y < 640; y += 4)
        for (double x = -5; x < 400; x += 11)
          for (bool any : {false, true}) {
            const Hit narrow = hitTest(h->tree(), {x, y}, any);
            const bool was = setNarrowHits(false);
            const Hit full = hitTest(h->tree(), {x, y}, any);
            setNarrowHits(was);
            ASSERT_EQ(narrow.path, full.path) << x << "," << y << " any=" << any;
            hits += full ? 1 : 0;
          }
      EXPECT_GT(hits, 1000);
    }
  }
}

namespace {

// A list whose identity changes with a strip above it: a new scroll-view node
// takes the shared model over while the old one is still there to be dropped.
struct UnderAStrip {
  struct State {
    bool strip = false;
  };
  ScrollCtl ctl;
  std::shared_ptr<Ctx<State>>* grab;
  View body(Ctx<State>& c) const {
    *grab = std::make_shared<Ctx<State>>(c);
    std::vector<View> parts;
    if (c->strip) parts.push_back(Text("Полоса").frame({.maxWidth = inf, .height = 40}));
    parts.push_back(View(ScrollView({.ctl = ctl}, LazyVStack({}, range(0, 300), [](int i) { return i; }, [](int i) {
                           return row(i, nullptr);
                         })).frame({.maxWidth = inf, .maxHeight = inf}))
                        .id(Key(c->strip ? "with" : "without")));
    return VStack(parts);
  }
};

}  // namespace

TEST_F(ScrollViews, ATakenOverModelStillScrollsAndLaysOut) {
  std::shared_ptr<Ctx<UnderAStrip::State>> ctx;
  UnderAStrip view{.grab = &ctx};
  mount(view, {390, 600});
  ASSERT_TRUE(h->find("Строка 0").visible);
  ctx->update([](UnderAStrip::State& s) { s.strip = true; });
  h->settle();
  ASSERT_TRUE(h->find("Полоса").visible);
  ASSERT_TRUE(h->find("Строка 0").visible);
  for (int i = 0; i < 10; ++i) h->scroll(QPointF(200, 300), -200);
  EXPECT_GT(view.ctl.offset(), 1000);
  EXPECT_FALSE(h->find("Строка 0").visible) << "the wheel moved the list and the rows with it";
  auto rows = h->findAll([](const Node& n) { return n.name() == "Text"; });
  ASSERT_GT(rows.size(), 1u);
  EXPECT_GT(rows.back().text.mid(7).toInt(), 20) << "rows further down were built";
}
