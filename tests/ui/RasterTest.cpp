// Rasters kept by what they show and the blur behind glows: whatever is
// reused or computed faster must give the very pixels made afresh.
#include <QPainter>
#include <QRandomGenerator>
#include <cmath>
#include <functional>
#include <span>
#include <string>

#include "support/Images.h"
#include "ui/Fixture.h"
#include "ui/Frame.h"
#include "ui/RasterCache.h"

using namespace uitest;

namespace {

// The straightforward blur (three box blurs, each pixel divided by the
// window), kept here as the measure for the fast one.
void boxLine(quint32* px, int n, int stride, int r) {
  std::vector<quint32> tmp(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) tmp[std::size_t(i)] = px[i * stride];
  const quint32 win = quint32(2 * r + 1);
  quint32 sa = 0, sr = 0, sg = 0, sb = 0;
  auto add = [&](quint32 p, bool plus) {
    const quint32 a = p >> 24, rr = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    if (plus)
      sa += a, sr += rr, sg += g, sb += b;
    else
      sa -= a, sr -= rr, sg -= g, sb -= b;
  };
  for (int i = 0; i < std::min(r, n); ++i) add(tmp[std::size_t(i)], true);
  for (int i = 0; i < n; ++i) {
    if (i + r < n) add(tmp[std::size_t(i + r)], true);
    if (i - r - 1 >= 0) add(tmp[std::size_t(i - r - 1)], false);
    px[i * stride] = ((sa / win) << 24) | ((sr / win) << 16) | ((sg / win) << 8) | (sb / win);
  }
}

void plainBlur(QImage& img, double sigma) {
  if (sigma < 0.3 || img.isNull()) return;
  const int n = 3;
  const double wIdeal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = int(std::floor(wIdeal));
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const int m = int(std::round((12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4)));
  auto* bits = reinterpret_cast<quint32*>(img.bits());
  const int stride = int(img.bytesPerLine() / 4);
  for (int pass = 0; pass < n; ++pass) {
    const int r = ((pass < m ? wl : wu) - 1) / 2;
    if (r <= 0) continue;
    for (int y = 0; y < img.height(); ++y) boxLine(bits + y * stride, img.width(), 1, r);
    for (int x = 0; x < img.width(); ++x) boxLine(bits + x, img.height(), stride, r);
  }
}

// Text and shapes in a colour over transparency (what a glow is made of),
// with a few pixels of noise at full range so every channel sum is tried.
QImage glowSource(QSize size, quint32 seed) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(255, 200, 90));
  p.setFont(QFont(QStringLiteral("DejaVu Sans"), std::max(6, size.height() / 3)));
  p.drawText(QRectF(QPointF(0, 0), QSizeF(size)), Qt::AlignCenter, QStringLiteral("Имя Name"));
  p.setBrush(QColor(40, 120, 255, 200));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(size.width() * 0.1, size.height() * 0.2, size.width() * 0.3, size.height() * 0.5));
  p.end();
  QRandomGenerator rng(seed);
  for (int i = 0; i < size.width() * size.height() / 20; ++i) {
    const int a = rng.bounded(256);
    const QRgb px = qRgba(rng.bounded(a + 1), rng.bounded(a + 1), rng.bounded(a + 1), a);
    img.setPixel(rng.bounded(size.width()), rng.bounded(size.height()), px);
  }
  return img;
}

TEST(Blur, SameAsThePlainBoxBlurOnATableOfSizesAndRadii) {
  struct Case {
    QSize size;
    double sigma;
  };
  // Sigmas from the smallest that blurs to boxes wider than the picture,
  // pictures from one pixel to a full glow layer at 3x; widths on either
  // side of a multiple of four, where the fast blur takes pixels by fours.
  const Case cases[] = {{{1, 1}, 2},      {{1, 40}, 3},     {{40, 1}, 3},     {{2, 9}, 1.2},    {{3, 9}, 1.2},
                        {{5, 9}, 1.2},    {{6, 11}, 2.5},   {{7, 5}, 0.6},    {{31, 17}, 0.8},  {{64, 64}, 1.5},
                        {{200, 56}, 8},   {{372, 112}, 8},  {{373, 113}, 8},  {{375, 40}, 8},   {{560, 170}, 12},
                        {{90, 90}, 30},   {{33, 300}, 9.5}, {{16, 16}, 40},   {{128, 48}, 5.25}, {{9, 3}, 20}};
  int k = 0;
  for (const Case& c : cases) {
    const QImage src = glowSource(c.size, quint32(++k));
    QImage fast = src, plain = src;
    blurImage(fast, c.sigma);
    plainBlur(plain, c.sigma);
    EXPECT_EQ(differingPixels(fast, plain), 0) << c.size.width() << "x" << c.size.height() << " sigma " << c.sigma;
    EXPECT_NE(fast, src) << c.size.width() << "x" << c.size.height() << " sigma " << c.sigma;
  }
  // A picture of another format is blurred in premultiplied form.
  QImage rgb = glowSource({40, 20}, 99).convertToFormat(QImage::Format_ARGB32);
  QImage fast = rgb;
  blurImage(fast, 2);
  QImage plain = rgb.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  plainBlur(plain, 2);
  EXPECT_EQ(differingPixels(fast, plain), 0);
}

// Every window the division serves, on pictures where each row (or each
// column) is one level from 0 to 255, so that whole windows sum to exact
// multiples of the window, and on full-range noise that sums between them;
// then windows at the largest the reciprocal serves and beyond.
TEST(Blur, EveryWindowDividesExactly) {
  QImage rows(305, 256, QImage::Format_ARGB32_Premultiplied), cols(256, 305, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 305; ++y)
    for (int x = 0; x < 256; ++x) rows.setPixel(y, x, qRgba(x, x, x, x)), cols.setPixel(x, y, qRgba(x, x, x, x));
  QImage noise(13, 11, QImage::Format_ARGB32_Premultiplied);
  QRandomGenerator rng(7);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) {
      const int a = rng.bounded(256);
      noise.setPixel(x, y, qRgba(rng.bounded(a + 1), rng.bounded(a + 1), rng.bounded(a + 1), a));
    }
  const std::pair<const char*, const QImage*> pictures[] = {{"rows", &rows}, {"columns", &cols}, {"noise", &noise}};
  for (int win = 3; win <= 301; win += 2) {
    const double sigma = std::sqrt((win * win - 1) / 4.0) + 0.01;
    for (const auto& [name, src] : pictures) {
      QImage fast = *src, plain = *src;
      blurImage(fast, sigma);
      plainBlur(plain, sigma);
      EXPECT_EQ(differingPixels(fast, plain), 0) << "window " << win << ", " << name;
    }
  }
  // Tall opaque columns, so that whole windows of 255 are summed at the
  // largest windows: 4093 and 4095 (reciprocal), 4095 then 4097 (mixed),
  // 4099 and 4101 (divided).
  QImage tall(5, 4300, QImage::Format_ARGB32_Premultiplied);
  tall.fill(0xFFFFFFFF);
  for (int x = 0; x < 5; ++x) tall.setPixel(x, 2000 + x, qRgba(3, 2, 1, 7));
  for (double sigma : {2047.0, 2047.5, 2050.0}) {
    QImage fast = tall, plain = tall;
    blurImage(fast, sigma);
    plainBlur(plain, sigma);
    EXPECT_EQ(differingPixels(fast, plain), 0) << sigma;
  }
}

