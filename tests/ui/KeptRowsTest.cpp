// Rows of lazy lists kept as images: every frame must be, pixel for pixel,
// the frame painting every row would make, while unchanged rows are copied.
#include <QDir>
#include <QPainter>

#include "async/Clock.h"
#include "support/Images.h"
#include "ui/Fixture.h"
#include "ui/Frame.h"
#include "ui/Input.h"
#include "ui/RasterCache.h"
#include "ui/Scroll.h"

using namespace uitest;

namespace {

constexpr Size kSize{220, 320};

struct Item {
  QString id, text;
  bool glow = false;     // a shadow that falls below the row
  bool spill = false;    // a canvas that draws over the row above
  bool spinner = false;  // turns as the clock runs
  bool mark = true;      // a slanted tick
  bool operator==(const Item&) const = default;
};

// A chat-list-like row: a photo in a circle with a ring, a name, a line,
// an icon drawn by a canvas, a badge. Every list made is a new `pass`, so
// its rows are rebuilt (as rows reading a store are after each change):
// equal elements under equal environments keep their images.
struct Row {
  Item it;
  int pass = 0;
  View body() const {
    View name = Text(it.id).font(Font::system(15, Weight::Semibold));
    if (it.glow) name = name.shadow(QColor(255, 200, 90, 220), 6, 0, 40);

    View mark = it.spinner ? TimelineView(100,
                                          [](qint64 now) {
                                            return View(Circle()
                                                            .trim(0, 0.7)
                                                            .stroke(QColor(Qt::white), 2)
                                                            .frame(14, 14)
                                                            .rotationEffect(double(now % 1000) * 0.36));
                                          })
                           : Canvas(QStringLiteral("tick"), [](QPainter& p, Size s) {
                               p.setPen(QPen(QColor(0x3F, 0x9D, 0xFB), 1.5));
                               p.drawLine(QPointF(1, s.h / 2), QPointF(s.w / 2, s.h - 1));
                               p.drawLine(QPointF(s.w / 2, s.h - 1), QPointF(s.w - 1, 1));
                             }).frame(14, 10);
    return HStack({.spacing = 10},
                  {ZStack({Rectangle().fill(LinearGradient{{{0, QColor(0xF5, 0x8A, 0x3C)}, {1, QColor(0x8E, 0x3C, 0xF5)}}}),
                           Text(it.id.left(1)).font(Font::system(18, Weight::Bold))})
                       .frame(44, 44)
                       .clipShape(Circle())
                       .overlay(Circle().strokeBorder(QColor(0x22, 0x22, 0x22), 1.5)),
                   VStack({.spacing = 2, .align = HGuide::Leading},
                          {name, Text(it.text).font(Font::system(13)).foreground(QColor(0x9A, 0x9A, 0xA0)).lineLimit(1)}),
                   // (a row painted straight into the frame may be cut by the
                   // edges of a repaint, which changes a slanted line's edge)
                   Spacer(), when(it.mark && !it.spill && !it.glow, mark),
                   Text("3").font(Font::system(12)).padding(Edge::Horizontal, 6).background(Capsule().fill(QColor(0x3F, 0x9D, 0xFB)))})
        .padding(Insets{8, 12, 8, 12})
        .foreground(QColor(Qt::white))
        .onTap([] {})
        .overlay(when(it.spill, Canvas([](QPainter& p, Size) { p.fillRect(QRectF(2, -5, 6, 8), QColor(Qt::red)); })
                                    .frame(10, 10)),
                 align::topLeading);
  }
  bool operator==(const Row&) const = default;
};

std::vector<Item> items(int n) {
  std::vector<Item> out;
  for (int i = 0; i < n; ++i)
    out.push_back({QStringLiteral("Чат %1").arg(i), i % 3 ? QStringLiteral("Созвонимся вечером? 👍") : QStringLiteral("Ок"),
                   i % 7 == 3, i % 5 == 4, false});
  return out;
}

// A poll: a chat with a new message goes to the top.
void chatToTop(std::vector<Item>& its) {
  Item moved = its[9];
  moved.text = "Новое сообщение";
  its.erase(its.begin() + 9);
  its.insert(its.begin(), moved);
}

View list(const std::vector<Item>& its, const ScrollCtl& ctl, Style background = QColor(0x0B, 0x0B, 0x10),
          double height = kSize.h) {
  static int passes = 0;
  const int pass = ++passes;
  return VStack({.spacing = 0},
                {Text("Чаты").font(Font::system(22, Weight::Bold)).padding(10),
                 ScrollView({.indicators = false, .ctl = ctl}, LazyVStack({.spacing = 0, .estimate = 60}, its, [](const Item& i) { return i.id; },
                                                     [pass](const Item& i) { return Row{i, pass}; }))})
      .frame({.width = kSize.w, .height = height, .alignment = align::top})
      .background(Rectangle().fill(background));
}

struct Screen {
  Tree tree;
  FrameBuffer fb;
  double scale;
  Screen(View v, double k) : tree(std::move(v)), scale(k) {
    tree.setSize(kSize);
    tree.update();
  }
  void frame() {
    tree.update();
    fb.paint(tree, scale, Qt::black);
  }
  // The same tree painted whole, as fresh: no row image kept from before.
  QImage everyRow() {
    forgetKeptRows();
    return whole();
  }
  // The tree painted whole with no row image at all (the old way).
  QImage direct() {
    setKeepRows(false);
    QImage img = whole();
    setKeepRows(true);
    return img;
  }
  // The tree painted whole with the row images it keeps.
  QImage whole() {
    QImage img(int(std::ceil(kSize.w * scale)), int(std::ceil(kSize.h * scale)), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::black);
    QPainter p(&img);
    tree.paint(p, QRectF(0, 0, kSize.w, kSize.h), scale);
    return img;
  }
};

// Saves both pictures when they differ, to look at.
int differing(const QImage& a, const QImage& b) {
  const int n = differingPixels(a, b);
  if (n) {
    static int seq = 0;
    QDir().mkpath(KELVO_TEST_OUT);
    a.save(QStringLiteral(KELVO_TEST_OUT "/kept-rows-%1-got.png").arg(++seq));
    b.save(QStringLiteral(KELVO_TEST_OUT "/kept-rows-%1-want.png").arg(seq));
  }
  return n;
}

TEST(KeptRows, EveryFrameEqualsPaintingEveryRow) {
  async::ScopedVirtualClock vc;
  for (double scale : {2.0, 1.5}) {
    ScrollCtl ctl;
    auto its = items(60);
    its[2].spinner = true;
    Screen s(list(its, ctl), scale);
    Input in(s.tree);
    struct Step {
      const char* name;
      std::function<void()> change;
      bool copies;  // unchanged rows are copied in this frame
    };
    const Step steps[] = {
        {"first", [] {}, false},
        {"same again", [&] { s.tree.setRoot(list(its, ctl)); }, false},  // nothing to paint
        {"poll: a chat to the top",
         [&] {
           chatToTop(its);
           s.tree.setRoot(list(its, ctl));
         },
         true},
        {"quarter screen", [&] { in.wheel({100, 200}, {0, -kSize.h / 4}); }, true},
        {"a fraction of a pixel", [&] { in.wheel({100, 200}, {0, -0.3}); }, false},
        {"a quarter back", [&] { in.wheel({100, 200}, {0, kSize.h / 4}); }, false},
        {"spinner turns", [&] { vc->advance(300); async::drain(); }, false},  // only its row repaints
        {"one row's text", [&] { its[3].text = "Другое"; s.tree.setRoot(list(its, ctl)); }, false},
        {"to the end", [&] { ctl.scrollToEnd(); }, false},
    };
    for (const Step& st : steps) {
      st.change();
      s.tree.update();
      // Painted whole as fresh (rows seen for the first time), then again
      // (rows painted the same a second time go into images): the frame
      // then copies what it can.
      const QImage want = s.everyRow();
      EXPECT_EQ(differing(s.whole(), want), 0) << st.name << ", kept at " << scale;
      rowStats() = RowStats{.bytes = rowStats().bytes};
      s.frame();
      const RowStats seen = rowStats();
      EXPECT_EQ(differing(s.fb.image(), want), 0) << st.name << " at " << scale;
      if (st.copies) EXPECT_GT(seen.copied, 0) << st.name << ": no row was kept";
    }
  }
}

// A row of a list that stays where it is, or moves by less than its way
// out of view, goes into an image the first time it paints as it is now; a
// row of a list's first paint, or one the list's next step (as far as the
// last) takes out of view, is painted straight into the frame and goes into
// an image only when it paints the same again. Whichever way, it looks
// alike, to the last bit of the slanted ticks.
TEST(KeptRows, AreKeptAtOnceWhereTheyWillShowAgain) {
  async::ScopedVirtualClock vc;
  std::vector<Item> its = items(60);
  for (auto& i : its) i.glow = i.spill = false;  // rows that paint only within their frames
  struct Case {
    const char* name;
    int steps;  // list moves before the paint looked at
    double by;  // each, in screens (0: a poll brings a chat to the top)
    bool kept;  // rows painted in that paint go into images
  };
  const Case cases[] = {
      {"a list's first paint", 0, 0, false},
      {"a poll on a list that stays", 2, 0, true},
      {"half a screen a frame", 2, 0.5, true},
      {"a screen and a half a frame", 2, 1.5, false},
  };
  for (double scale : {2.0, 1.5}) {
    for (const Case& cs : cases) {
      auto rows = its;
      ScrollCtl ctl;
      // The list ends above the frame's edge: rows the frame's edge cuts go
      // into images at once (they cannot be painted straight as they would
      // be into an image).
      auto shorter = [&] {
        return list(rows, ctl, QColor(0x0B, 0x0B, 0x10), kSize.h - 70).frame({.width = kSize.w, .height = kSize.h, .alignment = align::top});
      };
      Screen s(shorter(), scale);
      Input in(s.tree);
      for (int i = 0; i < cs.steps; ++i) {
        s.whole();
        if (cs.by > 0) {
          // (whole device pixels at either scale: rows moved by a fraction
          // of one are painted again)
          in.wheel({100, 200}, {0, -std::round(ctl.viewportLength() * cs.by / 2) * 2});
        } else {
          chatToTop(rows);
          s.tree.setRoot(shorter());
        }
        s.tree.update();
      }
      rowStats() = RowStats{.bytes = rowStats().bytes};
      const QImage got = s.whole();
      const RowStats seen = rowStats();
      ASSERT_GT(seen.painted, 0) << cs.name;
      EXPECT_EQ(seen.kept, cs.kept ? seen.painted : 0) << cs.name << " at " << scale;
      // Painted the same again: what was not kept is kept now, and copied
      // from then on.
      rowStats() = RowStats{.bytes = rowStats().bytes};
      const QImage again = s.whole();
      EXPECT_EQ(rowStats().kept, cs.kept ? 0 : rowStats().painted) << cs.name << " at " << scale;
      EXPECT_EQ(rowStats().painted, cs.kept ? 0 : seen.painted) << cs.name << " at " << scale;
      rowStats() = RowStats{.bytes = rowStats().bytes};
      const QImage copied = s.whole();
      EXPECT_EQ(rowStats().painted, 0) << cs.name << " at " << scale;
      EXPECT_GT(rowStats().copied, 0) << cs.name << " at " << scale;
      const QImage want = s.everyRow();
      EXPECT_EQ(differing(got, want), 0) << cs.name << " at " << scale;
      EXPECT_EQ(differing(again, want), 0) << cs.name << " at " << scale;
      EXPECT_EQ(differing(copied, want), 0) << cs.name << " at " << scale;
    }
  }
}

// A gradient running down the window (as behind a conversation) is one
// colour on each device line: rows that stay where they were are kept on
// it, rows that move onto other colours are painted again.
TEST(KeptRows, OnAGradientDownTheWindowEveryFrameEqualsPaintingEveryRow) {
  async::ScopedVirtualClock vc;
  const LinearGradient down{{{0, QColor(0x07, 0x07, 0x0D)}, {0.5, QColor(0x0B, 0x0B, 0x16)}, {1, QColor(0x07, 0x07, 0x0D)}}};
  for (double scale : {2.0, 1.5}) {
    ScrollCtl ctl;
    auto its = items(60);
    for (auto& i : its) i.mark = false;
    its[2].spinner = true;
    Screen s(list(its, ctl, down), scale);
    Input in(s.tree);
    struct Step {
      const char* name;
      std::function<void()> change;
      bool copies;  // the whole paints copy rows
    };
    // (no slanted ticks: rows painted straight into the frame are cut by
    // the edges of a repaint, which changes a slanted line's edge)
    const Step steps[] = {
        {"first", [] {}, true},
        {"poll: a chat to the top",
         [&] {
           chatToTop(its);
           s.tree.setRoot(list(its, ctl, down));
         },
         true},
        {"quarter screen", [&] { in.wheel({100, 200}, {0, -kSize.h / 4}); }, true},
        {"a fraction of a pixel", [&] { in.wheel({100, 200}, {0, -0.3}); }, true},
        {"spinner turns", [&] { vc->advance(300); async::drain(); }, true},
        {"one row's text", [&] { its[3].text = "Другое"; s.tree.setRoot(list(its, ctl, down)); }, true},
        {"to the end", [&] { ctl.scrollToEnd(); }, true},
    };
    for (const Step& st : steps) {
      st.change();
      // The window's frames (repainting what changed), then whole paints
      // of the tree as it stands, which keep its rows from the second on.
      s.frame();
      const QImage want = s.direct();
      EXPECT_EQ(differing(s.fb.image(), want), 0) << st.name << " at " << scale;
      rowStats() = RowStats{.bytes = rowStats().bytes};
      for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(differing(s.whole(), want), 0) << st.name << ", whole paint " << i << " at " << scale;
      if (st.copies) EXPECT_GT(rowStats().copied, 0) << st.name << ": no row was kept";
    }
  }
}

// Bubbles (text over their own fill, opaque or a gradient, clipped to
// their outline) in a list on a gradient, wheeled by whole device pixels
// and by a fraction of one: a bubble whose row shows again after such a
// step is kept as a layer from its first sight, and every frame is what the
// same tree painted afresh, with nothing kept, gives (to a level: the fill
// of a gradient laid from its kept raster may round the other way).
TEST(KeptRows, BubblesWheeledOnAGradientPaintAsPaintedAfresh) {
  async::ScopedVirtualClock vc;
  const LinearGradient down{{{0, QColor(0x07, 0x07, 0x0D)}, {0.5, QColor(0x2B, 0x1B, 0x56)}, {1, QColor(0x07, 0x47, 0x3D)}}};
  const LinearGradient mine{{{0, QColor(0x3E, 0x7C, 0xF4)}, {1, QColor(0x8E, 0x3C, 0xF5)}}, UnitPoint::topLeading(),
                            UnitPoint::bottomTrailing()};
  const Shape shape = UnevenRoundedRectangle({18, 18, 6, 18});
  std::vector<Item> its = items(40);
  auto bubbles = [&](const ScrollCtl& ctl) {
    return ScrollView({.indicators = false, .ctl = ctl},
                      LazyVStack({.spacing = 6, .estimate = 50}, its, [](const Item& i) { return i.id; },
                                 [&](const Item& i) {
                                   const bool own = i.id.size() % 2;
                                   return View(Text(i.text + " " + i.id).font(Font::system(15)).foreground(QColor(Qt::white)))
                                       .padding(Insets{7, 12, 7, 12})
                                       .background(own ? shape.fill(mine) : shape.fill(QColor(0x2A, 0x2A, 0x3A)))
                                       .clipShape(shape)
                                       .padding(Insets{0, 10.3, 0, 10});
                                 }))
        .frame({.width = kSize.w, .height = kSize.h})
        .background(Rectangle().fill(down));
  };
  for (double scale : {2.0, 1.5}) {
    ScrollCtl ctl;
    Screen s(bubbles(ctl), scale);
    Input in(s.tree);
    // (whole device pixels at either scale, but for the fraction)
    const double steps[] = {0, -60, -60, -60, -0.3, -60, -60, 120};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
      if (steps[i] != 0) in.wheel({100, 200}, {0, steps[i]});
      s.frame();
      setKeepRasters(false);
      const QImage want = s.direct();
      setKeepRasters(true);
      EXPECT_LE(testimg::mostApart(s.fb.image(), want), 1) << "step " << i << " at " << scale;
    }
  }
}

