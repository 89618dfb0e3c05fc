// The full player's blurred cover told the ground it lies on: kept already
// laid over that ground, it must paint what the ground and the blurred cover
// paint one over the other, in either of the window's pixel formats, at any
// scale, on whole device pixels or between them, and faded. The aurora's
// one-pass enlarging must lay what the painter lays, and the aurora it keeps
// between frames must show what it would show painted afresh.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <optional>

#include "async/Clock.h"
#include "music/MBackdrop.h"
#include "ui/Frame.h"
#include "ui/Harness.h"
#include "ui/Ui.h"
#include "support/Images.h"

namespace {

using namespace ui;
using music::MAurora;

QImage backdrop(bool told, double scale, double dy, QImage::Format format, double fade) {
  const QColor ground(0x07, 0x09, 0x13);
  View v = ZStack({Rectangle().fill(ground), View(music::MBlurBG{QStringLiteral("t1"), 0, 2.2, 60, 0.9, told ? ground : QColor()})})
               .opacity(fade)
               .frame(120, 200)
               .padding(Insets{dy, 0, 0, 0})
               .frame({.width = 120, .height = 210, .alignment = align::topLeading});
  Tree t(v);
  t.setSize({120, 210});
  t.update();
  FrameBuffer fb;
  fb.setFormat(format);
  fb.paint(t, scale, QColor(0x20, 0xC0, 0x40));
  return fb.image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(BlurredCover, LaidOnItsGroundPaintsAsTheGroundAndTheCoverOverIt) {
  for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32})
    for (double scale : {1.0, 1.5, 2.0, 3.0})
      for (double dy : {0.0, 0.25, 3.0})
        for (double fade : {1.0, 0.6}) {
          SCOPED_TRACE(testing::Message() << "format " << format << " scale " << scale << " dy " << dy << " fade " << fade);
          const QImage want = backdrop(false, scale, dy, format, fade);
          for (int i = 0; i < 2; ++i) {  // laid, then the laid picture found again
            const QImage got = backdrop(true, scale, dy, format, fade);
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(got, want) << "paint " << i;
          }
        }
}

// The aurora's enlarging done in one pass must lay the very pixels
// QPainter::drawImage lays with SmoothPixmapTransform, wherever it agrees to
// do it, and draw nothing where it declines.
struct EnlargeCase {
  const char* what;
  QSize small;
  double scale;
  QPointF at;             // the painter's origin, in points
  std::optional<QRectF> clip;  // in points, before the move
  bool oval;                   // the clip is the oval in that rectangle
  double opacity;
  bool laid;              // whether the one-pass way takes it
};

QImage randomPremultiplied(QSize size, QRandomGenerator& rng) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      // Runs of clear and opaque pixels besides the rest, as the aurora has.
      const int kind = rng.bounded(6);
      const int a = kind == 0 ? 0 : kind == 1 ? 255 : rng.bounded(256);
      img.setPixel(x, y, qRgba(rng.bounded(a + 1), rng.bounded(a + 1), rng.bounded(a + 1), a));
    }
  return img;
}

// Random pixels to lay over: opaque where the frame has no alpha.
QImage randomGround(QSize size, QImage::Format format, QRandomGenerator& rng) {
  QImage ground(size, format);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      const QRgb v = rng.generate();
      ground.setPixel(x, y, format == QImage::Format_RGB32 ? (v | 0xFF000000) : qPremultiply(v));
    }
  return ground;
}

void clipTo(QPainter& p, const std::optional<QRectF>& clip, bool oval) {
  if (clip && oval) {
    QPainterPath path;
    path.addEllipse(*clip);
    p.setClipPath(path);
  } else if (clip) {
    p.setClipRect(*clip);
  }
}