// Where the content sits: the fast blur works only over the box that is not
// clear, so clear rows and columns around, inside and at the edges of the
// content, single pixels in corners, opaque and translucent content.
TEST(Blur, ContentAnywhereInClearSurroundings) {
  struct Case {
    const char* what;
    QSize size;
    QRect content;  // filled with `color`
    QRgb color;
    double sigma;
  };
  const Case cases[] = {
      {"all clear", {40, 30}, {}, 0, 4},
      {"a pixel in the top-left corner", {40, 30}, {0, 0, 1, 1}, 0xFFFFFFFF, 4},
      {"a pixel in the bottom-right corner", {41, 31}, {40, 30, 1, 1}, 0x80402010, 4},
      {"a translucent block in the middle", {60, 50}, {23, 17, 9, 5}, 0x40201008, 3},
      {"an opaque block at the left edge", {60, 50}, {0, 10, 7, 30}, 0xFF3366CC, 6},
      {"a row across the whole width", {37, 50}, {0, 25, 37, 1}, 0xFFFFFFFF, 5},
      {"a column down the whole height", {37, 50}, {18, 0, 1, 50}, 0xFFFFFFFF, 5},
      {"a block wider than the box reaches", {300, 20}, {2, 2, 296, 3}, 0xC0C0C0C0, 60},
      {"everything", {21, 19}, {0, 0, 21, 19}, 0xFF102030, 2},
  };
  for (const Case& c : cases) {
    QImage src(c.size, QImage::Format_ARGB32_Premultiplied);
    src.fill(Qt::transparent);
    for (int y = c.content.top(); y <= c.content.bottom(); ++y)
      for (int x = c.content.left(); x <= c.content.right(); ++x) src.setPixel(x, y, c.color);
    // With two clear rows in the middle of the content, and without.
    for (bool gap : {false, true}) {
      QImage in = src;
      if (gap && c.content.height() > 4)
        for (int x = 0; x < c.size.width(); ++x) in.setPixel(x, c.content.center().y(), 0), in.setPixel(x, c.content.center().y() + 1, 0);
      QImage fast = in, plain = in;
      blurImage(fast, c.sigma);
      plainBlur(plain, c.sigma);
      EXPECT_EQ(differingPixels(fast, plain), 0) << c.what << (gap ? ", split" : "");
    }
  }
}

// A picture that is a window into a larger one (rows further apart than its
// width, at an odd number of pixels): only its own pixels change.
TEST(Blur, SubPictureChangesOnlyItsOwnPixels) {
  for (int pad : {1, 3, 4}) {
    const int w = 29, h = 23, stride = w + pad;
    const QImage content = glowSource({w, h}, quint32(pad));
    std::vector<quint32> store(std::size_t(stride * (h + 2)), 0xDEADBEEFu);
    quint32* first = store.data() + stride;  // a guard row above
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) first[y * stride + x] = content.pixel(x, y);
    QImage sub(reinterpret_cast<uchar*>(first), w, h, stride * 4, QImage::Format_ARGB32_Premultiplied);
    blurImage(sub, 3.5);
    QImage plain = content;
    plainBlur(plain, 3.5);
    EXPECT_EQ(differingPixels(sub, plain), 0) << "pad " << pad;
    for (int y = -1; y <= h; ++y)
      for (int x = 0; x < stride; ++x)
        if (y < 0 || y == h || x >= w) ASSERT_EQ(first[y * stride + x], 0xDEADBEEFu) << "pad " << pad << " at " << x << "," << y;
  }
}

// Paints with rasters made afresh, then three times with them kept (a
// raster is made, kept the second time it is asked for, then reused):
// every paint must give the pixels made afresh.
void expectKeptPaintsAsFresh(const std::function<QImage()>& paint, const std::string& where) {
  setKeepRasters(false);
  const QImage fresh = paint();
  setKeepRasters(true);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(differingPixels(paint(), fresh), 0) << where << ", paint " << i;
}

// A column laid from the top-left corner of a window of `size` at `scale`,
// over `background`, painted once.
QImage columnImage(View column, Size size, double scale, View background) {
  return Harness(testsupport::cornered(std::move(column), size).background(std::move(background)),
                 testsupport::window({size, scale}))
      .image();
}

// A column of glowing names painted twice in fresh trees (rows built anew),
// with rasters kept and not, at scales and sub-pixel offsets.
QImage glowingNames(double scale, double dy, double radius) {
  std::vector<View> rows;
  const QString names[] = {QStringLiteral("Аня"), QStringLiteral("Аня"), QStringLiteral("Boris"), QStringLiteral("Аня")};
  const QColor colors[] = {QColor(255, 200, 90), QColor(255, 200, 90), QColor(90, 255, 200), QColor(90, 160, 255)};
  for (int i = 0; i < 4; ++i)
    rows.push_back(Text(names[i])
                       .font(Font::system(15 + (i == 3), Weight::Semibold))
                       .foreground(colors[i])
                       .shadow(withAlpha(colors[i], 0.9), radius, 0, 0)
                       .frame({.maxWidth = inf, .alignment = align::leading})
                       .padding(Insets{dy, 12, 0, 0})
                       .frame(200, 40.25));
  return columnImage(VStack({.spacing = 0}, rows), {200, 170}, scale, Rectangle().fill(QColor(0x0B, 0x0B, 0x10)));
}

TEST(KeptRasters, GlowsReusedByContentPaintAsMadeAfresh) {
  for (double scale : {1.0, 1.5, 2.0, 3.0})
    for (double dy : {0.0, 0.25, 0.5, 1.0 / 3})
      for (double radius : {4.0, 8.0})
        expectKeptPaintsAsFresh([&] { return glowingNames(scale, dy, radius); },
                                std::to_string(scale) + " " + std::to_string(dy) + " " + std::to_string(radius));
}

// Photos clipped to circles and rounded cards of a few sizes, at sub-pixel
// offsets: the masks kept for equal shapes give the pixels made afresh.
QImage clippedDiscs(double scale, double dx) {
  std::vector<View> rows;
  for (int i = 0; i < 6; ++i) {
    const double d = i < 3 ? 44 : 40.5;
    const Shape shape = i % 2 ? Circle() : RoundedRectangle(10);
    rows.push_back(HStack({.spacing = 6},
                          {ZStack({Rectangle().fill(LinearGradient{{{0, QColor(0xF5, 0x8A, 0x3C)}, {1, QColor(0x8E, 0x3C, 0xF5)}}}),
                                   Text(QString(QChar(u'A' + i))).font(Font::system(18, Weight::Bold))})
                               .frame(d, d)
                               .clipShape(shape),
                           Text(QStringLiteral("Строка"))})
                       .padding(Insets{0.25 * i, dx, 0, 0})
                       .frame({.maxWidth = inf, .alignment = align::leading}));
  }
  return columnImage(VStack({.spacing = 0}, rows).foreground(QColor(Qt::white)), {200, 300}, scale,
                     Rectangle().fill(QColor(0x0B, 0x0B, 0x10)));
}

TEST(KeptRasters, ClipMasksReusedPaintAsMadeAfresh) {
  for (double scale : {1.0, 1.5, 2.0, 3.0})
    for (double dx : {0.0, 0.3, 0.5})
      expectKeptPaintsAsFresh([&] { return clippedDiscs(scale, dx); }, std::to_string(scale) + " " + std::to_string(dx));
}