// A repaint of a list's column and of a small piece beside it (a scroll
// bar's thumb) is held by its region as bands cut where the piece starts
// and ends. A list flung by more than a screen a frame paints its rows
// straight into the frame, once each: a row across such a cut is not
// painted a second time, into an image, for the part below the cut.
TEST(KeptRows, ARepaintCutBesideTheListPaintsEachRowOnce) {
  async::ScopedVirtualClock vc;
  std::vector<Item> its = items(80);
  for (auto& i : its) i.glow = i.spill = false;
  const QRect column(0, 0, 190, int(kSize.h));
  for (double scale : {2.0, 1.5}) {
    // The same frames painted twice: the column alone, then with the piece.
    std::vector<RowStats> alone;
    for (const bool beside : {false, true}) {
      ScrollCtl ctl;
      View v = HStack({.spacing = 0},
                      {ScrollView({.indicators = false, .ctl = ctl},
                                  LazyVStack({.spacing = 0, .estimate = 60}, its, [](const Item& i) { return i.id; },
                                             [](const Item& i) { return Row{i, 0}; }))
                           .frame(190, kSize.h - 70),
                       Spacer()})
                   .frame({.width = kSize.w, .height = kSize.h, .alignment = align::top})
                   .background(Rectangle().fill(QColor(0x0B, 0x0B, 0x10)));
      Screen s(v, scale);
      Input in(s.tree);
      QImage img = s.whole();
      for (int step = 0; step < 3; ++step) {
        in.wheel({80, 120}, {0, -std::round(ctl.viewportLength() * 1.5 / 2) * 2});
        s.tree.update();
        QRegion area(column);
        if (beside) area += QRect(205, 103, 10, 30);
        rowStats() = RowStats{.bytes = rowStats().bytes};
        paintArea(s.tree, img, area, Qt::black);
        const RowStats seen = rowStats();
        if (!beside) {
          alone.push_back(seen);
          continue;
        }
        ASSERT_GT(area.rectCount(), 2);
        EXPECT_GT(seen.painted, 0) << "step " << step << " at " << scale;
        EXPECT_EQ(seen.painted, alone[std::size_t(step)].painted) << "step " << step << " at " << scale;
        EXPECT_EQ(seen.kept, alone[std::size_t(step)].kept) << "step " << step << " at " << scale;
        const QImage want = s.everyRow();
        for (const QRect& r : area) {
          const QRect px(QPoint(int(r.left() * scale), int(r.top() * scale)),
                         QPoint(int(std::ceil((r.right() + 1) * scale)) - 1, int(std::ceil((r.bottom() + 1) * scale)) - 1));
          EXPECT_EQ(differing(img.copy(px), want.copy(px)), 0) << "step " << step << " at " << scale;
        }
      }
    }
  }
}