TEST(AuroraEnlarged, LaysThePixelsThePainterLaysOrNothing) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "the one-pass way needs AVX2, which this processor lacks";
  const EnlargeCase cases[] = {
      {"at the origin", {37, 23}, 2, {0, 0}, std::nullopt, false, 0.7, true},
      {"opaque painter", {37, 23}, 2, {0, 0}, std::nullopt, false, 1, true},
      {"faint", {16, 9}, 2, {0, 0}, std::nullopt, false, 0.2, true},
      {"opacities whose 1/256 are cut", {16, 9}, 2, {0, 0}, std::nullopt, false, 0.42, true},
      {"six tenths", {16, 9}, 2, {1, 0}, std::nullopt, false, 0.6, true},
      {"almost clear", {16, 9}, 2, {0, 1}, std::nullopt, false, 0.05, true},
      {"moved by whole device pixels", {21, 30}, 2, {3.5, -2}, std::nullopt, false, 0.7, true},
      {"hanging past every edge", {60, 50}, 2, {-7.5, -11}, std::nullopt, false, 0.49, true},
      {"scale 1", {25, 17}, 1, {4, 5}, std::nullopt, false, 0.7, true},
      {"scale 3", {12, 8}, 3, {1.0 / 3, 2}, std::nullopt, false, 0.7, true},
      {"one pixel", {1, 1}, 2, {2, 2}, std::nullopt, false, 0.7, true},
      {"one column", {1, 9}, 2, {0, 0}, std::nullopt, false, 0.7, true},
      {"two by two", {2, 2}, 2, {0.5, 0}, std::nullopt, false, 0.7, true},
      {"clipped within", {37, 23}, 2, {0, 0}, QRectF(3.5, 2, 20, 11.5), false, 0.7, true},
      {"clipped, each edge off the quads", {37, 23}, 2, {1, 0.5}, QRectF(0.5, 1.5, 31.5, 40.5), false, 0.7, true},
      {"clip missing it", {10, 10}, 2, {0, 0}, QRectF(40, 40, 5, 5), false, 0.7, true},
      {"between device pixels", {20, 10}, 2, {0.25, 0}, std::nullopt, false, 0.7, false},
      {"clip between device pixels", {20, 10}, 2, {0, 0}, QRectF(1.25, 0, 10, 10), false, 0.7, false},
      {"clipped to an oval", {20, 10}, 2, {0, 0}, QRectF(0, 0, 30, 20), true, 0.7, false},
  };
  QRandomGenerator rng(27);
  for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32})
    for (const EnlargeCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", format " << format);
      QImage small = randomPremultiplied(c.small, rng);
      small.setDevicePixelRatio(c.scale);
      QImage ground = randomGround(QSize(90, 70) * c.scale, format, rng);
      ground.setDevicePixelRatio(c.scale);
      auto paint = [&](QImage& into, bool oneRun) {
        QPainter p(&into);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(c.opacity);
        p.translate(c.at);
        clipTo(p, c.clip, c.oval);
        if (oneRun) return MAurora::layEnlarged(p, small);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(small.size()) * 4 / c.scale), small);
        return true;
      };
      QImage want = ground.copy(), got = ground.copy();
      paint(want, false);
      EXPECT_EQ(paint(got, true), c.laid);
      EXPECT_EQ(got, c.laid ? want : ground);
    }
}

// A small picture stretched over a rectangle in one pass (the wave card's
// blurred colours) must lay the very pixels QPainter::drawImage lays with
// SmoothPixmapTransform wherever it agrees to do it, and draw nothing where
// it declines.
struct StretchCase {
  const char* what;
  QSize small;
  QSizeF size;  // points
  double scale;
  QPointF at;                  // the painter's origin, in points
  std::optional<QRectF> clip;  // in points, before the move
  bool oval;
  bool laid;
};

