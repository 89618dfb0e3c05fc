// Drawing: pictures are rendered into small images and read back pixel by pixel.
#include <gtest/gtest.h>

#include "SvgTestPrint.h"

#include <QImage>

#include "shell/SvgDraw.h"

using namespace shell;

namespace {

// Renders `body` inside an <svg> with the given root attributes into a w × h
// point canvas at `scale` pixels per point.
QImage render(const QString& svg, double w, double h, double scale = 1) {
  QImage img(int(w * scale), int(h * scale), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  auto doc = parseSvg(svg);
  if (doc) {
    QPainter p(&img);
    p.scale(scale, scale);
    SVGDraw::draw(*doc, p, QRectF(0, 0, w, h));
  }
  return img;
}

QImage render24(const char* body, double scale = 10, const char* root = "viewBox=\"0 0 24 24\"") {
  return render(u"<svg %1>%2</svg>"_qs.arg(QString::fromUtf8(root), QString::fromUtf8(body)), 24, 24, scale);
}

// The pixel at a point given in view-box units of render24.
QColor at(const QImage& img, double x, double y, double scale = 10) {
  return QColor::fromRgba(img.pixel(int(x * scale), int(y * scale)));
}

bool clear(const QColor& c) { return c.alpha() == 0; }

}  // namespace

TEST(SvgDraw, ViewBoxIsCentredAndFitsOrFills) {
  // 24 × 24 into 48 × 24: scale 1, 12 free on each side.
  QImage img = render(u"<svg viewBox=\"0 0 24 24\"><rect width=\"24\" height=\"24\"/></svg>"_qs, 48, 24);
  EXPECT_TRUE(clear(QColor::fromRgba(img.pixel(11, 12))));
  EXPECT_EQ(QColor::fromRgba(img.pixel(12, 12)), QColor(Qt::black));
  EXPECT_EQ(QColor::fromRgba(img.pixel(35, 12)), QColor(Qt::black));
  EXPECT_TRUE(clear(QColor::fromRgba(img.pixel(36, 12))));

  // With slice: scale 2, centred vertically (the view box's rows 6..18 show).
  img = render(
      u"<svg viewBox=\"0 0 24 24\" preserveAspectRatio=\"xMidYMid slice\">"
      "<rect y=\"0\" width=\"24\" height=\"5.5\" fill=\"#f00\"/>"
      "<rect y=\"6\" width=\"24\" height=\"12\" fill=\"#00f\"/></svg>"_qs,
      48, 24);
  for (int x : {0, 24, 47})
    for (int y : {0, 12, 23}) EXPECT_EQ(QColor::fromRgba(img.pixel(x, y)), QColor(Qt::blue)) << x << "," << y;

  // A view box not at the origin is moved to it.
  img = render24("<rect x=\"100\" y=\"100\" width=\"12\" height=\"12\"/>", 10, "viewBox=\"100 100 24 24\"");
  EXPECT_EQ(at(img, 6, 6), QColor(Qt::black));
  EXPECT_TRUE(clear(at(img, 18, 18)));
}

TEST(SvgDraw, DegenerateViewBoxOrNoRootDrawsNothing) {
  for (const char* root : {"viewBox=\"0 0 0 24\"", "viewBox=\"0 0 24 -1\""}) {
    const QImage img = render24("<rect width=\"24\" height=\"24\"/>", 1, root);
    EXPECT_TRUE(clear(at(img, 12, 12, 1))) << root;
  }
}

TEST(SvgDraw, RootTransformAndOpacityAreIgnoredButItsStyleIsInherited) {
  const QImage img = render24("<rect width=\"24\" height=\"24\"/>", 1,
                              "viewBox=\"0 0 24 24\" transform=\"translate(12 0)\" opacity=\"0.1\" fill=\"#0f0\"");
  EXPECT_EQ(at(img, 2, 12, 1), QColor(Qt::green));
}

TEST(SvgDraw, RectCorners) {
  // How far the rounding of the top-left corner reaches along the top edge and
  // down the left edge, in view-box units (drawn at 10 pixels per unit).
  auto reach = [](const char* attrs) {
    const QString body = u"<rect width=\"24\" height=\"24\" %1/>"_qs.arg(QString::fromUtf8(attrs));
    const QImage img = render(u"<svg viewBox=\"0 0 24 24\">"_qs + body + u"</svg>"_qs, 24, 24, 10);
    int top = 0, left = 0;
    while (top < 120 && qAlpha(img.pixel(top, 0)) < 128) ++top;
    while (left < 120 && qAlpha(img.pixel(0, left)) < 128) ++left;
    return std::pair(top / 10.0, left / 10.0);
  };
  const auto r4 = reach("rx=\"4\"");
  const auto r42 = reach("rx=\"4\" ry=\"2\"");
  const auto r2 = reach("ry=\"2\"");
  SCOPED_TRACE(::testing::Message() << "rx4 " << r4.first << "/" << r4.second << " rx4ry2 " << r42.first << "/"
                                    << r42.second << " ry2 " << r2.first << "/" << r2.second);
  EXPECT_GT(r4.first, 2);
  EXPECT_NEAR(r4.first, r4.second, 0.15);
  EXPECT_EQ(reach("ry=\"4\""), r4);  // one radius serves both directions
  EXPECT_NEAR(r42.first, r4.first, 0.5);
  EXPECT_NEAR(r42.second * 2, r42.first, 0.5);
  EXPECT_NEAR(r2.first * 2, r4.first, 0.5);
  for (const char* square : {"rx=\"-1\"", "rx=\"x\" ry=\"-3\"", ""}) EXPECT_EQ(reach(square), std::pair(0.0, 0.0)) << square;
  // The radii are not limited here; the drawing keeps the shape inside its box.
  const auto huge = reach("rx=\"100\"");
  EXPECT_LE(huge.first, 12.1);
}

TEST(SvgDraw, ShapesAndTheirNumbers) {
  const QImage img = render24(
      "<circle cx=\"6px\" cy=\"6\" r=\"4\"/>"
      "<ellipse cx=\"18\" cy=\"6\" rx=\"4\" ry=\"2\"/>"
      "<line x1=\"2\" y1=\"14\" x2=\"22\" y2=\"14\" stroke=\"#000\" stroke-width=\"2\"/>"
      // five numbers: one line, the fifth ignored (the fill of a line is nothing)
      "<polyline points=\"2 20 22 20 5\" fill=\"#f00\" stroke=\"#00f\"/>"
      "<polygon points=\"2,22 6,22 4,24\" fill=\"#0f0\"/>");
  EXPECT_EQ(at(img, 6, 6), QColor(Qt::black));
  EXPECT_TRUE(clear(at(img, 1.5, 1.5)));
  EXPECT_EQ(at(img, 18, 6), QColor(Qt::black));
  EXPECT_TRUE(clear(at(img, 18, 8.5)));
  EXPECT_EQ(at(img, 12, 14), QColor(Qt::black));
  EXPECT_EQ(at(img, 12, 20).blue(), 255);
  EXPECT_TRUE(clear(at(img, 12, 21)));
  EXPECT_EQ(at(img, 4, 22.6), QColor(Qt::green));
}

TEST(SvgDraw, Paints) {
  struct Case {
    const char* fill;
    QColor want;  // invalid: nothing painted
  };
  const Case cases[] = {
      {"white", Qt::black}, {"red", Qt::black},       {"currentColor", Qt::black},
      {"#fff", Qt::white},  {"#00ff00", Qt::green},   {"none", QColor()},
      {"url(#missing)", QColor()}, {"url(nohash)", QColor()}, {"url(#g", QColor()},
  };
  for (const auto& c : cases) {
    const QString body = u"<rect width=\"24\" height=\"24\" fill=\"%1\"/>"_qs.arg(QString::fromUtf8(c.fill));
    const QImage img = render(u"<svg>"_qs + body + u"</svg>"_qs, 24, 24);
    const QColor got = QColor::fromRgba(img.pixel(12, 12));
    if (c.want.isValid())
      EXPECT_EQ(got, c.want) << c.fill;
    else
      EXPECT_TRUE(clear(got)) << c.fill;
  }
}

TEST(SvgDraw, StrokeWidthAndOpacities) {
  QImage img = render24("<path d=\"M0 12H24\" stroke=\"#000\" stroke-width=\"0\"/>", 1);
  EXPECT_TRUE(clear(at(img, 12, 12, 1)));
  img = render24("<path d=\"M0 12H24\" stroke=\"#000\" stroke-width=\"4\" stroke-opacity=\"0.5\"/>", 1);
  EXPECT_NEAR(at(img, 12, 12, 1).alpha(), 128, 2);
  img = render24("<rect width=\"24\" height=\"24\" fill=\"#000\" fill-opacity=\"0.25\"/>", 1);
  EXPECT_NEAR(at(img, 12, 12, 1).alpha(), 64, 2);
  // An 8-digit colour's own alpha combines with the opacity.
  img = render24("<rect width=\"24\" height=\"24\" fill=\"#00000080\" fill-opacity=\"0.5\"/>", 1);
  EXPECT_NEAR(at(img, 12, 12, 1).alpha(), 64, 2);
}

TEST(SvgDraw, GroupOpacityAppliesToEachShapeOnItsOwn) {
  const QImage img = render24(
      "<g opacity=\"0.5\"><rect width=\"16\" height=\"16\" fill=\"#f00\"/>"
      "<rect x=\"8\" y=\"8\" width=\"16\" height=\"16\" fill=\"#00f\"/></g>",
      1);
  const QColor overlap = at(img, 12, 12, 1);
  EXPECT_GT(overlap.red(), 40);  // the lower shape shows through the upper one
  EXPECT_GT(overlap.blue(), 100);
  // nested opacities multiply
  const QImage nested = render24(
      "<g opacity=\"0.5\"><g opacity=\"0.5\"><rect width=\"24\" height=\"24\"/></g></g>", 1);
  EXPECT_NEAR(at(nested, 12, 12, 1).alpha(), 64, 2);
}

TEST(SvgDraw, TransformsStackAndDefsAreSkipped) {
  const QImage img = render24(
      "<defs><rect width=\"24\" height=\"24\"/></defs>"
      "<g transform=\"translate(12 0)\"><rect width=\"6\" height=\"6\" transform=\"scale(2)\"/></g>"
      "<rect width=\"4\" height=\"4\" y=\"20\" transform=\"matrix(1 0 0 1 0)\"/>",
      1);
  EXPECT_TRUE(clear(at(img, 6, 6, 1)));
  EXPECT_EQ(at(img, 20, 10, 1), QColor(Qt::black));
  EXPECT_EQ(at(img, 2, 22, 1), QColor(Qt::black));
}

TEST(SvgDraw, LinearGradients) {
  // Stops listed with decreasing offsets keep their colours at their offsets.
  QImage img = render24(
      "<linearGradient id=\"g\"><stop offset=\"1\" stop-color=\"#f00\"/><stop offset=\"0\" stop-color=\"#00f\"/>"
      "</linearGradient><rect x=\"4\" width=\"16\" height=\"24\" fill=\"url(#g)\"/>",
      1);
  EXPECT_GT(at(img, 4, 12, 1).blue(), 230);
  EXPECT_GT(at(img, 19, 12, 1).red(), 230);

  // Bounding-box units follow the shape; user space does not.
  img = render24(
      "<linearGradient id=\"u\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" x2=\"24\">"
      "<stop offset=\"0.5\" stop-color=\"#000\"/><stop offset=\"0.5\" stop-color=\"#fff\"/></linearGradient>"
      "<rect x=\"0\" width=\"8\" height=\"12\" fill=\"url(#u)\"/>"
      "<rect x=\"0\" y=\"12\" width=\"8\" height=\"12\" fill=\"url(#b)\"/>"
      "<linearGradient id=\"b\" x1=\"0%\" x2=\"100%\">"
      "<stop offset=\"0.5\" stop-color=\"#000\"/><stop offset=\"0.5\" stop-color=\"#fff\"/></linearGradient>",
      1);
  EXPECT_EQ(at(img, 7, 6, 1), QColor(Qt::black));  // whole rect in the black half of the user space
  EXPECT_EQ(at(img, 7, 18, 1), QColor(Qt::white));  // the rect's own right half is white

  // Stop opacity and paint opacity multiply.
  img = render24(
      "<linearGradient id=\"o\"><stop offset=\"0\" stop-color=\"#000\" stop-opacity=\"0.5\"/></linearGradient>"
      "<rect width=\"24\" height=\"24\" fill=\"url(#o)\" fill-opacity=\"0.5\"/>",
      1);
  EXPECT_NEAR(at(img, 12, 12, 1).alpha(), 64, 2);

  // A gradient without stops paints nothing.
  img = render24("<linearGradient id=\"e\"/><rect width=\"24\" height=\"24\" fill=\"url(#e)\"/>", 1);
  EXPECT_TRUE(clear(at(img, 12, 12, 1)));
}

TEST(SvgDraw, RadialGradientInBoundingBoxUnits) {
  // r 0.5 of a 12 × 12 box: radius 6 from the centre (18, 6).
  const QImage img = render24(
      "<radialGradient id=\"r\"><stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#000\"/>"
      "</radialGradient><rect x=\"12\" width=\"12\" height=\"12\" fill=\"url(#r)\"/>",
      10);
  EXPECT_GT(at(img, 18, 6).red(), 240);
  EXPECT_LT(at(img, 12.1, 0.1).red(), 10);  // beyond the radius: the last colour
  EXPECT_NEAR(at(img, 21, 6).red(), 128, 12);
}

TEST(SvgDraw, TextWeightsAnchorsAndColour) {
  auto inkX = [](const QImage& img) {
    int lo = img.width(), hi = -1;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qAlpha(img.pixel(x, y)) > 60) lo = std::min(lo, x), hi = std::max(hi, x);
    return std::pair(lo, hi);
  };
  const QImage mid = render(
      u"<svg viewBox=\"0 0 100 40\"><text x=\"50\" y=\"24\" font-size=\"20\" text-anchor=\"middle\" "
      "font-weight=\"bold\" fill=\"#f00\">\n  HH  \n</text></svg>"_qs,
      100, 40);
  auto [lo, hi] = inkX(mid);
  ASSERT_GE(hi, 0);
  EXPECT_NEAR((lo + hi) / 2.0, 50, 3);