TEST(KeptRows, ArePaintedDirectlyWhereTheyCannotBeKept) {
  // Under a gradient across the window no device line is one colour; rows
  // whose shadow falls below them or that draw over the row above paint
  // beyond their frame: all are painted every time, and still the same.
  ScrollCtl ctl;
  auto glowing = items(30), spilling = items(30), plain = items(30);
  for (auto& i : glowing) i.glow = true;
  for (auto& i : plain) i.mark = false;
  for (auto& i : spilling) i.spill = true;
  struct Case {
    const char* name;
    View v;
  };
  const Case cases[] = {
      {"gradient across", list(plain, ctl, LinearGradient{{{0, QColor(Qt::black)}, {1, QColor(0x30, 0x30, 0x60)}}, UnitPoint::leading(), UnitPoint::trailing()})},
      {"gradient down",
       list(plain, ctl, LinearGradient{{{0, QColor(Qt::black)}, {1, QColor(0x30, 0x30, 0x60)}}})},  // every row moves onto other colours
      {"glowing", list(glowing, ctl)},
      {"spilling", list(spilling, ctl)},
  };
  for (const Case& c : cases) {
    Screen s(c.v, 2);
    s.frame();
    rowStats() = RowStats{.bytes = rowStats().bytes};
    Input(s.tree).wheel({100, 200}, {0, -40});
    s.frame();
    EXPECT_EQ(rowStats().copied, 0) << c.name;
    EXPECT_EQ(differing(s.fb.image(), s.everyRow()), 0) << c.name;
  }
}