// Canvases drawing overlapping translucent shapes through drawKept, over a
// gradient (so each sits on other pixels) and at sub-pixel offsets; one
// draws across the edge of what it declares.
QImage keptDrawings(double scale, double dx) {
  auto icon = [](QString key, bool escapes) {
    return Canvas(key, [key, escapes](QPainter& p, Size s) {
      drawKept(p, key, QRectF(-2, -2, s.w + 4, s.h + 4), [&] {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
        p.setBrush(QColor(60, 160, 255, 150));
        p.drawEllipse(QRectF(1, 1, s.w - 2, s.h - 2));
        p.drawRoundedRect(QRectF(s.w * 0.3, s.h * 0.3, s.w * 0.6, s.h * 0.5), 3, 3);
        if (escapes) p.fillRect(QRectF(s.w, 0, 5, 4), QColor(Qt::red));
      });
    });
  };
  std::vector<View> rows;
  for (int i = 0; i < 8; ++i)
    rows.push_back(HStack({.spacing = 7.25},
                          {icon(QStringLiteral("a"), false).frame(24, 24), icon(i == 5 ? QStringLiteral("c") : QStringLiteral("b"), i == 5).frame(20, 20),
                           icon(QStringLiteral("a"), false).frame(24, 24)})
                       .padding(Insets{0.5 * (i % 3), dx + i, 0, 0})
                       .frame({.maxWidth = inf, .alignment = align::leading}));
  return columnImage(VStack({.spacing = 4}, rows), {160, 260}, scale,
                     Rectangle().fill(LinearGradient{{{0, QColor(0x20, 0x10, 0x40)}, {1, QColor(0xF0, 0x80, 0x30)}},
                                                     UnitPoint::topLeading(), UnitPoint::bottomTrailing()}));
}

TEST(KeptRasters, DrawingsPutBackPaintAsDrawnAfresh) {
  for (double scale : {1.0, 1.5, 2.0, 3.0})
    for (double dx : {0.0, 0.3, 0.5})
      expectKeptPaintsAsFresh([&] { return keptDrawings(scale, dx); }, std::to_string(scale) + " " + std::to_string(dx));
}

// Cards clipped to their shape casting shadows, at sub-pixel offsets and
// scales: a card whose content is clipped within its frame is painted in a
// layer of its frame alone. `wrapped` puts a plain frame between the
// shadow and the clip, so the shadow paints its layer with the margin
// around the card, as any content needs.
QImage shadowedCards(double scale, double dx, bool wrapped) {
  struct Card {
    Shape shape;
    double w, h, radius, x, y;
    QColor color;
  };
  const Card cards[] = {{RoundedRectangle(30), 180.5, 103, 14, 0, 8, withAlpha(Qt::black, 0.35)},
                        {RoundedRectangle(22), 87.25, 54, 10, 0, 6, QColor(0x8E, 0x3C, 0xF5, 90)},
                        {Circle(), 32, 32, 7, 0, 3.5, withAlpha(Qt::black, 0.45)},
                        {Capsule(), 70, 24, 3, 1.5, 0.75, withAlpha(Qt::black, 0.6)}};
  std::vector<View> rows;
  for (const Card& c : cards) {
    View face = ZStack({Rectangle().fill(LinearGradient{{{0, QColor(0xF5, 0x8A, 0x3C)}, {1, QColor(0x3C, 0x8E, 0xF5, 200)}},
                                                        UnitPoint::topLeading(), UnitPoint::bottomTrailing()}),
                        Circle().fill(withAlpha(Qt::white, 0.3)).frame(40, 40).offset(c.w / 2, -12),
                        Text(QStringLiteral("Волна")).font(Font::system(13, Weight::Bold)).foreground(QColor(Qt::white))})
                    .frame(c.w, c.h)
                    .clipShape(c.shape);
    if (wrapped) face = face.frame(c.w, c.h);
    rows.push_back(face.shadow(c.color, c.radius, c.x, c.y)
                       .padding(Insets{12.25, dx + 20, 0, 0})
                       .frame({.maxWidth = inf, .alignment = align::leading}));
  }
  return columnImage(VStack({.spacing = 18}, rows), {240, 360}, scale,
                     Rectangle().fill(LinearGradient{{{0, QColor(0xF0, 0xF0, 0xF4)}, {1, QColor(0x20, 0x10, 0x40)}}}));
}

TEST(KeptRasters, ShadowsOfClippedCardsPaintAsWithTheirMargin) {
  for (double scale : {1.0, 1.5, 2.0, 3.0})
    for (double dx : {0.0, 0.3, 0.5})
      for (bool keep : {false, true}) {
        setKeepRasters(keep);
        const QImage wide = shadowedCards(scale, dx, true);
        for (int i = 0; i < 2; ++i)  // made, then found among the glows kept
          EXPECT_EQ(differingPixels(shadowedCards(scale, dx, false), wide), 0)
              << scale << " " << dx << (keep ? " kept " : " fresh ") << i;
      }
  setKeepRasters(true);
}

