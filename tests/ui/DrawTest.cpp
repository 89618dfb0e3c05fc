// Drawing: corner shapes, fills, strokes, clipping, effects and images,
// checked on the pixels of small renders.
#include <QPainter>
#include <QPainterPath>

#include "support/Images.h"
#include "ui/Fixture.h"
#include "ui/Frame.h"

using namespace uitest;
using Images = uitest::Fixture;

#include <functional>

namespace {

QImage render(View v, Size s = {100, 100}, double scale = 1) { return testsupport::harnessIn(v, {s, scale})->image(); }

int alpha(const QImage& img, double x, double y) { return img.pixelColor(int(x), int(y)).alpha(); }

// How far down from the top edge the outline is at x (scanning down).
double edgeAt(const QPainterPath& p, double x) {
  for (double y = 0; y < 50; y += 0.05)
    if (p.contains(QPointF(x, y))) return y;
  return 50;
}

TEST(Corners, ContinuousCornersAreSofterThanCircularOnes) {
  const QRectF r(0, 0, 100, 100);
  QPainterPath smooth = roundedRectPath(r, {20, 20, 20, 20}, Corners::Continuous);
  QPainterPath round = roundedRectPath(r, {20, 20, 20, 20}, Corners::Circular);
  // A circular corner of radius 20 meets the edge 20 from the corner; the
  // continuous one bends in gradually from about 1.53 radii, so near the
  // edges it lies inside the circular one; near the diagonal both are close.
  for (double x : {1.0, 15.0, 19.0}) EXPECT_GT(edgeAt(smooth, x), edgeAt(round, x) + 0.05) << x;
  for (double x : {6.0, 10.0}) EXPECT_NEAR(edgeAt(smooth, x), edgeAt(round, x), 0.5) << x;
  EXPECT_EQ(edgeAt(round, 25), 0);
  EXPECT_GT(edgeAt(smooth, 22), 0);
  EXPECT_EQ(edgeAt(smooth, 32), 0);
  // The same in every corner (the path is symmetric).
  QTransform flip = QTransform(-1, 0, 0, 1, 100, 0);
  QPainterPath mirrored = flip.map(smooth);
  for (double x : {3.0, 10.0, 19.0}) EXPECT_NEAR(edgeAt(mirrored, x), edgeAt(smooth, x), 0.06);
}

TEST(Corners, UnevenRadiiAndClampedCapsules) {
  QImage img = render(UnevenRoundedRectangle({30, 0, 0, 10}).fill(QColor(Qt::white)));
  EXPECT_EQ(alpha(img, 1, 1), 0);     // rounded top-leading
  EXPECT_EQ(alpha(img, 99, 0), 255);  // square top-trailing
  EXPECT_EQ(alpha(img, 99, 99), 255);
  EXPECT_EQ(alpha(img, 0, 99), 0);  // rounded bottom-leading
  // A radius beyond half the short side makes a capsule, never a bow tie.
  QImage cap = render(RoundedRectangle(500).fill(QColor(Qt::white)).frame(100, 40), {100, 40});
  EXPECT_EQ(alpha(cap, 50, 20), 255);
  EXPECT_EQ(alpha(cap, 1, 1), 0);
  EXPECT_EQ(alpha(cap, 50, 1), 255);
}

TEST(Fills, GradientsColoursAndOpacity) {
  QImage img = render(Rectangle().fill(LinearGradient{{{0, QColor(255, 0, 0)}, {1, QColor(0, 0, 255)}}, UnitPoint::leading(), UnitPoint::trailing()}));
  EXPECT_GT(img.pixelColor(2, 50).red(), 240);
  EXPECT_GT(img.pixelColor(97, 50).blue(), 240);
  // A gradient an app keeps as plain data (its palette's) fills as the
  // linear gradient it describes, from its first to its last colour.
  struct Kept {
    Stops stops;
    QPointF start, end;
  };
  const QColor first(106, 92, 240), last(62, 124, 244);
  QImage kept = render(Rectangle().fill(Kept{{{0, first}, {1, last}}, QPointF(0, 0), QPointF(1, 1)}));
  EXPECT_EQ(kept.pixelColor(0, 0), first);
  EXPECT_EQ(kept.pixelColor(99, 99), last);
  // Opacity multiplies.
  QImage half = render(ZStack({Rectangle().fill(QColor(Qt::black)), Rectangle().fill(QColor(Qt::white)).opacity(0.5)}));
  EXPECT_NEAR(half.pixelColor(50, 50).red(), 128, 2);
  // Angular gradients sweep clockwise from the trailing side.
  QImage ang = render(Rectangle().fill(AngularGradient{{{0, QColor(255, 0, 0)}, {0.5, QColor(0, 255, 0)}, {1, QColor(0, 0, 255)}}, UnitPoint::center()}));
  EXPECT_GT(ang.pixelColor(50, 95).green(), ang.pixelColor(50, 5).green() - 1);  // a quarter turn: below the centre
  EXPECT_GT(ang.pixelColor(50, 95).red(), ang.pixelColor(50, 5).red());
}

// A rounded rectangle of one opaque colour is put together from a small
// box and plain fills at one and two device pixels a point: the pixels must
// be those of its outline filled whole, for every corner style, uneven
// radii, sizes from too small to cut to a screen's width, anywhere within a
// device pixel, over another colour and under an opacity.
TEST(Fills, RoundedRectanglesOfOneColourPaintAsTheirOutlineFilledWhole) {
  struct Case {
    const char* name;
    Shape shape;
    QColor colour;
  };
  const Case cases[] = {
      {"continuous", RoundedRectangle(16), QColor(0x23, 0x25, 0x2E)},
      {"circular", RoundedRectangle(12, Corners::Circular), QColor(0xE0, 0x40, 0x30)},
      {"uneven bubble", UnevenRoundedRectangle(Radii{18, 18, 18, 6}), QColor(0x2C, 0x2F, 0x3A)},
      {"one corner square", UnevenRoundedRectangle(Radii{0, 10, 10, 10}), QColor(Qt::white)},
      {"capsule", Capsule(), QColor(0x3E, 0x7C, 0xF4)},
  };
  const Size sizes[] = {{8, 8}, {37.3, 29.6}, {120.4, 44.2}, {300.7, 181.1}, {362, 80}};
  const double places[] = {0, 0.25, 0.7};
  for (const Case& c : cases)
    for (const double scale : {1.0, 2.0})
      for (const Size z : sizes)
        for (const double at : places)
          for (const double opacity : {1.0, 0.6}) {
            const QString where = QStringLiteral("%1 %2x%3 at %4 +%5 opacity %6")
                                      .arg(c.name).arg(z.w).arg(z.h).arg(scale).arg(at).arg(opacity);
            const Shape shape = c.shape;
            const QColor colour = c.colour;
            auto place = [&](View v) {
              return v.frame({.width = z.w, .height = z.h})
                  .opacity(opacity)
                  .padding(Insets{3 + at, 5 + at / 2, 0, 0})
                  .frame({.width = z.w + 8, .height = z.h + 8, .alignment = align::topLeading})
                  .background(Rectangle().fill(QColor(0x10, 0x12, 0x18)));
            };
            const Size window{z.w + 8, z.h + 8};
            const QImage got = render(place(shape.fill(colour)), window, scale);
            const QImage want = render(place(Canvas(QString(), [shape, colour](QPainter& p, Size s) {
                                                      p.fillPath(shape.path(QRectF(0, 0, s.w, s.h)), colour);
                                                    }).frame({.width = z.w, .height = z.h})),
                                       window, scale);
            EXPECT_EQ(differingPixels(got, want), 0) << where.toStdString();
          }
}

// A rectangle on whole device pixels is filled as a plain rectangle, with a
// gradient too: its pixels must be those of its outline filled whole, for
// each kind of gradient, at scales whose points fall on whole pixels and at
// one where they do not (there the outline is filled), over a translucent
// stop and under an opacity.
TEST(Fills, GradientRectanglesPaintAsTheirOutlineFilledWhole) {
  const QColor a(0x07, 0x07, 0x0D), b(0x3E, 0x7C, 0xF4, 200), z(0xE0, 0x40, 0x30);
  struct Case {
    const char* name;
    Style style;
  };
  const Case cases[] = {
      {"linear down", LinearGradient{{{0, a}, {0.5, z}, {1, a}}, UnitPoint::top(), UnitPoint::bottom()}},
      {"linear across, translucent", LinearGradient{{{0, z}, {1, b}}, UnitPoint::topLeading(), UnitPoint::bottomTrailing()}},
      {"radial", RadialGradient{.stops = {{0, z}, {1, a}}, .center = UnitPoint::center(), .startRadius = 2, .endRadius = 40}},
      {"angular", AngularGradient{.stops = {{0, z}, {0.5, b}, {1, z}}, .center = UnitPoint::center(), .angle = 30}},
  };
  const Size sizes[] = {{8, 8}, {61.5, 29}, {120, 44.5}};
  for (const Case& c : cases)
    for (const double scale : {1.0, 2.0, 1.5})
      for (const Size s : sizes)
        for (const double opacity : {1.0, 0.6}) {
          const QString where =
              QStringLiteral("%1 %2x%3 at %4 opacity %5").arg(c.name).arg(s.w).arg(s.h).arg(scale).arg(opacity);
          const Style style = c.style;
          auto place = [&](View v) {
            return v.frame({.width = s.w, .height = s.h})
                .opacity(opacity)
                .padding(Insets{4, 6, 0, 0})
                .frame({.width = s.w + 10, .height = s.h + 8, .alignment = align::topLeading})
                .background(Rectangle().fill(QColor(0x10, 0x12, 0x18)));
          };
          const Size window{s.w + 10, s.h + 8};
          const QImage got = render(place(Rectangle().fill(style)), window, scale);
          const QImage want = render(place(Canvas(QString(), [style](QPainter& p, Size z) {
                                                    const QRectF r(0, 0, z.w, z.h);
                                                    p.fillPath(Rectangle().path(r), style.brush(r));
                                                  }).frame({.width = s.w, .height = s.h})),
                                     window, scale);
          EXPECT_EQ(differingPixels(got, want), 0) << where.toStdString();
        }
}

// Fills of one colour or a gradient are kept as rasters from their second
// paint at the same place within a device pixel: moved by whole device
// pixels over a backdrop that changes under them, every paint must be what
// filling the outline gives, for discs, capsules and a translucent card, at
// one and two device pixels a point, from several places within a pixel. (A
// gradient's colours, worked out from the raster's own origin, may round
// by a level the other way.)
TEST(Fills, KeptAndMovedByWholePixelsPaintAsFilledThere) {
  struct Case {
    const char* name;
    Shape shape;
    Style style;
    Size size;
    int most;  // levels a channel may differ by
  };
  const Case cases[] = {
      {"disc", Circle(), QColor(0x23, 0x25, 0x2E), {100, 100}, 0},
      {"capsule", Capsule(), QColor(0x3E, 0x7C, 0xF4), {40.5, 24.3}, 0},
      {"translucent capsule", Capsule(), QColor(0x3E, 0x7C, 0xF4, 89), {58.2, 21}, 0},
      {"translucent card", RoundedRectangle(10), QColor(0xFF, 0xFF, 0xFF, 38), {150.4, 52.2}, 0},
      {"gradient bubble", UnevenRoundedRectangle({18, 18, 6, 18}),
       LinearGradient{{{0, QColor(0x3E, 0x7C, 0xF4)}, {1, QColor(0x8E, 0x3C, 0xF5)}}, UnitPoint::topLeading(),
                      UnitPoint::bottomTrailing()},
       {120.6, 44.4}, 1},
  };
  const int moves[] = {0, 0, 3, -7, 11, 0, -1};
  for (const Case& c : cases)
    for (const double scale : {1.0, 2.0})
      for (const double at : {0.0, 0.3, 0.77}) {
        auto paintSteps = [&](bool keep) {
          setKeepRasters(keep);
          Tree t(c.shape.fill(c.style).frame({.width = c.size.w, .height = c.size.h}).padding(Insets{at, 2 * at + 4, 0, 0}));
          t.setSize({c.size.w + 10, c.size.h + 4});
          t.update();
          std::vector<QImage> out;
          int y = 8;
          for (const int m : moves) {
            y += m;
            QImage img(int((c.size.w + 10) * scale), int((c.size.h + 40) * scale), QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(scale);
            QPainter p(&img);
            QLinearGradient down(0, 0, 0, c.size.h + 40);
            down.setColorAt(0, QColor(0x07, 0x07, 0x0D));
            down.setColorAt(1, QColor(0x2B, 0x1B, 0x56));
            p.fillRect(QRectF(0, 0, c.size.w + 10, c.size.h + 40), down);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(0, y / scale);
            t.paint(p, QRectF(0, 0, c.size.w + 10, c.size.h + 4), scale);
            p.end();
            out.push_back(img);
          }
          return out;
        };
        const auto afresh = paintSteps(false);
        const auto kept = paintSteps(true);
        for (std::size_t i = 0; i < afresh.size(); ++i)
          EXPECT_LE(testimg::mostApart(kept[i], afresh[i]), c.most) << c.name << " at " << scale << " +" << at << " step " << i;
      }
  setKeepRasters(true);
}

TEST(Fills, GradientText) {
  QImage img = render(Text("██████").font(Font::system(30, Weight::Bold))
                          .foreground(LinearGradient{{{0, QColor(255, 0, 0)}, {1, QColor(0, 0, 255)}}, UnitPoint::leading(), UnitPoint::trailing()}),
                      {300, 60});
  int reddish = 0, bluish = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      QColor c = img.pixelColor(x, y);
      if (c.alpha() < 200) continue;
      if (c.red() > c.blue() + 60) ++reddish;
      if (c.blue() > c.red() + 60) ++bluish;
    }
  EXPECT_GT(reddish, 50);
  EXPECT_GT(bluish, 50);
}

TEST(Strokes, BorderStaysInsideAndDashesBreak) {
  View frame = Circle().stroke(QColor(Qt::white), 8).frame(80, 80).padding(10);
  View border = Circle().strokeBorder(QColor(Qt::white), 8).frame(80, 80).padding(10);
  EXPECT_GT(alpha(render(frame), 50, 7.5), 100);  // half the stroke lies outside the frame
  EXPECT_EQ(alpha(render(border), 50, 7.5), 0);
  EXPECT_GT(alpha(render(border), 50, 12), 200);

  QImage dash = render(Path([](const QRectF& r) {
                         QPainterPath p;
                         p.moveTo(0, r.center().y());
                         p.lineTo(r.right(), r.center().y());
                         return p;
                       }).stroke(QColor(Qt::white), StrokeStyle{.width = 4, .dash = {10, 10}}));
  EXPECT_GT(alpha(dash, 5, 50), 200);
  EXPECT_EQ(alpha(dash, 15, 50), 0);
  EXPECT_GT(alpha(dash, 25, 50), 200);

  // Half of a circle's outline.
  QImage half = render(Circle().trim(0, 0.5).stroke(QColor(Qt::white), 6));
  bool top = alpha(half, 50, 2) > 100, bottom = alpha(half, 50, 97) > 100;
  EXPECT_NE(top, bottom);
}

TEST(Effects, ClipMaskShadowBlur) {
  // cardBG: the theme's card colour behind, everything clipped to the rounded shape.
  QImage card = render(Rectangle().fill(QColor(Qt::transparent)).cardBG(20));
  EXPECT_EQ(card.pixelColor(50, 50), Theme().card);
  EXPECT_EQ(alpha(card, 1, 1), 0);
  QImage clipped = render(Rectangle().fill(QColor(Qt::white)).cardBG(20));
  EXPECT_EQ(alpha(clipped, 1, 1), 0);
  bool partial = false;  // the clip's edge is antialiased
  for (int x = 0; x < 30 && !partial; ++x) partial = alpha(clipped, x, 2) > 0 && alpha(clipped, x, 2) < 255;
  EXPECT_TRUE(partial);
  // A radius of 0 is a plain rectangle.
  EXPECT_EQ(render(Rectangle().fill(QColor(Qt::white)).cardBG(0)).pixelColor(0, 0), QColor(Qt::white));

  QImage masked = render(Rectangle().fill(QColor(Qt::white)).mask(Circle().fill(QColor(Qt::black))));
  EXPECT_EQ(alpha(masked, 50, 50), 255);
  EXPECT_EQ(alpha(masked, 2, 2), 0);

  QImage shadow = render(Rectangle().fill(QColor(Qt::white)).frame(40, 40).shadow(QColor(Qt::black), 10, 0, 4).padding(30));
  EXPECT_GT(alpha(shadow, 50, 74), 20);  // below the box, inside the shadow
  EXPECT_EQ(alpha(shadow, 2, 2), 0);
  EXPECT_EQ(shadow.pixelColor(50, 50), QColor(Qt::white));

  QImage blurred = render(Rectangle().fill(QColor(Qt::white)).frame(40, 40).blur(4).padding(30));
  int edge = alpha(blurred, 30, 50);
  EXPECT_GT(edge, 40);
  EXPECT_LT(edge, 220);

  QImage rotated = render(Rectangle().fill(QColor(Qt::white)).frame(80, 10).rotationEffect(90).frame(100, 100));
  EXPECT_GT(alpha(rotated, 50, 15), 200);
  EXPECT_EQ(alpha(rotated, 15, 50), 0);
}

TEST_F(Images, ResizableFillClipped) {
  QImage src(100, 50, QImage::Format_ARGB32);
  src.fill(Qt::red);
  for (int y = 0; y < 50; ++y)
    for (int x = 50; x < 100; ++x) src.setPixelColor(x, y, Qt::blue);
  // At its own size until made resizable.
  mount(Image(src).id("i"));
  EXPECT_EQ(frameOf(*h, "i"), QRectF(0, 0, 100, 50));
  // Filling a square: the image is scaled to 100 high, 200 wide, centred and clipped.
  QImage img = render(Image(src).resizable().scaledToFill().frame(100, 100).clipped());
  EXPECT_EQ(img.pixelColor(10, 50), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(90, 50), QColor(Qt::blue));
  QImage fit = render(Image(src).resizable().scaledToFit().frame(100, 100));
  EXPECT_EQ(alpha(fit, 50, 10), 0);  // letterboxed
  EXPECT_EQ(fit.pixelColor(10, 50), QColor(Qt::red));
}

TEST_F(Images, CanvasDrawsInItsSize) {
  Size got;
  QImage img = render(Canvas([&](QPainter& p, Size s) {
                        got = s;
                        p.fillRect(QRectF(0, 0, s.w / 2, s.h), Qt::white);
                      }).frame(60, 40),
                      {60, 40}, 2);
  EXPECT_EQ(got, (Size{60, 40}));
  EXPECT_EQ(img.size(), QSize(120, 80));
  EXPECT_EQ(alpha(img, 50, 40), 255);
  EXPECT_EQ(alpha(img, 70, 40), 0);
}

}  // namespace