  const QImage start = render(
      u"<svg viewBox=\"0 0 100 40\"><text x=\"10\" y=\"24\" font-size=\"20\">HH</text></svg>"_qs, 100, 40);
  EXPECT_NEAR(inkX(start).first, 10, 4);
  const QImage end = render(
      u"<svg viewBox=\"0 0 100 40\"><text x=\"90\" y=\"24\" font-size=\"20\" text-anchor=\"end\">HH</text></svg>"_qs,
      100, 40);
  EXPECT_NEAR(inkX(end).second, 90, 4);

  // A gradient or named fill draws the text white; the fill opacity is ignored.
  const QImage white = render(
      u"<svg viewBox=\"0 0 100 40\"><text x=\"50\" y=\"24\" font-size=\"30\" text-anchor=\"middle\" "
      "fill=\"red\" fill-opacity=\"0.1\">■■■</text></svg>"_qs,
      100, 40);
  int bright = 0;
  for (int x = 0; x < 100; ++x)
    if (QColor::fromRgba(white.pixel(x, 16)) == QColor(Qt::white)) ++bright;
  EXPECT_GT(bright, 5);
}

TEST(SvgDraw, HostileInputDrawsWhatIsValid) {
  const char* bodies[] = {
      "<path d=\"M0 0 L24 24 L1e308 1e308 L0 24 Z\"/>",
      "<path d=\"M0 0 A1e308 1e308 0 1 1 24 24\" stroke=\"#000\"/>",
      "<circle r=\"1e300\"/>",
      "<rect width=\"1e308\" height=\"1e308\" rx=\"1e308\"/>",
      "<g transform=\"scale(1e300) scale(1e300)\"><rect width=\"1\" height=\"1\"/></g>",
      "<g transform=\"matrix(0 0 0 0 0 0)\"><rect width=\"1\" height=\"1\"/></g>",
      "<text font-size=\"1e300\">x</text><text font-size=\"-3\">x</text>",
      "<path d=\"M0 0 L24 0 L24 24\" stroke=\"#000\" stroke-width=\"1e300\"/>",
      "<g opacity=\"nan\"><rect width=\"1\" height=\"1\" opacity=\"-5\"/></g>",
      // text under a shear and a huge one-sided scale (the font engine's
      // glyph cache cannot take these)
      "<g transform=\"matrix(1 0 1 1 6 12) matrix(0 0 0 133333333 6 190) rotate(90 12 1)\"><text x=\"4\" "
      "y=\"12\">Ab</text></g>",
      "<g transform=\"matrix(1 0 3 1 0 0)\"><text x=\"4\" y=\"12\" font-size=\"900\">Ab</text></g>",
  };
  for (const char* b : bodies) {
    const QImage img = render24(b, 1);
    EXPECT_EQ(img.width(), 24) << b;
  }
  // Gradient geometry far off the canvas (the raster fill used to crash on
  // these): the paint is dropped, the rest of the picture still draws.
  const char* gradients[] = {
      "<radialGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" cx=\"3.6e34\">",
      "<radialGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" r=\"1e300\">",
      "<radialGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" cy=\"-1e20\" r=\"1e20\">",
      "<radialGradient id=\"g\" cx=\"3.6e34\" cy=\"1e30%\">",
      "<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"-3.6e34\" x2=\"3.6e34\">",
      "<linearGradient id=\"g\" x2=\"1e300\" y2=\"-1e300\">",
  };
  for (const char* g : gradients) {
    const QString open = QString::fromUtf8(g);
    const QString close = open.startsWith(u"<radial") ? u"</radialGradient>"_qs : u"</linearGradient>"_qs;
    const QString body = open + u"<stop offset=\"0\" stop-color=\"#f00\"/><stop offset=\"1\" stop-color=\"#00f\"/>"_qs +
                         close + u"<rect width=\"24\" height=\"12\" fill=\"url(#g)\" stroke=\"url(#g)\"/>"_qs +
                         u"<rect y=\"12\" width=\"24\" height=\"12\"/>"_qs;
    const QImage img = render24(body.toUtf8().constData(), 1);
    EXPECT_TRUE(clear(at(img, 12, 6, 1))) << g;
    EXPECT_EQ(at(img, 12, 18, 1), QColor(Qt::black)) << g;
  }
  // Shapes reaching far off the canvas are cut before they are drawn (the
  // rasteriser is slow on what lies off the canvas); what shows is unchanged.
  const QImage wide = render24(
      "<rect x=\"-400000\" y=\"-400000\" width=\"800000\" height=\"400012\" fill=\"#f00\"/>"
      "<path d=\"M-900000 18 L900000 18\" stroke=\"#00f\" stroke-width=\"2\"/>"
      "<circle cx=\"600000\" cy=\"600000\" r=\"848528\" fill=\"none\" stroke=\"#000\" stroke-width=\"3\"/>",
      1);
  EXPECT_EQ(at(wide, 12, 6, 1), QColor(Qt::red));
  EXPECT_TRUE(clear(at(wide, 12, 14, 1)));
  EXPECT_EQ(at(wide, 12, 18, 1), QColor(Qt::blue));
  EXPECT_EQ(at(wide, 12, 22, 1), QColor(Qt::transparent));
  // Large user coordinates brought into view by a transform still draw.
  const QImage far = render24("<g transform=\"scale(1e-7)\"><rect x=\"1e8\" y=\"1e8\" width=\"1e8\" height=\"1e8\"/></g>", 1);
  EXPECT_EQ(at(far, 15, 15, 1), QColor(Qt::black));
  // The valid part of a path with a broken tail is still filled.
  const QImage img = render24("<path d=\"M0 0 H24 V24 H0 Z L 5\"/>", 1);
  EXPECT_EQ(at(img, 12, 12, 1), QColor(Qt::black));
}