// A see-through @2x picture with one bar in it, i points from the left:
// the content of a glow that differs with i.
QImage barImage(int i, const QColor& colour) {
  QImage img(300, 60, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(2);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.fillRect(QRectF(10 + i, 10, 100, 10), colour);
  return img;
}

// A glow is found again by its content's pixels, so it keeps them; pushed
// out of the bound by newer ones, it lets go of them too.
TEST(KeptRasters, AGlowLetGoUnderTheBoundLetsGoOfTheContentItWasMadeFrom) {
  setLayerBound(1 << 20);
  auto content = [](int i) { return barImage(i, QColor(255, 200, 90)); };
  QImage first = content(0);
  const QImage glow = glowOf(first, QColor(255, 200, 90), 4);
  EXPECT_EQ(differingPixels(glowOf(first, QColor(255, 200, 90), 4), glow), 0) << "found again, the same glow";
  EXPECT_FALSE(first.isDetached()) << "the kept glow holds its content's pixels";
  for (int i = 1; i <= 20; ++i) glowOf(content(i), QColor(255, 200, 90), 4);
  EXPECT_TRUE(first.isDetached()) << "a glow let go still holds the pixels it was made from";
  setLayerBound(kLayerBound);
}

// When the window is still, the rasters kept by what they show that no paint
// used since the last time go: one used in between stays, however many
// times it comes round, and one let go is made again, the same.
TEST(KeptRasters, RastersNoPaintUsedSinceTheLastStillMomentAreLetGo) {
  auto content = [](int i) { return barImage(i, QColor(90, 200, 255)); };
  const QColor color(90, 200, 255);
  letGoUnusedRasters();  // what earlier tests kept is now from before the last still moment
  letGoUnusedRasters();
  const qint64 onNodes = keptLayerBytes();  // layers nodes still alive keep, if any

  QImage earlier = content(0), used = content(1);
  const QImage glow = glowOf(earlier, color, 4);
  glowOf(used, color, 4);
  EXPECT_EQ(letGoUnusedRasters(), 0) << "both were used since the last time";
  EXPECT_GT(keptLayerBytes(), onNodes);
  for (int round = 0; round < 3; ++round) {
    glowOf(used, color, 4);
    letGoUnusedRasters();
    EXPECT_FALSE(used.isDetached()) << "kept while used between still moments, round " << round;
  }
  EXPECT_TRUE(earlier.isDetached()) << "its glow went, and the pixels it was found by with it";
  EXPECT_EQ(differingPixels(glowOf(earlier, color, 4), glow), 0) << "made again, the same";
  letGoUnusedRasters();
  letGoUnusedRasters();
  EXPECT_EQ(keptLayerBytes(), onNodes);
}

TEST(KeptRasters, GlowsCountInTheLayerBound) {
  const qint64 bound = 2 << 20;  // a glow at 2x with its content is about 0.6 MiB
  setLayerBound(bound);
  for (int i = 0; i < 40; ++i) {
    Harness h(Text(QStringLiteral("Имя %1").arg(i)).shadow(QColor(255, 200, 90), 8, 0, 0).frame(200, 40),
              testsupport::window({{200, 40}, 2}));
    h.image();
    EXPECT_LE(keptLayerBytes(), bound) << i;
    EXPECT_GT(keptLayerBytes(), 0) << i;
  }
  setLayerBound(kLayerBound);
}

// Cards of one shape in turn, each casting the same shadow: opaque ones
// showing different things, then ones whose content leaves part of the
// shape see-through or bare, which must not take the glow found for the
// opaque ones. At scales and sub-pixel offsets, kept against made afresh.
QImage cardsSharingAShape(double scale, double dx) {
  const View opaque[] = {
      Rectangle().fill(QColor(0x6C, 0x5C, 0xE7)),
      ZStack({Rectangle().fill(LinearGradient{{{0, QColor(0xF5, 0x8A, 0x3C)}, {1, QColor(0x3C, 0x8E, 0xF5)}},
                                              UnitPoint::topLeading(), UnitPoint::bottomTrailing()}),
              Text(QStringLiteral("Волна")).font(Font::system(13, Weight::Bold)).foreground(QColor(Qt::white))}),
  };
  const View notOpaque[] = {
      Rectangle().fill(QColor(0x3C, 0x8E, 0xF5, 200)),
      Rectangle().fill(QColor(0xE0, 0x56, 0xA0)).padding(Insets{0, 0, 3.5, 0}),
  };
  std::vector<View> rows;
  for (const Shape& shape : {RoundedRectangle(22), Capsule()}) {
    for (const View& face : opaque) rows.push_back(face);
    for (const View& face : notOpaque) rows.push_back(face);
    for (auto& row : std::span(rows).last(4))
      row = View(row).frame(88.5, 40).clipShape(shape).shadow(withAlpha(Qt::black, 0.45), 10, 0, 6).padding(Insets{6, dx + 16, 6, 0});
  }
  std::vector<View> lines;
  for (std::size_t i = 0; i < rows.size(); i += 2) lines.push_back(HStack({.spacing = 14}, {rows[i], rows[i + 1]}));
  return columnImage(VStack({.spacing = 0, .align = HGuide::Leading}, lines), {240, 300}, scale,
                     Rectangle().fill(LinearGradient{{{0, QColor(0xF0, 0xF0, 0xF4)}, {1, QColor(0x20, 0x10, 0x40)}}}));
}

TEST(KeptRasters, ShadowsOfCardsFoundByTheirShapePaintAsMadeFromTheirContent) {
  for (double scale : {1.0, 1.5, 2.0, 3.0})
    for (double dx : {0.0, 0.3, 0.5})
      expectKeptPaintsAsFresh([&] { return cardsSharingAShape(scale, dx); }, std::to_string(scale) + " " + std::to_string(dx));
}

// A card's layer: `paint` drawn over a frame of `size` at scale 2, cut to
// `shape` as its clip cuts it.
QImage cardLayer(const Shape& shape, Size size, const QRectF& area, const std::function<void(QPainter&)>& paint) {
  QImage img((area.size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(2);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.translate(-area.topLeft());
  paint(p);
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  p.resetTransform();
  const QPainterPath clip = shape.path(QRectF(0, 0, size.w, size.h));
  p.drawImage(QPointF(0, 0), maskOf(shape, clip, size, img.size(), 2, area));
  return img;
}

// Titles too large for the engine's glyph cache, drawn over a gradient at
// sub-pixel places: tight and overlapping glyphs, several lines, colours
// with and without alpha, a decorated run and a gradient fill.
QImage largeTitles(double scale, double dx) {
  auto title = [](const QString& text, double size, QColor colour) {
    return Text(text).font(Font::system(size, Weight::Black)).tracking(-0.04 * size).foreground(colour).lineLimit(3);
  };
  std::vector<View> rows{
      title(QStringLiteral("Артист Вечер"), 38, QColor(Qt::white)),
      title(QStringLiteral("Моя волна"), 38, QColor(Qt::white)),
      title(QStringLiteral("Большие буквы в три строки"), 40, QColor(255, 243, 107, 170)),
      title(QStringLiteral("Ёж"), 96, QColor(0x10, 0x12, 0x30)),
      View(Text(QStringLiteral("Подчёркнуто")).font(Font::system(36, Weight::Bold)).underline()),
      View(Text(QStringLiteral("Градиент"))
               .font(Font::system(36, Weight::Heavy))
               .foreground(LinearGradient{{{0, QColor(0xF5, 0x8A, 0x3C)}, {1, QColor(0x3C, 0x8E, 0xF5)}}})),
  };
  for (auto& r : rows) r = View(r).padding(Insets{0.25, dx + 6, 0, 0}).frame({.maxWidth = inf, .alignment = align::leading});
  return columnImage(VStack({.spacing = 2}, rows), {240, 560}, scale,
                     Rectangle().fill(LinearGradient{{{0, QColor(0x20, 0x10, 0x40)}, {1, QColor(0xF0, 0x80, 0x30)}},
                                                     UnitPoint::topLeading(), UnitPoint::bottomTrailing()}));
}

TEST(KeptRasters, LargeTitlesLaidOverPaintAsFilledThere) {
  for (double scale : {1.0, 1.5, 2.0, 3.0})
    for (double dx : {0.0, 0.3, 0.5})
      expectKeptPaintsAsFresh([&] { return largeTitles(scale, dx); }, std::to_string(scale) + " " + std::to_string(dx));
}

TEST(KeptRasters, OpaqueCardsOfOneShapeShareOneGlow) {
  const Shape shape = RoundedRectangle(22);
  const Size size{114, 108};
  const QRectF area(-0.25, 0, 114.5, 108);
  const QColor shade = withAlpha(Qt::black, 0.35);
  // (content over all of the layer: the clip alone makes its edge)
  auto fill = [](QColor c) { return [c](QPainter& p) { p.fillRect(QRectF(-1, -1, 116, 110), c); }; };
  const QImage plum = cardLayer(shape, size, area, fill(QColor(0x6C, 0x5C, 0xE7)));
  const QImage sky = cardLayer(shape, size, area, [](QPainter& p) {
    p.fillRect(QRectF(-1, -1, 116, 110), QColor(0x2F, 0xC4, 0xF2));
    p.setPen(Qt::white);
    p.drawText(QRectF(10, 10, 90, 30), QStringLiteral("Ночь"));
  });
  const QImage glass = cardLayer(shape, size, area, fill(QColor(255, 255, 255, 40)));
  const QImage first = glowOfClipped(shape, size, area, plum, shade, 10, 42);
  EXPECT_EQ(differingPixels(first, glowOf(plum, shade, 10, 42)), 0);
  EXPECT_EQ(glowOfClipped(shape, size, area, sky, shade, 10, 42).cacheKey(), first.cacheKey())
      << "another opaque card of the shape finds the glow made for the first";
  EXPECT_NE(glowOfClipped(shape, size, area, plum, withAlpha(Qt::black, 0.45), 10, 42).cacheKey(), first.cacheKey());
  EXPECT_NE(glowOfClipped(shape, size, area.translated(0.25, 0), plum, shade, 10, 42).cacheKey(), first.cacheKey());
  const QImage faint = glowOfClipped(shape, size, area, glass, shade, 10, 42);
  EXPECT_NE(faint.cacheKey(), first.cacheKey()) << "a see-through card casts a fainter glow";
  EXPECT_EQ(differingPixels(faint, glowOf(glass, shade, 10, 42)), 0);
}

}  // namespace

namespace {

// Bubbles as the conversation draws them: a photo with rounded corners inset
// in a bubble with rounded corners, clipped to the bubble, over a gradient
// and at sub-pixel offsets.
struct BubbleCase {
  double inset, photoRadius;
  Radii bubble;
  QColor fill;  // the bubble's own background
  bool outline;
};

View bubbleColumn(const BubbleCase& b, double dx, double dy);

QImage photoBubbles(const BubbleCase& b, double scale, double dx, double dy) {
  return Harness(bubbleColumn(b, dx, dy), testsupport::window({{220, 470}, scale})).image();
}

View bubbleColumn(const BubbleCase& b, double dx, double dy) {
  auto photo = [&](double w, double h) {
    return ZStack({Rectangle().fill(LinearGradient{{{0, QColor(0xF5, 0x8A, 0x3C, 230)}, {1, QColor(0x3C, 0x8E, 0xF5)}},
                                                   UnitPoint::topLeading(), UnitPoint::bottomTrailing()}),
                   Circle().fill(QColor(255, 255, 255, 120)).frame(30, 30)})
        .frame(w, h)
        .clipped()
        .frame(w, h)
        .clipShape(RoundedRectangle(b.photoRadius))
        .contentShape(Rectangle());
  };
  std::vector<View> rows;
  const double heights[] = {120.05, 97.5, 143.3};
  for (int i = 0; i < 3; ++i) {
    const Shape shape = UnevenRoundedRectangle(b.bubble);
    View v = VStack({.spacing = 4, .align = HGuide::Leading}, {photo(150 + 7.3 * i, heights[i])})
                 .padding(Insets::all(b.inset));
    if (b.fill.alpha()) v = v.background(shape.fill(b.fill));
    if (b.outline) v = v.overlay(shape.stroke(QColor(255, 180, 0), 1.5));
    rows.push_back(v.clipShape(shape).padding(Insets{dy + 0.25 * i, dx + 3 * i, 0, 0}).frame({.maxWidth = inf, .alignment = align::leading}));
  }
  return VStack({.spacing = 6}, rows)
      .frame({.width = 220, .height = 470, .alignment = align::topLeading})
      .background(Rectangle().fill(LinearGradient{{{0, QColor(0x20, 0x10, 0x40)}, {1, QColor(0x30, 0x80, 0xF0)}}}));
}

TEST(ClipLayers, KeptOrMadeAgainPaintAsMadeFirst) {
  // Bubbles painted again after others (whose layers and masks went before
  // them), then with their layers and masks kept.
  const BubbleCase cases[] = {
      {4, 14, {18, 18, 6, 18}, QColor(0x2A, 0x2A, 0x3A), false},
      {4, 14, {18, 18, 18, 6}, QColor(0x4A, 0x6A, 0xFA, 140), true},
      {12, 6, {18, 18, 18, 18}, QColor(0, 0, 0, 0), false},
  };
  const BubbleCase garbage{1, 2, {3, 3, 3, 3}, QColor(255, 0, 255), true};
  for (const BubbleCase& c : cases)
    for (double scale : {1.0, 1.5, 2.0})
      for (auto [dx, dy] : {std::pair{0.0, 0.0}, {0.3, 0.5}, {0.5, 1.0 / 3}}) {
        const std::string where = "inset " + std::to_string(c.inset) + " at " + std::to_string(scale) + " " +
                                  std::to_string(dx) + "," + std::to_string(dy);
        setKeepRasters(false);
        const quint64 before = clipLayersMade();
        const QImage first = photoBubbles(c, scale, dx, dy);
        EXPECT_GE(clipLayersMade() - before, 3u) << where;
        photoBubbles(garbage, scale, dx + 0.2, dy);  // leaves its pixels in the pool
        EXPECT_EQ(differingPixels(photoBubbles(c, scale, dx, dy), first), 0) << where;
        setKeepRasters(true);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(differingPixels(photoBubbles(c, scale, dx, dy), first), 0) << where << " kept " << i;
      }
}

// A clip layer is not cleared where the clip's own opaque ground covers it:
// over layer memory left dirty by other bubbles (opaque magenta), bubbles
// with an opaque ground (with and without an outline over it), a
// translucent ground and none paint as layers cleared whole.
TEST(ClipLayers, NothingIsClearedUnderAnOpaqueGroundYetNothingShowsThrough) {
  const BubbleCase cases[] = {
      {4, 14, {18, 18, 6, 18}, QColor(0x2A, 0x2A, 0x3A), false},
      {4, 14, {18, 18, 18, 6}, QColor(0x4A, 0x6A, 0xFA), true},
      {4, 10, {18, 18, 18, 6}, QColor(0x4A, 0x6A, 0xFA, 140), false},
      {12, 6, {18, 18, 18, 18}, QColor(0, 0, 0, 0), false},
  };
  const BubbleCase dirt{0, 0, {0.5, 0.5, 0.5, 0.5}, QColor(255, 0, 255), true};
  for (const BubbleCase& c : cases)
    for (double scale : {1.0, 2.0})
      for (auto [dx, dy] : {std::pair{0.0, 0.0}, {0.3, 0.5}}) {
        const std::string where = c.fill.name(QColor::HexArgb).toStdString() + " at " + std::to_string(scale) + " +" +
                                  std::to_string(dx) + "," + std::to_string(dy);
        setKeepRasters(false);
        const QImage cleared = photoBubbles(c, scale, dx, dy);
        setKeepRasters(true);
        photoBubbles(dirt, scale, dx + 0.2, dy);  // leaves its pixels in the layers' memory
        EXPECT_EQ(differingPixels(photoBubbles(c, scale, dx, dy), cleared), 0) << where;
        photoBubbles(dirt, scale, dx + 0.2, dy);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(differingPixels(photoBubbles(c, scale, dx, dy), cleared), 0) << where << " again " << i;
      }
}

// Parts of a bubble column painted one after another in one tree (a bubble
// scrolled further into view), with layers kept on the nodes and made
// afresh: the same pixels.
TEST(ClipLayers, PartsPaintedInTurnPaintAsMadeAfresh) {
  const BubbleCase c{4, 14, {18, 18, 6, 18}, QColor(0x2A, 0x2A, 0x3A), true};
  const QRectF parts[] = {{0, 0, 220, 60.3}, {0, 0, 220, 180}, {0, 100.5, 220, 200}, {0, 0, 220, 470}};
  for (double scale : {1.0, 1.5, 2.0})
    for (double dy : {0.0, 0.25}) {
      auto paintParts = [&](bool keep) {
        setKeepRasters(keep);
        Tree t(bubbleColumn(c, 0.5, dy));
        t.setSize({220, 470});
        t.update();
        std::vector<QImage> out;
        for (const QRectF& part : parts) {
          QImage img(int(220 * scale), int(470 * scale), QImage::Format_ARGB32_Premultiplied);
          img.setDevicePixelRatio(scale);
          img.fill(Qt::black);
          QPainter p(&img);
          t.paint(p, part, scale);
          p.end();
          out.push_back(img);
        }
        return out;
      };
      const std::vector<QImage> layered = paintParts(false), kept = paintParts(true);
      for (std::size_t i = 0; i < layered.size(); ++i)
        EXPECT_EQ(differingPixels(kept[i], layered[i]), 0) << "scale " << scale << " dy " << dy << " part " << i;
    }
}

// Rounded rectangles are masked along their edges and corners alone: over
// sizes from a sliver to a large card, uneven, circular and continuous
// corners, corners that meet, a corner of zero and sub-pixel offsets at
// every scale, content that crosses every edge is cut exactly as by a mask of
// the whole shape (the old path, with kept rasters off).
TEST(ClipLayers, EdgesAndCornersAloneClipAsTheWholeShape) {
  QRandomGenerator rng(31);
  auto one = [&](double w, double h, Radii radii, Corners style, double dx, double dy) {
    return View(ZStack({Rectangle().fill(LinearGradient{{{0, QColor(0xF5, 0x8A, 0x3C, 200)}, {1, QColor(0x3C, 0x8E, 0xF5)}},
                                                        UnitPoint::topLeading(), UnitPoint::bottomTrailing()}),
                        Text("Текст через край").font(Font::system(15)).foreground(QColor(Qt::white)).frame(w + 20, h + 10)})
                    .frame(w, h)
                    .clipShape(UnevenRoundedRectangle(radii, style))
                    .padding(Insets{dy, dx, 0, 0})
                    .frame({.width = 200, .height = 160, .alignment = align::topLeading})
                    .background(Rectangle().fill(QColor(0x10, 0x20, 0x30))));
  };
  for (int i = 0; i < 40; ++i) {
    const double w = 2 + rng.bounded(180.0), h = 2 + rng.bounded(140.0);
    auto r = [&] { return rng.bounded(4u) == 0 ? 0.0 : rng.bounded(40.0); };
    const Radii radii{r(), r(), r(), r()};
    const Corners style = i % 3 ? Corners::Continuous : Corners::Circular;
    const double dx = rng.bounded(4.0), dy = rng.bounded(4.0);
    for (double scale : {1.0, 1.5, 2.0, 3.0}) {
      const Harness::Options o = testsupport::window({{200, 160}, scale});
      setKeepRasters(false);
      const QImage whole = Harness(one(w, h, radii, style, dx, dy), o).image();
      setKeepRasters(true);
      const QImage edges = Harness(one(w, h, radii, style, dx, dy), o).image();
      EXPECT_EQ(differingPixels(edges, whole), 0) << w << "x" << h << " radii " << radii.topLeading << "," << radii.topTrailing
                                                  << "," << radii.bottomTrailing << "," << radii.bottomLeading << " at "
                                                  << scale << " +" << dx << "," << dy;
    }
  }
}

}  // namespace

namespace ui {
void keepInside(QImage& img, const QImage& mask);  // Effects.cpp
}

// Clipping keeps what a mask lets through by hand, touching only the pixels
// along the shape's edge: it must leave what the raster engine's
// DestinationIn leaves, for every colour and coverage (random pixels with
// wholly clear, wholly opaque and partly covered masks, odd sizes).
TEST(ClipLayers, KeepingInsideTheMaskIsTheEnginesDestinationIn) {
  QRandomGenerator rng(27);
  for (const QSize size : {QSize(1, 1), QSize(7, 3), QSize(61, 40), QSize(256, 9)}) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied), mask(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const quint32 a = rng.bounded(256u);
        const auto ch = [&] { return a ? rng.bounded(a + 1) : 0u; };
        img.setPixel(x, y, (a << 24) | (ch() << 16) | (ch() << 8) | ch());
        const quint32 pick = rng.bounded(4u), m = pick == 0 ? 0 : pick == 1 ? 255 : rng.bounded(256u);
        mask.setPixel(x, y, m << 24);
      }
    QImage want = img.copy();
    QPainter p(&want);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(QPointF(0, 0), mask);
    p.end();
    ui::keepInside(img, mask);
    EXPECT_EQ(differingPixels(img, want), 0) << size.width() << "x" << size.height();
  }
}

