// A hidden tab gives back the row images and layers it painted with, and
// keeps its state: shown again, it paints the picture it showed before.
#include <QDir>
#include <QPainter>

#include "ui/Fixture.h"
#include "ui/Frame.h"
#include "ui/Input.h"
#include "ui/RasterCache.h"
#include "ui/Release.h"
#include "ui/Scroll.h"
#include "support/Loop.h"

using namespace uitest;

namespace {

constexpr Size kSize{220, 320};

// A row with a photo whose gradient fills its rounded corners (a clip that
// keeps a layer), a name and a line.
View row(int i) {
  return HStack({.spacing = 10},
                {ZStack({Rectangle().fill(LinearGradient{{{0, QColor(0xF5, 0x8A, 0x3C)}, {1, QColor(0x8E, 0x3C, 0xF5)}}}),
                         Text(QString::number(i)).font(Font::system(16, Weight::Bold))})
                     .frame(44, 44)
                     .clipShape(RoundedRectangle(12)),
                 VStack({.spacing = 2, .align = HGuide::Leading},
                        {Text(QStringLiteral("Канал %1").arg(i)).font(Font::system(15, Weight::Semibold)),
                         Text(QStringLiteral("Новый пост")).font(Font::system(13)).foreground(QColor(0x9A, 0x9A, 0xA0))}),
                 Spacer()})
      .padding(Insets{8, 12, 8, 12})
      .foreground(QColor(Qt::white));
}

// The same row with its name in a glow (kept by what it shows, not by a node).
View glowingRow(int i) {
  return HStack({.spacing = 10},
                {ZStack({Rectangle().fill(LinearGradient{{{0, QColor(0xF5, 0x8A, 0x3C)}, {1, QColor(0x8E, 0x3C, 0xF5)}}}),
                         Text(QString::number(i)).font(Font::system(16, Weight::Bold))})
                     .frame(44, 44)
                     .clipShape(RoundedRectangle(12)),
                 Text(QStringLiteral("Канал %1").arg(i))
                     .font(Font::system(15, Weight::Semibold))
                     .shadow(QColor(255, 200, 90, 220), 6, 0, 0),
                 Spacer()})
      .padding(Insets{8, 12, 8, 12})
      .foreground(QColor(Qt::white));
}

// Two tabs: a long list, and a page of text; with `glow`, the rows' names
// and the page's text glow.
struct Tabs {
  ScrollCtl ctl;
  bool glow = false;
  struct State {
    int tab = 0;
  };
  View body(Ctx<State>& c) const {
    std::vector<TabItem> items;
    items.push_back({.tag = 0, .title = "Лента", .content = [ctl = ctl, glow = glow] {
                       std::vector<int> ids(200);
                       for (int i = 0; i < 200; ++i) ids[std::size_t(i)] = i;
                       return View(ScrollView({.indicators = false, .ctl = ctl},
                                              LazyVStack({.spacing = 0, .estimate = 60}, ids,
                                                         [](int i) { return QString::number(i); },
                                                         [glow](int i) { return glow ? glowingRow(i) : row(i); })))
                           .background(Rectangle().fill(QColor(0x0B, 0x0B, 0x10)));
                     }});
    items.push_back({.tag = 1, .title = "Настройки", .content = [glow = glow] {
                       View text = Text("Настройки экрана");
                       return glow ? text.shadow(QColor(255, 200, 90, 220), 6, 0, 0) : text;
                     }});
    return TabView(c.bind(&State::tab), std::move(items)).frame({.width = kSize.w, .height = kSize.h});
  }
};

struct Screen {
  Tree tree;
  FrameBuffer fb;
  Input in{tree};
  explicit Screen(Tabs tabs = {}) : tree(View(std::move(tabs))) {
    tree.setSize(kSize);
    tree.update();
  }
  void frame() {
    tree.update();
    fb.paint(tree, 2, Qt::black);
  }
  void tapTab(int i) {
    const QPointF at(kSize.w / 4 * (2 * i + 1), kSize.h - 12);
    in.press(at);
    in.release(at);
    frame();
  }
  // Whether the page of text shows (else the list does).
  bool onSecond() {
    const auto hits = collect(tree, [](const Node& n) { return n.elem && n.elem->text() == "Настройки экрана"; });
    return !hits.empty() && hits.front().visible;
  }
};

int differing(const QImage& a, const QImage& b) {
  const int n = differingPixels(a, b);
  if (n) {
    QDir().mkpath(KELVO_TEST_OUT);
    a.save(QStringLiteral(KELVO_TEST_OUT "/release-before.png"));
    b.save(QStringLiteral(KELVO_TEST_OUT "/release-after.png"));
  }
  return n;
}

TEST(Release, AHiddenTabLetsGoOfItsImagesAndPaintsTheSameWhenShownAgain) {
  const qint64 rowsBefore = rowStats().bytes;
  const qint64 layersBefore = keptLayerBytes();
  Screen s;
  // Scrolled a little way down and painted until its rows and layers are kept.
  for (int i = 0; i < 6; ++i) {
    if (i < 3) s.in.wheel({110, 150}, {0, -45});
    s.frame();
  }
  ASSERT_FALSE(s.onSecond());
  const QImage shown = s.fb.image().copy();
  ASSERT_GT(rowStats().bytes, rowsBefore) << "the list keeps row images";
  ASSERT_GT(keptLayerBytes(), layersBefore) << "the clipped photos keep layers";

  s.tapTab(1);
  ASSERT_TRUE(s.onSecond());
  EXPECT_EQ(rowStats().bytes, rowsBefore) << "the hidden list's row images are gone";
  EXPECT_EQ(keptLayerBytes(), layersBefore) << "the hidden photos' layers are gone";

  // Shown again: the same picture at the same scroll position, painted
  // from scratch; moved away and back, it keeps its row images again.
  s.tapTab(0);
  ASSERT_FALSE(s.onSecond());
  EXPECT_EQ(differing(shown, s.fb.image()), 0);
  for (const double dy : {-45.0, 45.0}) {
    s.in.wheel({110, 150}, {0, dy});
    s.frame();
  }
  EXPECT_GT(rowStats().bytes, rowsBefore);
  EXPECT_EQ(differing(shown, s.fb.image()), 0);

  // Hidden again (it lets go again), then shown with nothing painted in between.
  s.tapTab(1);
  EXPECT_EQ(rowStats().bytes, rowsBefore);
  EXPECT_EQ(keptLayerBytes(), layersBefore);
  s.tapTab(1);
  s.tapTab(0);
  EXPECT_EQ(differing(shown, s.fb.image()), 0);
}

// What only the tab left used goes as soon as the tab shown instead has
// painted, whether or not the window then stays still: the rasters kept by
// what they show (the rows' glows) that its frame did not use, and the
// spare memory of the layers let go that it did not take. Its own glow stays.
TEST(Release, WhatOnlyATabLeftUsedGoesOnceTheNextTabHasPainted) {
  // What earlier tests kept by what it shows goes first.
  letGoUnusedRasters();
  letGoUnusedRasters();
  const qint64 base = keptLayerBytes();
  Screen s(Tabs{.glow = true});
  s.tapTab(1);
  s.frame();
  ASSERT_TRUE(s.onSecond());
  const QImage page = s.fb.image().copy();
  const qint64 pageOwn = keptLayerBytes() - base;
  ASSERT_GT(pageOwn, 0) << "the page's glow is kept";

  s.tapTab(0);
  for (int i = 0; i < 6; ++i) {
    if (i < 3) s.in.wheel({110, 150}, {0, -45});
    s.frame();
  }
  ASSERT_GT(keptLayerBytes(), base + pageOwn) << "the rows' glows are kept";

  // Left while frames keep coming: each frame of the page repaints it.
  s.tapTab(1);
  int painted = 0;
  const bool gone = testsupport::waitFor(
      [&] { return keptLayerBytes() == base + pageOwn && spareLayerMemoryBytes() == 0; }, 8000,
      [&] {
        s.fb.invalidate();
        s.frame();
        ++painted;
      });
  EXPECT_TRUE(gone) << "kept " << keptLayerBytes() - base << " bytes (the page's own: " << pageOwn << "), spare "
                    << spareLayerMemoryBytes() << ", after " << painted << " frames";
  EXPECT_EQ(differing(page, s.fb.image()), 0);
}

// A list under a row of its own (its photo keeps a clip layer), alone or
// under a cover that hides it whole and shows a counter (a conversation,
// opened over its tab, where messages arrive).
struct Covered {
  ScrollCtl ctl;
  bool covered = false;
  int tick = 0;
  View body(Ctx<>&) const {
    std::vector<int> ids(200);
    for (int i = 0; i < 200; ++i) ids[std::size_t(i)] = i;
    View list = View(ScrollView({.indicators = false, .ctl = ctl},
                                LazyVStack({.spacing = 0, .estimate = 60}, ids, [](int i) { return QString::number(i); },
                                           [](int i) { return row(i); })))
                    .background(Rectangle().fill(QColor(0x0B, 0x0B, 0x10)));
    View cover;
    if (covered)
      cover = ZStack({Rectangle().fill(QColor(0x07, 0x07, 0x0D)),
                      Text(QStringLiteral("Сообщений: %1").arg(tick)).font(Font::system(15)).foreground(QColor(Qt::white))});
    return ZStack({releasedWhenCovered(VStack({.spacing = 0}, {row(-1), list}), covered), cover}).frame({.width = kSize.w, .height = kSize.h});
  }
};

TEST(Release, ACoveredListPaintsNothingKeepsNothingAndLooksTheSameUncovered) {
  const qint64 rowsBefore = rowStats().bytes;
  const qint64 layersBefore = keptLayerBytes();
  ScrollCtl ctl;
  Tree tree(View(Covered{ctl}));
  tree.setSize(kSize);
  tree.update();
  FrameBuffer fb;
  Input in{tree};
  bool wasCovered = false;
  int lastTick = 0;
  auto frame = [&](bool covered, int tick) {
    if (covered != wasCovered || tick != lastTick) tree.setRoot(View(Covered{ctl, covered, tick}));
    wasCovered = covered;
    lastTick = tick;
    tree.update();
    fb.paint(tree, 2, Qt::black);
  };
  for (int i = 0; i < 6; ++i) {
    if (i < 3) in.wheel({110, 150}, {0, -45});
    // Painted whole a second time, the header's clipped photo keeps its layer.
    if (i == 4) fb.invalidate();
    frame(false, 0);
  }
  const QImage shown = fb.image().copy();
  ASSERT_GT(rowStats().bytes, rowsBefore) << "the list keeps row images";
  ASSERT_GT(keptLayerBytes(), layersBefore) << "the header's clipped photo keeps its layer";

  // Covered: the images go, and the counter changing above the list in
  // frame after frame paints none of it again underneath.
  for (int tick = 1; tick <= 6; ++tick) {
    frame(true, tick);
    EXPECT_EQ(rowStats().bytes, rowsBefore) << "row images kept under the cover, frame " << tick;
    EXPECT_EQ(keptLayerBytes(), layersBefore) << "layers kept under the cover, frame " << tick;
  }

  // Uncovered: the list where it was, the same picture.
  frame(false, 0);
  EXPECT_EQ(differing(shown, fb.image()), 0);
  frame(false, 0);
  EXPECT_GT(rowStats().bytes, rowsBefore) << "shown again, its rows are kept again";
  EXPECT_EQ(differing(shown, fb.image()), 0);
}

}  // namespace
