// An attachment's box paints what its ground and content stacked and clipped
// to the rounded box paint, wherever the box falls within a device pixel and
// at every scale, and makes no clip layer while no picture shows. At scales
// 1 and 2 every pixel is the same; at 1.5 and 3 an edge's pixel may round by
// one level the other way (where a device pixel's edge falls is computed
// with other rounding when a shape is cut apart from its clip).
#include <QJsonObject>
#include <random>

#include "channels/Attachments.h"
#include "channels/CardGround.h"
#include "core/Palette.h"
#include "shell/ImgCache.h"
#include "shell/ShellFixture.h"
#include "shell/SvgView.h"
#include "ui/Frame.h"
#include "ui/Ui.h"
#include "support/Images.h"

namespace channels {
namespace {

using namespace ui;
namespace P = core::P;

// The largest difference of one channel of one pixel.
int maxDiff(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  int m = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      m = std::max({m, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    }
  return m;
}

using testimg::differing;

// The box as plain views: the ground and the content over it, clipped to
// the box's rectangle and then to its rounded corners.
View stacked(const core::Rec& a, double scale, const QImage& picture) {
  const AttBox box = attBox(a, scale);
  const bool video = a.str(u"t") == u"video";
  const View play = when(video, Circle()
                                    .fill(withAlpha(QColor(Qt::black), 0.6))
                                    .frame(52, 52)
                                    .overlay(shell::Ico{QStringLiteral("play"), 26, QColor(Qt::white)}));
  const View shown = picture.isNull() ? View(Rectangle().fill(QColor(Qt::transparent)))
                                      : View(Image(picture).resizable()).scaledToFill();
  const View content = a.int_(u"pr") != 0
                           ? View(Text(QStringLiteral("Видео обрабатывается…")).font(Font::system(14)).foreground(P::muted()))
                           : View(ZStack({shown, play}));
  return Rectangle()
      .fill(QColor(Qt::transparent))
      .aspectRatio(box.ratio, ContentMode::Fit)
      .frame({.maxWidth = box.maxWidth, .maxHeight = AttBox::kMaxHeight})
      .overlay(ZStack({Rectangle().fill(P::card2()), content}))
      .clipped()
      .clipShape(RoundedRectangle(12))
      .frame({.maxWidth = inf, .alignment = align::leading});
}

// Alike as the scale allows: the same pixels at 1 and 2, one level apart at most otherwise.
void expectAlike(const QImage& got, const QImage& want, double scale, int levels, const QString& where) {
  if (levels == 0 && (scale == 1 || scale == 2))
    EXPECT_EQ(differing(got, want), 0) << where.toStdString();
  else
    EXPECT_LE(maxDiff(got, want), 1) << where.toStdString();
}

class AttachmentLookTest : public shelltest::ShellTest {
 protected:
  QImage paint(View box, double width, double scale, QPointF at) {
    View v = box.frame({.width = width})
                 .padding(Insets{at.y(), at.x(), 0, 0})
                 .frame({.width = width + 12, .height = 480, .alignment = align::topLeading})
                 .background(Rectangle().fill(QColor(0x10, 0x12, 0x18)));
    ui::Harness::Options o = testsupport::window({{width + 12, 480}, scale});
    o.env.setObject<core::AppVm>(vm.get());
    o.env.setObject<async::Bus>(&bus);
    registry.putInto(o.env);
    return mountWith(std::move(v), std::move(o)).image();
  }
};

TEST_F(AttachmentLookTest, BoxesPaintAsTheClippedStackAtAnyPlaceAndScaleWithoutALayerUntilAPictureShows) {
  const QJsonObject photo{{"id", "p1"}, {"t", "photo"}, {"w", 1280}, {"h", 853}, {"th", true}};
  const QJsonObject tall{{"id", "v1"}, {"t", "video"}, {"w", 720}, {"h", 1280}, {"th", true}};
  const QJsonObject busy{{"id", "v2"}, {"t", "video"}, {"w", 640}, {"h", 360}, {"pr", 1}};
  const QJsonObject square{{"id", "p2"}, {"t", "photo"}, {"w", 300}, {"h", 300}};
  // A line of text is blended straight onto the ground instead of onto a
  // clear layer first: its pixels may round the other way, by one level.
  struct Case {
    const char* name;
    QJsonObject a;
    double width;
    int levels;
  };
  const Case cases[] = {{"photo", photo, 240, 0}, {"photo narrow", photo, 173.3, 0}, {"video", tall, 230, 0},
                        {"processing", busy, 201.7, 1}, {"small photo", square, 250, 0}};
  for (const Case& c : cases)
    for (double scale : {1.0, 1.5, 2.0, 3.0})
      for (QPointF at : {QPointF(4, 4), QPointF(4.25, 5.5), QPointF(7.3, 3.0 / 7), QPointF(5.6, 2.9)}) {
        const QString where = QStringLiteral("%1 %2 at %3 +%4,%5").arg(c.name).arg(c.width).arg(scale).arg(at.x()).arg(at.y());
        const core::Rec a(c.a);
        const QImage want = paint(stacked(a, scale, QImage()), c.width, scale, at);
        const quint64 before = clipLayersMade();
        const QImage got = paint(attView(a, scale, {}), c.width, scale, at);
        EXPECT_EQ(clipLayersMade(), before) << where.toStdString();
        expectAlike(got, want, scale, c.levels, where);
        // Painted again from the shared cut ground: still the same.
        EXPECT_EQ(differing(paint(attView(a, scale, {}), c.width, scale, at), got), 0) << where.toStdString() << " again";
      }
}

TEST_F(AttachmentLookTest, BoxesOfManySizesAndPlacesPaintAsTheClippedStack) {
  // Widths and places drawn at random (the same every run) down a screen's height.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(0, 8), down(0, 250), wide(130, 330);
  const QJsonObject photo{{"id", "p1"}, {"t", "photo"}, {"w", 1280}, {"h", 853}, {"th", true}};
  const core::Rec a(photo);
  const double scales[] = {1, 1.5, 2, 3};
  for (int i = 0; i < 160; ++i) {
    const double scale = scales[i % 4];
    const QPointF at(pos(rng), down(rng));
    const double w = wide(rng);
    const QString where = QStringLiteral("%1 at %2 +%3,%4").arg(w).arg(scale).arg(at.x()).arg(at.y());
    const QImage got = paint(attView(a, scale, {}), w, scale, at), want = paint(stacked(a, scale, QImage()), w, scale, at);
    expectAlike(got, want, scale, 0, where);
  }
}

// A card's ground put together from a small box paints as the card's own
// background and clip do, at any size and place, with what lies on it.
TEST_F(AttachmentLookTest, CardGroundsPaintAsTheCardBackground) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pos(0, 8), down(0, 200), wide(90, 330), tall(70, 260);
  const QColor card = Env().theme.card;
  const double scales[] = {1, 1.5, 2, 3};
  for (int i = 0; i < 120; ++i) {
    const double scale = scales[i % 4], r = i % 3 ? 18 : 14;
    const QPointF at(pos(rng), down(rng));
    const double w = wide(rng), h = tall(rng);
    const QString where = QStringLiteral("%1x%2 r%3 at %4 +%5,%6").arg(w).arg(h).arg(r).arg(scale).arg(at.x()).arg(at.y());
    const View inside = Text(QStringLiteral("Канал")).foreground(QColor(Qt::white)).frame({.maxWidth = inf, .maxHeight = inf}).padding(14);
    const quint64 before = clipLayersMade();
    const QImage got = paint(onCard(inside, r, card).frame({.height = h}), w, scale, at);
    EXPECT_EQ(clipLayersMade(), before) << where.toStdString();
    expectAlike(got, paint(inside.cardBG(r).frame({.height = h}), w, scale, at), scale, 0, where);
    // A ground alone, under no clip (a giveaway's box).
    const QColor blue(0x1D, 0x2A, 0x55);
    expectAlike(paint(inside.background(filledGround(RoundedRectangle(r), blue)).frame({.height = h}), w, scale, at),
                paint(inside.background(RoundedRectangle(r).fill(blue)).frame({.height = h}), w, scale, at), scale, 0,
                where + QStringLiteral(" alone"));
  }
}

// The grounds of list rows put together from a small box (a market lot's
// card, another reader's comment bubble) paint as their shape filled whole,
// from sizes too small to be cut apart to a screen's width, anywhere within
// a device pixel.
TEST_F(AttachmentLookTest, RowGroundsPaintAsTheirShapeFilledWhole) {
  struct Case {
    const char* name;
    Shape shape;
    QColor colour;
    double minW, maxW, minH, maxH;
  };
  const Case cases[] = {
      {"market lot", RoundedRectangle(16), P::card(), 300, 362, 56, 80},
      {"comment bubble", UnevenRoundedRectangle(Radii{18, 18, 18, 6}), P::bubIn(), 30, 300, 30, 220},
  };
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> pos(0, 8), down(0, 200), unit(0, 1);
  const double scales[] = {1, 1.5, 2, 3};
  for (const Case& c : cases)
    for (int i = 0; i < 48; ++i) {
      const double scale = scales[i % 4];
      const QPointF at(pos(rng), down(rng));
      const double w = c.minW + (c.maxW - c.minW) * unit(rng), h = c.minH + (c.maxH - c.minH) * unit(rng);
      const QString where =
          QStringLiteral("%1 %2x%3 at %4 +%5,%6").arg(c.name).arg(w).arg(h).arg(scale).arg(at.x()).arg(at.y());
      const View inside = Text(QStringLiteral("Лот")).foreground(QColor(Qt::white)).padding(10).frame({.maxWidth = inf, .maxHeight = inf});
      expectAlike(paint(inside.background(filledGround(c.shape, c.colour)).frame({.height = h}), w, scale, at),
                  paint(inside.background(c.shape.fill(c.colour)).frame({.height = h}), w, scale, at), scale, 0, where);
    }
}

TEST_F(AttachmentLookTest, ALoadedPictureFillsTheBoxAsTheClippedStackDoes) {
  // A picture with a border of its own colour, so that its edges show.
  QImage pic(320, 200, QImage::Format_ARGB32_Premultiplied);
  pic.fill(QColor(0xE0, 0x40, 0x30));
  for (int y = 20; y < 180; ++y)
    for (int x = 20; x < 300; ++x) pic.setPixel(x, y, qRgb(30 + x % 200, 90, 200 - y % 150));
  const QJsonObject photo{{"id", "loaded1"}, {"t", "photo"}, {"w", 1280}, {"h", 853}, {"th", true}};
  const QJsonObject video{{"id", "loaded2"}, {"t", "video"}, {"w", 720}, {"h", 1280}};
  for (const QJsonObject& o : {photo, video}) {
    const core::Rec a(o);
    shell::ImgCache::put(attShown(a), pic);
    for (double scale : {1.0, 2.0, 3.0})
      for (QPointF at : {QPointF(4, 4), QPointF(4.25, 5.5)}) {
        const QString where = QStringLiteral("%1 at %2 +%3,%4").arg(attShown(a)).arg(scale).arg(at.x()).arg(at.y());
        const QImage want = paint(stacked(a, scale, pic), 233.3, scale, at);
        EXPECT_EQ(differing(paint(attView(a, scale, {}), 233.3, scale, at), want), 0) << where.toStdString();
      }
  }
}

}  // namespace
}  // namespace channels