TEST(Stretched, LaysThePixelsThePainterLaysOrNothing) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "the one-pass way needs AVX2, which this processor lacks";
  const StretchCase cases[] = {
      {"the wave card", {91, 52}, {362, 206}, 2, {0, 0}, std::nullopt, false, true},
      {"the wave card moved", {91, 52}, {362, 206}, 2, {14.5, 3}, std::nullopt, false, true},
      {"a multiple of four", {30, 15}, {120, 60}, 2, {0, 0}, std::nullopt, false, true},
      {"scale 1", {25, 9}, {97, 33}, 1, {5, 3}, std::nullopt, false, true},
      {"scale 1.5", {23, 11}, {90, 42}, 1.5, {2, 2}, std::nullopt, false, true},
      {"scale 3", {26, 13}, {101, 50}, 3, {1.0 / 3, 2.0 / 3}, std::nullopt, false, true},
      {"one source column", {1, 5}, {9, 18}, 2, {1, 1}, std::nullopt, false, true},
      {"one source pixel", {1, 1}, {7, 7}, 2, {1, 1}, std::nullopt, false, true},
      {"stretched just over one and a half times", {46, 30}, {35, 16}, 2, {0, 0}, std::nullopt, false, true},
      {"stretched one and a half times", {48, 30}, {36, 16}, 2, {0, 0}, std::nullopt, false, true},
      {"stretched a quarter", {40, 30}, {25, 16}, 2, {0, 0}, std::nullopt, false, false},
      {"as wide as the source", {40, 10}, {40, 30}, 1, {0, 0}, std::nullopt, false, false},
      {"rows clipped", {16, 10}, {60, 40}, 2, {0, 0}, QRectF(-5, 10, 100, 15), false, true},
      {"hanging below the frame", {25, 30}, {100, 120}, 2, {0, 10}, std::nullopt, false, true},
      {"shrunk across", {90, 10}, {40, 30}, 1, {0, 0}, std::nullopt, false, false},
      {"between device pixels", {10, 5}, {40, 20}, 2, {0.25, 0}, std::nullopt, false, false},
      {"a size between device pixels", {11, 5}, {40.3, 20}, 2, {0, 0}, std::nullopt, false, false},
      {"clipped across", {16, 10}, {60, 40}, 2, {0, 0}, QRectF(10, 0, 20, 40), false, false},
      {"clipped to an oval", {16, 10}, {60, 40}, 2, {0, 0}, QRectF(0, 0, 60, 40), true, false},
      {"hanging past the left", {16, 10}, {60, 40}, 2, {-3, 0}, std::nullopt, false, false},
      {"wider than a span", {150, 5}, {600, 20}, 2, {0, 0}, std::nullopt, false, false},
  };
  QRandomGenerator rng(28);
  for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32})
    for (const StretchCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", format " << format);
      const QImage small = randomPremultiplied(c.small, rng);
      QImage ground =
          randomGround((QSizeF(std::max(c.size.width() + 20, 100.0), c.size.height() + 20) * c.scale).toSize(), format, rng);
      ground.setDevicePixelRatio(c.scale);
      auto paint = [&](QImage& into, bool oneRun) {
        QPainter p(&into);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(c.at);
        clipTo(p, c.clip, c.oval);
        if (oneRun) return music::layStretched(p, small, c.size);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), c.size), small);
        return true;
      };
      QImage want = ground.copy(), got = ground.copy();
      paint(want, false);
      EXPECT_EQ(paint(got, true), c.laid);
      EXPECT_EQ(got, c.laid ? want : ground);
    }
}

// The aurora keeps its quarter-size picture between frames and draws it
// anew only when what it shows changed: after each change (another view
// over it, the time, the colours) the frame must be the view painted afresh.
TEST(AuroraKept, EachFrameLooksAsTheViewPaintedAfresh) {
  async::ScopedVirtualClock vc;
  const music::MColors violet{{{0.72, 0.6, 0.9}, {0.55, 0.7, 0.95}, {0.9, 0.5, 0.6}}};
  const music::MColors amber{{{0.1, 0.8, 0.95}, {0.05, 0.6, 0.9}, {0.15, 0.9, 0.4}}};
  auto view = [](const music::MColors& cs, QColor mark) {
    return ZStack({View(MAurora{cs, false}), Rectangle().fill(mark).frame(24, 24)}).frame(120, 200);
  };
  struct Step {
    const char* what;
    qint64 ms;  // clock moved before it
    const music::MColors* colors;
    QColor mark;
  };
  const Step steps[] = {
      {"first", 0, &violet, Qt::red},
      {"only the view over it changed", 0, &violet, Qt::blue},
      {"the time moved", 700, &violet, Qt::blue},
      {"the colours changed", 0, &amber, Qt::blue},
      {"the view over it again", 0, &amber, Qt::red},
  };
  for (double scale : {2.0, 1.5}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    Tree t(view(violet, Qt::red));
    t.setSize({120, 200});
    FrameBuffer fb;
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      vc->advance(s.ms);
      t.setRoot(view(*s.colors, s.mark));
      t.update();
      fb.paint(t, scale, QColor(0x07, 0x09, 0x13));
      Tree fresh(view(*s.colors, s.mark));
      fresh.setSize({120, 200});
      fresh.update();
      FrameBuffer ff;
      ff.paint(fresh, scale, QColor(0x07, 0x09, 0x13));
      EXPECT_EQ(fb.image(), ff.image());
    }
  }
}

}  // namespace