// Rows of many widths and heights (bubbles of a thread, some with a soft
// shadow around them) are painted into the memory of rows let go before,
// wider and taller ones included: what that memory held before never shows.
TEST(KeptRows, RowsOfOtherSizesPaintedInMemoryLetGoLookAsPaintedAfresh) {
  async::ScopedVirtualClock vc;
  struct Bubble {
    int i;
    View body() const {
      View text = Text(QStringLiteral("Сообщение %1 ").arg(i).repeated(1 + i % 4))
                      .font(Font::system(14))
                      .foreground(QColor(Qt::white))
                      .padding(Insets{6, 10, 6, 10})
                      .frame({.width = 90.0 + (i * 37) % 110, .alignment = align::leading});
      View bub = text.background(RoundedRectangle(12).fill(i % 2 ? QColor(0x2B, 0x52, 0x78) : QColor(0x26, 0x26, 0x2E)));
      if (i % 3 == 0) bub = bub.shadow(QColor(0, 0, 0, 160), 3, 0, 2);
      return bub.padding(Insets{3, 6, 3, 6});
    }
    bool operator==(const Bubble&) const = default;
  };
  std::vector<int> ids(200);
  for (int i = 0; i < 200; ++i) ids[std::size_t(i)] = i;
  for (double scale : {2.0, 1.5}) {
    ScrollCtl ctl;
    Screen s(ScrollView({.indicators = false, .ctl = ctl},
                        LazyVStack({.spacing = 0, .align = HGuide::Leading, .estimate = 40}, ids, [](int i) { return i; },
                                   [](int i) { return Bubble{i}; }))
                 .frame(kSize.w, kSize.h)
                 .background(Rectangle().fill(QColor(0x0B, 0x0B, 0x10))),
             scale);
    Input in(s.tree);
    s.frame();
    // Down by a third of a screen a frame, and back: rows go and come, and
    // each new one finds the memory of one let go.
    for (int step = 0; step < 36; ++step) {
      // (whole device pixels at either scale: rows moved by a fraction of
      // one are painted again)
      in.wheel({100, 200}, {0, (step < 18 ? -1 : 1) * std::round(kSize.h / 6) * 2});
      rowStats() = RowStats{.bytes = rowStats().bytes};
      s.frame();
      const RowStats seen = rowStats();
      // (painted with no row images at all: kept ones and their spares stay)
      ASSERT_EQ(differing(s.fb.image(), s.direct()), 0) << "step " << step << " at " << scale;
      if (step > 1) EXPECT_GT(seen.copied, 0) << "step " << step << " at " << scale;
    }
  }
}