namespace {

// A read tick (two slanted strokes) and an icon of overlapping translucent
// parts, as a drawing of a 14 × 14 box.
void tick(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(Qt::white), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF{{1.5, 7.5}, {4.5, 10.5}, {12.5, 3}});
  p.drawLine(QPointF(6, 10.5), QPointF(13.5, 3));
}
void parts(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
  p.setBrush(QColor(60, 160, 255, 150));
  p.drawEllipse(QRectF(1, 1, 12, 12));
  p.drawRoundedRect(QRectF(4, 4, 9, 7), 3, 3);
}

// The drawing at (x, y) points over a backdrop, drawn there or laid over it.
QImage overBackdrop(double scale, double x, double y, bool flat, void (*drawing)(QPainter&), bool laid) {
  QImage img(int(60 * scale), int(40 * scale), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(scale);
  QPainter p(&img);
  if (flat)
    p.fillRect(QRectF(0, 0, 60, 40), QColor(0x2C, 0x28, 0x40));
  else {
    QLinearGradient g(0, 0, 60, 40);
    g.setColorAt(0, QColor(0x6A, 0x5C, 0xF0));
    g.setColorAt(1, QColor(0x3E, 0x7C, 0xF4));
    p.fillRect(QRectF(0, 0, 60, 40), g);
  }
  p.translate(x, y);
  if (laid)
    drawOver(p, QStringLiteral("t%1").arg(quintptr(drawing)), QRectF(-4, -4, 22, 22), [&](QPainter& q) { drawing(q); });
  else
    drawing(p);
  p.end();
  return img;
}

}  // namespace