namespace {

TEST(Fonts, EmojiDrawInColourBesideThePinnedFace) {
  EXPECT_EQ(QFontInfo(Font::system(16).qfont()).family(), fonts::uiFamily());
  QImage img = render(Text("ok 🙂").font(Font::system(30)), {200, 60}, 2);
  int coloured = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      QColor c = img.pixelColor(x, y);
      if (c.alpha() > 200 && c.red() > 150 && c.blue() < 100) ++coloured;  // the face's yellow
    }
  EXPECT_GT(coloured, 100);
}

// The UI face has plain text forms of ❤ and ✔; with the emoji selector, in a
// joined sequence or as a keycap they draw as colour pictures, bold runs too.
TEST(Fonts, EmojiSelectorAsksForTheColourPicture) {
  struct Case {
    QString text;
    std::function<bool(QColor)> ink;
  };
  auto red = [](QColor c) { return c.alpha() > 200 && c.red() > 150 && c.green() < 90 && c.blue() < 90; };
  auto coloured = [](QColor c) { return c.alpha() > 200 && std::abs(c.red() - c.blue()) > 60; };
  const Case cases[] = {
      {QStringLiteral("❤️"), red},
      {QStringLiteral("❤️‍🔥"), red},
      {QStringLiteral("1️⃣"), coloured},
  };
  for (const auto& c : cases) {
    for (Weight w : {Weight::Regular, Weight::Bold}) {
      QImage img = render(Text(c.text).font(Font::system(30, w)).foreground(QColor(Qt::white)), {100, 60}, 2);
      int n = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += c.ink(img.pixelColor(x, y));
      EXPECT_GT(n, 100) << c.text.toStdString() << " weight " << int(w);
    }
  }
  // Without the selector the text form stays (white on nothing).
  QImage plain = render(Text(QStringLiteral("❤")).font(Font::system(30)).foreground(QColor(Qt::white)), {100, 60}, 2);
  int reds = 0;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x) reds += red(plain.pixelColor(x, y));
  EXPECT_EQ(reds, 0);
}

}  // namespace