TEST(KeptRows, KeepAboutTwoScreensAndDropThemWithTheScale) {
  const qint64 before = rowStats().bytes;
  {
    ScrollCtl ctl;
    Screen s(list(items(300), ctl), 2);
    Input in(s.tree);
    const double screen = ctl.viewportLength();
    for (int i = 0; i < 40; ++i) {
      in.wheel({100, 200}, {0, -screen / 2});
      s.frame();
      EXPECT_LE(rowStats().bytes - before, qint64(2 * screen * kSize.w * 4 * 4)) << "after " << i << " half screens";
    }
    EXPECT_GT(rowStats().bytes - before, 0);
    // A new scale (the window moved to another screen) makes new images only.
    const qint64 at2 = rowStats().bytes - before;
    s.scale = 3;
    s.frame();
    EXPECT_LE(rowStats().bytes - before, qint64(2 * screen * kSize.w * 9 * 4));
    EXPECT_NE(rowStats().bytes - before, at2);
    EXPECT_EQ(differing(s.fb.image(), s.everyRow()), 0);
  }
  EXPECT_EQ(rowStats().bytes, before) << "row images outlived their list";
}

TEST(KeptLayers, AreBoundedTogetherInAScrollViewThatBuildsEveryRow) {
  // 120 photos clipped to circles in a plain stack: each keeps its layer
  // until the bound lets the ones shown longest ago go.
  std::vector<View> rows;
  for (int i = 0; i < 120; ++i)
    rows.push_back(HStack({ZStack({Rectangle().fill(LinearGradient{{{0, QColor(Qt::red)}, {1, QColor(0x20, 0x40, 0xF0)}}}),
                                   Text(QString::number(i)).font(Font::system(14))})
                               .frame(40, 40)
                               .clipShape(Circle()),
                           Text(QStringLiteral("Строка %1").arg(i))})
                       .frame({.maxWidth = inf, .alignment = align::leading})
                       .padding(4));
  ScrollCtl ctl;
  View v = ScrollView({.ctl = ctl}, VStack({.spacing = 0}, rows))
               .frame({.width = kSize.w, .height = kSize.h})
               .background(Rectangle().fill(QColor(0x0B, 0x0B, 0x10)));
  const qint64 bound = 400 * 1024;  // about fifteen of these layers at 2x
  setLayerBound(bound);
  Screen s(v, 2);
  Input in(s.tree);
  for (int i = 0; i < 30; ++i) {
    s.frame();
    EXPECT_LE(keptLayerBytes(), bound) << "after " << i << " steps";
    if (i % 10 == 9) EXPECT_EQ(differing(s.fb.image(), s.everyRow()), 0) << "after " << i << " steps";
    in.wheel({100, 200}, {0, i < 20 ? -kSize.h / 2 : kSize.h / 2});
  }
  EXPECT_GT(keptLayerBytes(), 0);
  setLayerBound(ui::kLayerBound);
}

}  // namespace