// A drawing laid over its backdrop from a raster made at its sub-pixel place
// gives the pixels drawn there, kept and made afresh alike: within a level
// for the read tick's slanted strokes wherever they land, within two where
// four translucent parts overlap (each rounds once more over clear pixels
// than over the backdrop).
TEST(KeptRasters, DrawingsLaidOverTheirBackdropAsDrawnThere) {
  struct Case {
    void (*drawing)(QPainter&);
    int most;  // largest channel difference allowed
  };
  for (const Case& c : {Case{tick, 1}, Case{parts, 2}})
    for (double scale : {1.0, 1.5, 2.0, 3.0})
      for (auto [x, y] : {std::pair{3.0, 2.0}, {20.3, 7.5}, {41.25, 1.0 / 3}, {17.7, 22.9}})
        for (bool flat : {true, false})
          for (bool keep : {false, true}) {
            setKeepRasters(keep);
            const QImage direct = overBackdrop(scale, x, y, flat, c.drawing, false);
            for (int i = 0; i < 3; ++i)
              EXPECT_LE(testimg::mostApart(overBackdrop(scale, x, y, flat, c.drawing, true), direct), c.most)
                  << (c.drawing == tick ? "tick " : "parts ") << "at " << scale << " " << x << "," << y << (flat ? " flat" : " gradient") << (keep ? " kept " : " ")
                  << i;
          }
  setKeepRasters(true);
}