namespace {

// Leftmost and rightmost inked columns in the rows [y0, y1).
std::pair<int, int> inkSpan(const QImage& img, int y0, int y1) {
  int lo = img.width(), hi = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y).alpha() > 128) lo = std::min(lo, x), hi = std::max(hi, x);
  return {lo, hi};
}

TEST(Fills, MultilineAlignmentPlacesShortLines) {
  auto render2 = [](HGuide a) {
    return render(Text("длинная первая строка\nкоротко").font(Font::system(20)).multilineTextAlignment(a), {300, 60});
  };
  QImage lead = render2(HGuide::Leading), mid = render2(HGuide::Center), trail = render2(HGuide::Trailing);
  auto first = inkSpan(lead, 0, 24);
  auto l = inkSpan(lead, 30, 60), c = inkSpan(mid, 30, 60), t = inkSpan(trail, 30, 60);
  EXPECT_NEAR(l.first, first.first, 2);   // short line starts with the long one
  EXPECT_NEAR(t.second, first.second, 2);  // or ends with it
  EXPECT_NEAR((c.first + c.second) / 2.0, (first.first + first.second) / 2.0, 2);
}

}  // namespace

namespace {

// Whether a clip's content lies inside its outline is remembered for the
// content it was worked out for: content that comes to cross the outline (a
// child moved into a corner or grown past the edge) is cut by it again, and
// content found inside paints as inside wherever the clip goes. Each paint
// must be what a fresh tree of the same views paints at the same place, over
// a ground that changes along both axes, at one and two device pixels a
// point.
TEST(Clips, WhatLiesInsideIsWorkedOutAgainWhenTheContentChanges) {
  struct Step {
    double x, y, side;  // the child's place and size in the clip
    double at;          // where the clip is painted
  };
  const Step steps[] = {{20, 20, 30, 0},    {20, 20, 30, 3.3},  {0, 0, 30, 3.3},  {0, 0, 30, 7.6},
                        {20, 20, 30, 7.6},  {20, 20, 30, 1.25}, {20, 20, 95, 1.25}, {20, 20, 95, 4.5},
                        {20, 20, 30, 4.5},  {20, 20, 30, 0}};
  auto view = [](const Step& s) {
    const Shape shape = RoundedRectangle(14);
    return ZStack(align::topLeading, {shape.fill(QColor(0x2C, 0x28, 0x40)),
                                      Rectangle().fill(QColor(0xF5, 0xC0, 0x4E)).frame(s.side, s.side).padding(Insets{s.y, s.x, 0, 0})})
        .frame({.width = 120, .height = 90, .alignment = align::topLeading})
        .clipShape(shape);
  };
  auto paint = [](Tree& t, double at, double scale) {
    t.setSize({140, 110});
    t.update();
    QImage img(int(140 * scale), int(120 * scale), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    QPainter p(&img);
    QLinearGradient g(0, 0, 140, 120);
    g.setColorAt(0, QColor(0x07, 0x07, 0x0D));
    g.setColorAt(1, QColor(0x2B, 0x1B, 0x56));
    p.fillRect(QRectF(0, 0, 140, 120), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(at, at / 2);
    t.paint(p, QRectF(0, 0, 140, 110), scale);
    p.end();
    return img;
  };
  for (const double scale : {1.0, 2.0}) {
    Tree kept(view(steps[0]));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
      kept.setRoot(view(steps[i]));
      const QImage got = paint(kept, steps[i].at, scale);
      Tree fresh(view(steps[i]));
      const QImage want = paint(fresh, steps[i].at, scale);
      EXPECT_EQ(testimg::mostApart(got, want), 0) << "at " << scale << " step " << i;
    }
  }
}

}  // namespace