namespace {

// The wave card on a ground that differs from pixel to pixel: the wave
// clipped to the card's rounded rectangle (`cut` false) or drawn already cut
// to it, `at` points from the window's corner, faded to `fade`, with a mark
// of `mark` over its lower right corner.
View waveCard(bool cut, QPointF at, double fade, QColor mark = QColor(0, 0, 0, 0)) {
  const QList<QColor> colours{QColor(0x6C, 0x5C, 0xE7), QColor(0x2F, 0xC4, 0xF2), QColor(0xE0, 0x56, 0xA0)};
  View wave = View(music::MWaveBG{colours, 1, false, cut ? 30.0 : -1.0}).frame(170, 110);
  if (!cut) wave = wave.clipShape(RoundedRectangle(30));
  View card = ZStack(align::bottomTrailing, {wave.opacity(fade), Rectangle().fill(mark).frame(12, 12)});
  return ZStack(align::topLeading,
                {Rectangle().fill(LinearGradient{.stops = {{0, QColor(0xF0, 0x40, 0x20)}, {1, QColor(0x20, 0xD0, 0x90)}},
                                                 .start = UnitPoint::topLeading(),
                                                 .end = UnitPoint::bottomTrailing()}),
                 card.padding(Insets{at.y(), at.x(), 0, 0})})
      .frame(200, 140);
}

QImage paintOf(const View& v, double scale, QImage::Format format) {
  Tree t(v);
  t.setSize({200, 140});
  t.update();
  FrameBuffer fb;
  fb.setFormat(format);
  fb.paint(t, scale, Qt::black);
  return fb.image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

// The wave drawn already cut to the card's corners paints what the wave
// clipped to them painted, in either of the window's pixel formats, at any
// scale, on whole device pixels or between them, and faded; at full opacity
// it makes no clip layer. A frame that repaints only a part of the card (a
// mark over it changed) leaves what a whole paint leaves. (Within two levels
// of a channel, here and there: the shade's gradient and the enlarged
// picture are worked out at the card's place in the window, from where the
// paint starts, rather than in a layer of the card's own.)
TEST(WaveCut, PaintsAsTheClippedWaveWithoutALayer) {
  async::ScopedVirtualClock vc;
  for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32})
    for (double scale : {1.0, 1.5, 2.0, 3.0})
      for (QPointF at : {QPointF(10, 10), QPointF(10.25, 7.5), QPointF(3.3, 11.0 / 3)})
        for (double fade : {1.0, 0.6}) {
          SCOPED_TRACE(testing::Message() << "format " << format << " scale " << scale << " at " << at.x() << "," << at.y()
                                          << " fade " << fade);
          const QImage want = paintOf(waveCard(false, at, fade), scale, format);
          const quint64 layers = clipLayersMade();
          const QImage got = paintOf(waveCard(true, at, fade), scale, format);
          if (fade == 1) EXPECT_EQ(clipLayersMade(), layers);
          EXPECT_LE(testimg::mostApart(got, want), 2);

          Tree t(waveCard(true, at, fade, Qt::white));
          t.setSize({200, 140});
          t.update();
          FrameBuffer fb;
          fb.setFormat(format);
          fb.paint(t, scale, Qt::black);
          t.setRoot(waveCard(true, at, fade, Qt::blue));
          t.update();
          const QRect part = fb.paint(t, scale, Qt::black).boundingRect();
          EXPECT_LT(part.width(), 40) << "the whole card was painted again";
          const QImage whole = paintOf(waveCard(true, at, fade, Qt::blue), scale, format);
          EXPECT_LE(testimg::mostApart(fb.image(), whole), 2);
        }
}