// A drawing laid over is drawn the first two times it falls at a sub-pixel
// place (the second keeps it), then put down from its raster whatever lies
// under it; another place or scale draws it again.
TEST(KeptRasters, DrawingsLaidOverAreDrawnOncePerPlace) {
  setKeepRasters(true);
  int drawn = 0;
  auto paint = [&](double scale, double x, QColor under) {
    QImage img(int(40 * scale), int(40 * scale), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(under);
    QPainter p(&img);
    p.translate(x, 5);
    drawOver(p, QStringLiteral("counted"), QRectF(-4, -4, 22, 22), [&](QPainter& q) {
      ++drawn;
      tick(q);
    });
  };
  struct Step {
    double scale, x;
    int drawnAfter;
  };
  const Step steps[] = {{2, 3.25, 1}, {2, 3.25, 2}, {2, 3.25, 2}, {2, 13.25, 2}, {2, 3.5, 3}, {2, 3.5, 4}, {2, 3.5, 4}, {3, 3.25, 5}};
  QColor under(0x20, 0x30, 0x40);
  for (const Step& s : steps) {
    under = under.lighter(110);  // a backdrop that changes every time
    paint(s.scale, s.x, under);
    EXPECT_EQ(drawn, s.drawnAfter) << s.scale << " " << s.x;
  }
}

// A rounded rectangle filled with a gradient is painted from a raster kept
// on its node from its second paint at the same place within a device
// pixel: first painted, then kept, then from the raster, and then rebuilt
// with another gradient or shape at the same size and place, each gives the
// pixels of its own fill drawn there, within a level (its edge pixels are
// rounded once more over clear pixels than over the backdrop).
TEST(KeptRasters, GradientFillsPaintAsFilledThere) {
  const Stops mine{{0.0, QColor(0x6A, 0x5C, 0xF0)}, {1.0, QColor(0x3E, 0x7C, 0xF4)}};
  const Stops other{{0.0, QColor(0x6A, 0x5C, 0xF0)}, {1.0, QColor(0x3E, 0xAC, 0xF4)}};
  const Stops three{{0.0, QColor(200, 40, 40)}, {0.4, QColor(40, 200, 40, 180)}, {1.0, QColor(40, 40, 200)}};
  struct Case {
    const char* name;
    Shape shape;
    Style style;
  };
  const Case cases[] = {
      {"bubble", UnevenRoundedRectangle({18, 18, 6, 18}), LinearGradient{mine, UnitPoint{0, 0}, UnitPoint{1, 1}}},
      {"bubble, another stop", UnevenRoundedRectangle({18, 18, 6, 18}), LinearGradient{other, UnitPoint{0, 0}, UnitPoint{1, 1}}},
      {"bubble, the other way", UnevenRoundedRectangle({18, 18, 6, 18}), LinearGradient{other, UnitPoint{1, 0}, UnitPoint{0, 1}}},
      {"bubble, other corner", UnevenRoundedRectangle({18, 18, 18, 6}), LinearGradient{other, UnitPoint{1, 0}, UnitPoint{0, 1}}},
      {"circular corners", RoundedRectangle(12, Corners::Circular), LinearGradient{three, UnitPoint{0, 0}, UnitPoint{0, 1}}},
      {"continuous corners", RoundedRectangle(12), LinearGradient{three, UnitPoint{0, 0}, UnitPoint{0, 1}}},
      {"radial", RoundedRectangle(12), RadialGradient{three, UnitPoint{0.3, 0.4}, 2, 90}},
  };
  constexpr double kW = 150, kH = 64;
  // The backdrop, and a painter at (x, y) points over it.
  auto canvas = [](QImage& img, double scale, double x, double y) {
    img = QImage(int(200 * scale), int(120 * scale), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    auto p = std::make_unique<QPainter>(&img);
    QLinearGradient g(0, 0, 0, 120);
    g.setColorAt(0, QColor(0x07, 0x07, 0x0D));
    g.setColorAt(0.5, QColor(0x0B, 0x0B, 0x16));
    g.setColorAt(1, QColor(0x07, 0x07, 0x0D));
    p->fillRect(QRectF(0, 0, 200, 120), g);
    p->translate(x, y);
    p->setRenderHint(QPainter::Antialiasing);
    return p;
  };
  setKeepRasters(true);
  for (double scale : {1.0, 2.0, 3.0})
    for (auto [x, y] : {std::pair{10.0, 10.0}, {20.3, 7.7}, {11.25, 31.0 / 3}}) {
      Tree t(cases[0].shape.fill(cases[0].style).frame(kW, kH));
      t.setSize({kW, kH});
      for (const Case& c : cases) {
        t.setRoot(c.shape.fill(c.style).frame(kW, kH));
        t.update();
        QImage direct;
        auto dp = canvas(direct, scale, x, y);
        const QRectF r(0, 0, kW, kH);
        dp->fillPath(c.shape.path(r), c.style.brush(r));
        dp->end();
        for (int round = 0; round < 3; ++round) {
          QImage img;
          auto p = canvas(img, scale, x, y);
          t.paint(*p, QRectF(0, 0, kW, kH), scale);
          p->end();
          EXPECT_LE(testimg::mostApart(img, direct), 1) << c.name << " at " << scale << " " << x << "," << y << " round " << round;
        }
      }
    }
}

// A rounded clip makes no layer where nothing under it can cross its
// corners: text, an icon whose declared reach stays inside, a clear
// placeholder over the corners; the pixels are then those of the content
// unclipped.
TEST(ClipLayers, NoLayerWhereNothingCanCrossTheCorners) {
  auto icon = [](double reach) {
    return Canvas(QStringLiteral("icon%1").arg(reach), [](QPainter& p, Size) { tick(p); }, reach).frame(14, 14);
  };
  auto time = [] { return Text("12:34").font(Font::system(11)).foreground(QColor(Qt::white)); };
  struct Case {
    const char* name;
    View inner, over;
    bool layer;
  };
  // The bubble's small corner is at the bottom trailing side.
  const Case cases[] = {
      {"text and an icon inside", HStack({.spacing = 4}, {time(), icon(3.75)}), {}, false},
      {"a clear placeholder over the corners", HStack({.spacing = 4}, {time(), icon(3.75)}),
       Rectangle().fill(QColor(Qt::transparent)), false},
  };
  const Shape shape = UnevenRoundedRectangle({18, 18, 6, 18});
  for (const Case& c : cases)
    for (double scale : {1.0, 2.0})
      for (double dx : {0.0, 0.3}) {
        enum Way { Clipped, ThroughALayer, Unclipped };
        auto bubble = [&](Way way) {
          View content = c.inner;
          // A canvas declaring no reach forces the layer.
          if (way == ThroughALayer) content = ZStack({content, Canvas([](QPainter&, Size) {}).frame(1, 1)});
          View b = content.padding(Insets{7, 12, 7, 12}).background(shape.fill(QColor(0x6A, 0x5C, 0xF0)));
          if (!c.over.empty()) b = b.overlay(c.over);
          if (way != Unclipped) b = b.clipShape(shape);
          return View(b
                          .padding(Insets{10.25, 20 + dx, 0, 0})
                          .frame({.width = 200, .height = 80, .alignment = align::topLeading})
                          .background(Rectangle().fill(QColor(0x10, 0x20, 0x30))));
        };
        const Harness::Options o = testsupport::window({{200, 80}, scale});
        // Without a layer the content must be what it is unclipped.
        const QImage want = Harness(bubble(c.layer ? ThroughALayer : Unclipped), o).image();
        const quint64 before = clipLayersMade();
        const QImage img = Harness(bubble(Clipped), o).image();
        EXPECT_EQ(clipLayersMade() > before, c.layer) << c.name << " at " << scale << " +" << dx;
        EXPECT_EQ(differingPixels(img, want), 0) << c.name << " at " << scale << " +" << dx;
      }
}

// A list moves its rows by whole device pixels, though the offsets that
// place a row add up differently in their last bits from frame to frame:
// the clip layers kept on the rows are copied, not made again, and every
// frame is what a frame made afresh gives.
TEST(ClipLayers, KeptWhileMovedByWholePixels) {
  const BubbleCase c{4, 14, {18, 18, 6, 18}, QColor(0x2A, 0x2A, 0x3A), true};
  // Whole device pixels the column moves by in each step.
  const int moves[] = {0, 0, 3, -7, 11, -1, 5};
  for (double scale : {1.0, 1.5, 2.0, 3.0})
    for (const auto& [dx, dy] : {std::pair{0.3, 0.7}, {0.5, 1.0 / 3}, {0.1, 0.6}}) {
      const double ox = dx, oy = dy;
      auto paintSteps = [&](bool keep) {
        setKeepRasters(keep);
        Tree t(bubbleColumn(c, ox, oy));
        t.setSize({220, 470});
        t.update();
        std::vector<QImage> out;
        std::vector<quint64> made;
        int y = 20;
        for (int m : moves) {
          y += m;
          QImage img(int(220 * scale), int(500 * scale), QImage::Format_ARGB32_Premultiplied);
          img.setDevicePixelRatio(scale);
          img.fill(Qt::black);
          QPainter p(&img);
          // A row's place, as a list adds it up: where the list is, then
          // where the row is in it.
          p.translate(0, y / scale + 0.1);
          p.translate(0, -0.1);
          const quint64 before = clipLayersMade();
          t.paint(p, QRectF(0, 0, 220, 470), scale);
          made.push_back(clipLayersMade() - before);
          p.end();
          out.push_back(img);
        }
        return std::pair{out, made};
      };
      const auto [afresh, unused] = paintSteps(false);
      const auto [kept, made] = paintSteps(true);
      const std::string where = "at " + std::to_string(scale) + " +" + std::to_string(dx) + "," + std::to_string(dy);
      for (std::size_t i = 0; i < afresh.size(); ++i) {
        EXPECT_EQ(differingPixels(kept[i], afresh[i]), 0) << where << " step " << i;
        // Made in the first two frames (kept from the second), copied after.
        if (i >= 2) EXPECT_EQ(made[i], 0u) << where << " step " << i;
      }
    }
  setKeepRasters(true);
}

// Bubbles whose content lies inside their clip, over a gradient running down
// the window (as behind a conversation), moved by whole device pixels from
// frame to frame: content over its own opaque fill is kept whole and laid
// over what lies under it; content that lets the backdrop through more than
// once (a translucent fill, an outline over the soft edge, a bar on the
// soft edge) is painted as it is. Every frame is what a frame painted
// afresh gives, to the pixel (at scale 3 a place's sums of thirds differ in
// their last bits between the layer and the frame, and an edge pixel may
// round a level the other way).
TEST(ClipLayers, ContentOverItsOwnFillLaidOverTheBackdropAsPaintedThere) {
  const Shape shape = UnevenRoundedRectangle({18, 18, 6, 18});
  const QColor ground(0x2A, 0x2A, 0x3A);
  auto text = [] {
    return VStack({.spacing = 2, .align = HGuide::Trailing},
                  {Text("Привет, как дела? Созвонимся вечером 🙂").font(Font::system(16)).foreground(QColor(Qt::white)),
                   Text("12:34").font(Font::system(11)).foreground(withAlpha(Qt::white, 0.7))})
        .frame({.width = 170, .alignment = align::leading});
  };
  auto bar = [&] {
    return HStack({.spacing = 8}, {RoundedRectangle(2).fill(QColor(Qt::white)).frame(3, 32), text()});
  };
  struct Case {
    const char* name;
    View content;
    Insets padding;
    QColor fill;
    bool outline;
  };
  const Case cases[] = {
      {"text on an opaque fill", text(), Insets{7, 12, 7, 12}, ground, false},
      {"text on a translucent fill", text(), Insets{7, 12, 7, 12}, QColor(0x4A, 0x6A, 0xFA, 140), false},
      {"an outline over the edge", text(), Insets{7, 12, 7, 12}, ground, true},
      // (away from the corners, so that nothing crosses the outline)
      {"a bar on the soft edge", bar(), Insets{30, 0.2, 30, 12}, ground, false},
      {"a bar a pixel in", bar(), Insets{30, 0.6, 30, 12}, ground, false},
      {"a bar two pixels in", bar(), Insets{30, 1.1, 30, 12}, ground, false},
  };
  // Whole device pixels the column moves by in each step.
  const int moves[] = {0, 0, 3, -7, 11, -1, 5};
  for (const Case& c : cases)
    for (double scale : {1.0, 2.0, 3.0})
      for (double dy : {0.0, 0.3}) {
        auto column = [&] {
          std::vector<View> rows;
          for (int i = 0; i < 3; ++i) {
            View v = c.content.padding(c.padding).background(shape.fill(c.fill));
            if (c.outline) v = v.overlay(shape.stroke(QColor(255, 180, 0), 1.5));
            rows.push_back(v.clipShape(shape).padding(Insets{dy + 0.25 * i, 10.3 + 3 * i, 0, 0}).frame({.maxWidth = inf, .alignment = align::leading}));
          }
          return VStack({.spacing = 6}, rows);
        };
        auto paintSteps = [&](bool keep) {
          setKeepRasters(keep);
          Tree t(column());
          t.setSize({220, 300});
          t.update();
          std::vector<QImage> out;
          int y = 20;
          for (int m : moves) {
            y += m;
            QImage img(int(220 * scale), int(360 * scale), QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(scale);
            QPainter p(&img);
            QLinearGradient down(0, 0, 0, 360);
            down.setColorAt(0, QColor(0x07, 0x07, 0x0D));
            down.setColorAt(0.5, QColor(0x2B, 0x1B, 0x56));
            down.setColorAt(1, QColor(0x07, 0x47, 0x3D));
            p.fillRect(QRectF(0, 0, 220, 360), down);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(0, y / scale + 0.1);
            p.translate(0, -0.1);
            t.paint(p, QRectF(0, 0, 220, 300), scale);
            p.end();
            out.push_back(img);
          }
          return out;
        };
        const auto afresh = paintSteps(false);
        const auto kept = paintSteps(true);
        for (std::size_t i = 0; i < afresh.size(); ++i)
          EXPECT_LE(testimg::mostApart(kept[i], afresh[i]), scale == 3 ? 1 : 0)
              << c.name << " at " << scale << " +" << dy << " step " << i;
      }
  setKeepRasters(true);
}

// Bubbles scrolled through a window by whole device pixels, coming into view
// at its bottom and leaving at its top: each clip makes a layer for its first
// paint and keeps the one of its second, whole, however much of it shows
// then, and every frame is what a frame made afresh gives.
TEST(ClipLayers, ScrolledThroughAWindowKeptWholeFromTheSecondPaint) {
  const BubbleCase c{4, 14, {18, 18, 6, 18}, QColor(0x2A, 0x2A, 0x3A), true};
  for (double scale : {1.0, 1.5, 2.0, 3.0})
    for (double dy : {0.0, 0.3}) {
      auto paintSteps = [&](bool keep) {
        setKeepRasters(keep);
        Tree t(bubbleColumn(c, 0.5, dy));
        t.setSize({220, 470});
        t.update();
        std::vector<QImage> out;
        quint64 made = 0;
        // The window shows 160 points of the column, from further down each step.
        for (int px = -int(150 * scale); px <= int(480 * scale); px += int(37 * scale)) {
          const double top = px / scale;
          QImage img(int(220 * scale), int(160 * scale), QImage::Format_ARGB32_Premultiplied);
          img.setDevicePixelRatio(scale);
          img.fill(Qt::black);
          QPainter p(&img);
          p.translate(0, -top);
          const quint64 before = clipLayersMade();
          t.paint(p, QRectF(0, top, 220, 160), scale);
          made += clipLayersMade() - before;
          p.end();
          out.push_back(img);
        }
        return std::pair{out, made};
      };
      const auto [afresh, unused] = paintSteps(false);
      const auto [kept, made] = paintSteps(true);
      const std::string where = "at " + std::to_string(scale) + " +" + std::to_string(dy);
      for (std::size_t i = 0; i < afresh.size(); ++i)
        EXPECT_EQ(differingPixels(kept[i], afresh[i]), 0) << where << " step " << i;
      // Three bubbles, each with a photo clipped inside: six clips.
      EXPECT_LE(made, 12u) << where;
    }
  setKeepRasters(true);
}

// A kept layer's memory, once let go, serves the next layer that fits in
// it; memory something else still holds is never handed out again (it
// would be painted over under the holder's eyes), and the idle trim lets
// the spare memory go.
TEST(Raster, LayerMemoryLetGoServesTheNextLayerThatFitsUnlessHeldElsewhere) {
  letGoSpareLayerMemory();
  QImage mem;
  QImage img = spareLayerMemory(QSize(50, 40), mem);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.size(), QSize(50, 40));
  EXPECT_GE(mem.width(), 50);
  EXPECT_GE(mem.height(), 40);
  EXPECT_EQ(img.constBits(), mem.constBits());
  const uchar* first = mem.constBits();
  { LayerMemory gone(std::move(mem)); }
  EXPECT_GT(spareLayerMemoryBytes(), 0);

  // Too large for it: fresh memory.
  QImage big;
  spareLayerMemory(QSize(400, 400), big);
  EXPECT_NE(big.constBits(), first);
  // Fits: the same memory, taken out of the spares.
  QImage again;
  spareLayerMemory(QSize(48, 36), again);
  EXPECT_EQ(again.constBits(), first);
  EXPECT_EQ(spareLayerMemoryBytes(), 0);

  // Held elsewhere too: not kept for another layer.
  const QImage holder = again;
  { LayerMemory gone(std::move(again)); }
  EXPECT_EQ(spareLayerMemoryBytes(), 0);

  { LayerMemory gone(std::move(big)); }
  EXPECT_GT(spareLayerMemoryBytes(), 0);
  EXPECT_GT(letGoSpareLayerMemory(), 0);
  EXPECT_EQ(spareLayerMemoryBytes(), 0);
}
