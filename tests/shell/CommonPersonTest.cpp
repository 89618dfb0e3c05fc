// The person views: avatars, the styled name, the role label and the name line.
#include <gtest/gtest.h>

#include <QBuffer>
#include <cmath>
#include <numbers>

#include "core/Color.h"
#include "core/FakeTransport.h"
#include "core/Net.h"
#include "shell/Assets.h"
#include "shell/Common.h"
#include "shell/Registry.h"
#include "shell/SvgView.h"
#include "shell/ImgCache.h"
#include "ui/Elements.h"
#include "support/Images.h"
#include "support/Screen.h"
#include "ui/Harness.h"

using namespace shell;
using core::HttpResponse;

namespace {

using testimg::png;

// Mounts v at the top-left corner of a window of the given size, at scale 2.
std::unique_ptr<ui::Harness> mount(ui::View v, double w = 200, double h = 100) {
  return testsupport::harnessIn(v, {{w, h}, 2});
}

// Takes a place in points and doubles it, so it fits harnesses at scale 2 alone. The fraction left
// after doubling is cut off, not rounded.
QColor px(ui::Harness& h, double x, double y) { return h.image().pixelColor(int(x * 2), int(y * 2)); }

// The kept fills shown, as "Circle fill #30D158 @40.88,40.88 15.12x15.12"
// (the shape, its style and its frame in window points).
QStringList keptFills(ui::Harness& h) {
  // Rounding to hundredths removes floating-point noise, so that 56 - 15.12 prints as 40.88 and
  // the texts can be compared exactly.
  auto num = [](double v) { return QString::number(std::round(v * 100) / 100); };
  QStringList out;
  for (const auto& f : h.findAll([](const ui::Node& n) { return n.name() == QStringLiteral("KeptFill"); }))
    if (auto* c = dynamic_cast<const ui::Composite<KeptFill>*>(f.node->elem.get()))
      out << c->value().shape.name() + QStringLiteral(" fill ") + c->value().style.describe() + QStringLiteral(" @") +
                 num(f.frame.x()) + ',' + num(f.frame.y()) + ' ' + num(f.frame.width()) + 'x' + num(f.frame.height());
  return out;
}

// Compares each channel, alpha included, against the tolerance. A larger tolerance is passed for
// points on thin or smoothed edges, where the colour mixes with what lies beside it.
bool near(QColor a, QColor b, int tol = 24) {
  return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
         std::abs(a.blue() - b.blue()) <= tol && std::abs(a.alpha() - b.alpha()) <= tol;
}

// The colour is passed on as raw text and not checked, which lets tests hand over malformed ones
// such as "nothex".
core::Fx fx(QString c, bool glow = false, QString ic = {}) {
  core::Fx f;
  f.c = std::move(c);
  f.glow = glow;
  f.ic = std::move(ic);
  return f;
}

core::Role role(QString t, QString label, QString shrt, bool verified) {
  core::Role r;
  r.t = std::move(t);
  r.label = std::move(label);
  r.short_ = std::move(shrt);
  r.verified = verified;
  return r;
}

// Gives each test its own network client over a fake transport that answers every request with a
// red picture, and an image cache emptied on both sides of the test. The views reach the client
// through the environment of the mounted harness, and pump() carries a photo from request to
// screen.
class WithNet : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache is shared by the whole process; a picture left by an earlier test would be shown
    // without a request and spoil the request counts.
    ImgCache::c().removeAllObjects();
    fake = std::make_shared<core::FakeTransport>();
    // At 1000x1000 the answer is larger than both decode sizes, 240 and 600, so the size found in
    // the cache is the one asked for and not that of the source.
    fake->onRequest([](const core::HttpRequest&) { return HttpResponse::answer(200, png(1000, 1000, Qt::red)); });
    net.configure({"h0", "h1", "h2", "h3"}, fake);
  }
  void TearDown() override {
    // Running decodes are finished and queued work is drained before the cache is emptied; in the
    // other order a late decode could put its picture back for the next test.
    ImgCache::finishDecodes();
    async::drain();
    ImgCache::c().removeAllObjects();
  }
  // Mounts with this test's client in the environment.
  std::unique_ptr<ui::Harness> mount(ui::View v, double w = 200, double h = 100) {
    ui::Harness::Options o = testsupport::window({{w, h}, 2});
    // The environment holds a plain pointer to net, so a harness must be gone before the fixture
    // is. The tests keep theirs in local variables, which end first.
    o.env.setObject<core::Net>(&net);
    return std::make_unique<ui::Harness>(testsupport::cornered(v, {w, h}), o);
  }
  // The first settle lets the views start their requests, the decodes are then waited for, and the
  // second settle lets the finished pictures be shown. Several rounds are run because one step may
  // start another.
  static void pump(ui::Harness& h) {
    for (int i = 0; i < 4; ++i) {
      h.settle();
      ImgCache::finishDecodes();
      h.settle();
    }
  }
  std::shared_ptr<core::FakeTransport> fake;
  core::Net net;
};

// A fill kept over its raster leaves the pixels the shape's own fill leaves,
// over a ground that changes under it, at any place within a device pixel,
// opaque or not, and again when laid down from its kept raster.
TEST(KeptFillOver, PaintsAsTheShapesFill) {
  struct Case {
    const char* name;
    ui::Shape shape;
    QColor colour;
    ui::Size size;
  };
  // The colours have alpha in their first byte, so 0x29 and 0x80 are translucent. Sizes such as
  // 83.4 by 18.7 do not end on whole device pixels, which puts the far edges at awkward places
  // too.
  const Case cases[] = {
      {"chip", ui::RoundedRectangle(6), core::colorArgb(0x29FFB300), {83.4, 18.7}},
      {"capsule", ui::Capsule(), core::colorArgb(0xFF2C2C2E), {97.25, 33.5}},
      {"translucent capsule", ui::Capsule(), core::colorArgb(0x80FF453A), {40, 21.3}},
      {"green disc", ui::Circle(), core::colorArgb(0xFF34C759), {46, 46}},
      {"blue disc", ui::Circle(), core::colorArgb(0xFF3A7CF0), {46, 46}},
      {"translucent disc", ui::Circle(), core::colorArgb(0x803A7CF0), {46, 46}},
  };
  // A gradient makes the ground differ from place to place, so a raster that had kept some of the
  // ground under it would show up as wrong pixels elsewhere.
  const ui::Style ground = ui::LinearGradient{{{0, core::colorArgb(0xFF102030)}, {1, core::colorArgb(0xFFE0C0A0)}},
                                              ui::UnitPoint::topLeading(), ui::UnitPoint::bottomTrailing()};
  // At scale 2 a device pixel is half a point: an offset of 0.5 moves the shape by exactly one
  // pixel, 0.25 by half a pixel, and 0.3 by six tenths of one.
  for (const auto& c : cases)
    for (const double dx : {0.0, 0.25, 0.3, 0.5, 0.8})
      for (const double dy : {0.0, 0.25, 0.35, 0.5, 0.7}) {
        auto scene = [&](ui::View fill) {
          return ui::View(ui::ZStack(ui::align::topLeading,
                                     {ui::Rectangle().fill(ground),
                                      std::move(fill).frame(c.size.w, c.size.h).offset(7 + dx, 9 + dy)}))
              .frame(120, 60);
        };
        const ui::Harness::Options o = testsupport::window({{120, 60}, 2});
        ui::Harness want(scene(c.shape.fill(c.colour)), o);
        const QImage expected = want.image();
        // Each pass builds a new harness, so nothing held by the earlier view tree helps; what can
        // be reused is the raster kept outside it.
        for (int pass = 0; pass < 2; ++pass) {
          ui::Harness got(scene(keptFillOver(c.shape, c.colour)), o);
          // The images must agree exactly. A tolerance would hide the small edge differences that
          // a raster laid down at the wrong fraction of a pixel causes.
          EXPECT_TRUE(got.image() == expected) << c.name << " +" << dx << "," << dy << " pass " << pass;
        }
      }
}

// A kept circle outline leaves the pixels of the circle's own stroke, on a
// ground that changes under it, wherever it falls within a device pixel, at
// any scale, and again when laid down from its kept raster.
TEST(KeptOutline, PaintsAsTheCirclesStroke) {
  struct Case {
    const char* name;
    QColor colour;
    double width, size, scale;
  };
  // The scale is part of the case here: a width of 2 points is 4, 2 or 3 device pixels at scales
  // 2, 1 and 1.5, and the last case has a line one pixel wide.
  const Case cases[] = {
      {"card ring round a comment face", core::colorArgb(0xFF1C1C1E), 2, 28, 2},
      {"card ring at 1x", core::colorArgb(0xFF1C1C1E), 2, 28, 1},
      {"card ring at 1.5x", core::colorArgb(0xFF1C1C1E), 2, 28, 1.5},
      {"faint line", core::colorArgb(0x29FFFFFF), 1, 40, 2},
      {"thin line drawn straight", core::colorArgb(0xFF000000), 1, 40, 1},
  };
  const ui::Style ground = ui::LinearGradient{{{0, core::colorArgb(0xFF102030)}, {1, core::colorArgb(0xFFE0C0A0)}},
                                              ui::UnitPoint::topLeading(), ui::UnitPoint::bottomTrailing()};
  for (const auto& c : cases)
    for (const double dx : {0.0, 0.25, 0.3, 0.5})
      for (const double dy : {0.0, 0.35, 0.5, 0.7}) {
        auto scene = [&](ui::View ring) {
          return ui::View(ui::ZStack(ui::align::topLeading,
                                     {ui::Rectangle().fill(ground),
                                      std::move(ring).frame(c.size, c.size).offset(7 + dx, 9 + dy)}))
              .frame(60, 60);
        };
        const ui::Harness::Options o = testsupport::window({{60, 60}, c.scale});
        ui::Harness want(scene(ui::Circle().stroke(c.colour, c.width)), o);
        const QImage expected = want.image();
        for (int pass = 0; pass < 3; ++pass) {
          // The size is given to keptOutline and again to the frame in scene(); the two must agree
          // for the ring to match the plain circle, which takes its size from the frame alone.
          ui::Harness got(scene(keptOutline(c.colour, c.width, c.size)), o);
          EXPECT_TRUE(got.image() == expected) << c.name << " +" << dx << "," << dy << " pass " << pass;
        }
      }
}

}  // namespace

// ---- Avatar -------------------------------------------------------------------

TEST(AvatarInitial, FirstCharacterOfTheNameWithoutSpacesAndTabs) {
  struct Case {
    QString name, want;
  };
  // For "  ёж" the blanks go first, then ё is taken and raised to Ё. What is taken is a whole
  // visible character and not one code unit, so a family emoji or a flag made of several code
  // points stays in one piece. A name with nothing left gives a question mark.
  const Case cases[] = {
      {"  ёж", "Ё"},
      {"\t анна ", "А"},
      {"bob", "B"},
      {"", "?"},
      {"  \t  ", "?"},
      {"\nИван", "\n"},  // line breaks are not trimmed
      {"👨‍👩‍👧 Семья", "👨‍👩‍👧"},  // one character, joiners and all
      {"🇷🇺", "🇷🇺"},
      {"é", "É"},  // e and a combining accent
      {"1-я группа", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Avatar::initial(c.name), c.want) << c.name.toStdString();
}

TEST(AvatarPhoto, PathCarriesTheVersionAndIsPercentEncoded) {
  EXPECT_EQ(Avatar::photoPath("k1", "7"), "/api/mod/avatar/k1?v=7");
  // The slash in the key becomes %2F so that the key stays one path segment, and the plus and
  // ampersand in the version are encoded so that they stay inside the value of v.
  EXPECT_EQ(Avatar::photoPath("a b/ж", "1+2&x"), "/api/mod/avatar/a%20b%2Fж?v=1%2B2%26x");
  // An empty key or version gives no path at all, which is how an avatar without a photo avoids a
  // request.
  EXPECT_EQ(Avatar::photoPath("", "7"), "");
  EXPECT_EQ(Avatar::photoPath("k1", ""), "");
  // A key of one or two dots would act as a step within the path and not as a name, and encoding
  // does not change dots, so both are refused.
  EXPECT_EQ(Avatar::photoPath("..", "7"), "");
  EXPECT_EQ(Avatar::photoPath(".", "7"), "");
  // The limit is inclusive: a diameter of 80 still takes the 240-pixel picture, and 81 goes to
  // 600.
  EXPECT_EQ(Avatar::photoPx(80), 240);
  EXPECT_EQ(Avatar::photoPx(81), 600);
}

TEST(AvatarView, DiscInitialOutlineAndOnlineDot) {
  // Two avatars stand side by side without a gap, so the offline one begins at x = 56 and the same
  // place in it is reached by adding 56.
  auto h = mount(ui::HStack({.spacing = 0, .align = ui::VGuide::Top},
                            {Avatar{"k", "", "ёж", 56, true}, Avatar{"k", "", "ёж", 56, false}}),
                 112, 56);
  const QString dump = h->dumpTree();
  // The initial is set at 0.38 of the diameter: 56 * 0.38 = 21.28.
  EXPECT_TRUE(dump.contains(u"Text \"Ё\" 21.28 heavy #FFFFFF")) << dump.toStdString();
  const QStringList fills = keptFills(*h);
  EXPECT_TRUE(fills.contains(u"Circle fill linear(#1A5FD0,#282828) @0,0 56x56")) << fills.join('\n').toStdString();
  // The outlines are drawn by canvases on the disc and on the dot (how they
  // look: KeptOutlinesLookAsThePlainCircleStrokes).
  EXPECT_TRUE(dump.contains(u"Canvas @0,0 56x56")) << dump.toStdString();
  // The dot: 0.27 of the diameter, at the bottom-trailing corner.
  EXPECT_TRUE(fills.contains(u"Circle fill #30D158 @40.88,40.88 15.12x15.12")) << fills.join('\n').toStdString();
  EXPECT_EQ(fills.size(), 3) << "two discs and one dot";
  EXPECT_TRUE(dump.contains(u"Canvas @40.88,40.88 15.12x15.12")) << dump.toStdString();
  EXPECT_EQ(h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("Avatar"); }).size(), 2u);

  // The centre of the dot: 56 less half of 15.12 is 48.44 on both axes.
  const double c = 56 - 15.12 / 2;
  EXPECT_TRUE(near(px(*h, c, c), QColor(0x30, 0xD1, 0x58)));
  // A step of 5.35 on both axes is about 7.57 along the diagonal, which lands on the dot's edge at
  // radius 7.56. The tolerance is wide because the outline is smoothed there.
  EXPECT_TRUE(near(px(*h, c - 5.35, c - 5.35), Qt::black, 60));  // on the dot's outline
  EXPECT_FALSE(near(px(*h, 56 + c, c), QColor(0x30, 0xD1, 0x58), 60));  // offline: no dot
  // The gradient runs from blue at the top-leading side to grey at the bottom-trailing side.
  const QColor tl = px(*h, 14, 14), br = px(*h, 40, 44);
  EXPECT_GT(tl.blue(), br.blue() + 40);
}

// An avatar's outline and its online dot's are drawn once per look and size
// and then copied: wherever they fall, on whatever lies under them, they
// must look as the plain circle strokes they stand for, the first time and
// when copied.
TEST(AvatarView, KeptOutlinesLookAsThePlainCircleStrokes) {
  using namespace ui;
  struct Case {
    double size, scale, at;
    bool online;
  };
  // Offsets such as 6.25 and 7.3 put the circles between device pixels, and the scales include 1.5
  // and 3, so a copy that fits only whole pixels or one scale would differ.
  const Case cases[] = {{52, 2, 6, true},     {52, 2, 6.25, true},    {32, 2, 7.3, false}, {56, 1, 6.5, true},
                        {56, 1, 6, false},    {52, 1.5, 6.33, true},  {40, 3, 5.1, true}};
  auto shot = [](View v, const Case& k) {
    View scene = ZStack(align::topLeading,
                        {Rectangle().fill(LinearGradient{.stops = {{0, QColor(20, 30, 90)}, {1, QColor(200, 120, 40)}}}),
                         std::move(v).offset(k.at, k.at)});
    return Harness(scene, testsupport::window({{80, 80}, k.scale})).image();
  };
  // Rebuilds the avatar from plain shapes with the same colours and proportions, as the measure
  // for the kept one. A change to the look of Avatar has to be repeated here.
  auto plainAvatar = [](const Case& k) {
    const QColor top = QColor(0x1A, 0x5F, 0xD0), bottom = QColor(0x28, 0x28, 0x28);
    const double dot = k.size * 0.27;
    View disc = ZStack({Circle().fill(LinearGradient{{{0, top}, {1, bottom}}, UnitPoint::topLeading(), UnitPoint::bottomTrailing()}),
                        Text(Avatar::initial("ёж")).font(Font::system(k.size * 0.38, Weight::Heavy)).foreground(QColor(Qt::white))})
                    .frame(k.size, k.size)
                    .overlay(Circle().stroke(QColor::fromRgbF(1.f, 1.f, 1.f, 0.16f), 1));
    return ZStack(align::bottomTrailing,
                  {disc, when(k.online, Circle()
                                            .fill(QColor(0x30, 0xD1, 0x58))
                                            .frame(dot, dot)
                                            .overlay(Circle().stroke(QColor(Qt::black), 2)))})
        .frame(k.size, k.size);
  };
  auto kept = [](const Case& k) { return Avatar{"k", "", "ёж", k.size, k.online}; };
  for (const Case& k : cases) {
    SCOPED_TRACE(QStringLiteral("size %1 scale %2 at %3 online %4").arg(k.size).arg(k.scale).arg(k.at).arg(k.online).toStdString());
    // The plain picture and the first kept one are taken before the repeats, so first shows the
    // avatar as drawn at its earliest and again shows it after it has been asked for more than
    // once.
    const QImage want = shot(plainAvatar(k), k);
    const QImage first = shot(kept(k), k);
    shot(kept(k), k);  // asked again: copied from here on
    const QImage again = shot(kept(k), k);
    // The loop below runs over the size of want and reads both images at the same place, so equal
    // sizes are required first.
    ASSERT_EQ(first.size(), want.size());
    EXPECT_EQ(again, first);
    // Keeps the largest channel difference and where it was found, so a failure names the pixel to
    // look at. The comparison itself allows no difference.
    int worst = 0, wx = -1, wy = -1;
    for (int y = 0; y < want.height(); ++y)
      for (int x = 0; x < want.width(); ++x) {
        const QRgb a = want.pixel(x, y), b = first.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                                std::abs(qAlpha(a) - qAlpha(b))});
        if (d > worst) worst = d, wx = x, wy = y;
      }
    EXPECT_EQ(worst, 0) << "at " << wx << "," << wy;
  }
}

TEST_F(WithNet, AvatarPhotoLoadsInsideTheCircleOverTheInitial) {
  auto h = mount(Avatar{"k", "3", "Ира", 60, false}, 60, 60);
  pump(*h);
  // Exactly one request, although pump() settles the view many times: drawing again must not fetch
  // the photo again.
  ASSERT_EQ(fake->requests().size(), 1u);
  EXPECT_EQ(fake->requests()[0].url.path(), "/api/mod/avatar/k");
  EXPECT_EQ(fake->requests()[0].url.query(), "v=3");
  EXPECT_EQ(px(*h, 30, 30), QColor(Qt::red));
  // The point (1, 1) lies about 41 points from the centre at (30, 30), outside the radius of 30,
  // so nothing may be drawn there.
  EXPECT_EQ(px(*h, 1, 1).alpha(), 0);  // clipped to the circle
}

TEST_F(WithNet, AvatarWithoutVersionOrKeyNeverAsksForAPhoto) {
  // Each avatar lacks one half of the photo's address, the first the version and the second the
  // key, and both still show their initials.
  auto h = mount(ui::HStack({Avatar{"k", "", "А", 40, false}, Avatar{"", "5", "Б", 40, false}}), 200, 60);
  pump(*h);
  EXPECT_TRUE(fake->requests().empty());
  EXPECT_TRUE(h->find("А") && h->find("Б"));
}

TEST_F(WithNet, SmallAvatarsDecodeAt240AndLargeOnesAt600) {
  struct Case {
    double size;
    QString ver;
    int px;
  };
  // A version of its own for each case gives each its own cache key; with a shared one, a picture
  // decoded for an earlier size could be found instead.
  for (const Case& c : {Case{80, "a", 240}, Case{81, "b", 600}, Case{28, "c", 240}}) {
    auto h = mount(Avatar{"k", c.ver, "К", c.size, false}, 100, 100);
    pump(*h);
    EXPECT_EQ(ImgCache::c().object(Avatar::photoPath("k", c.ver)).size(), QSize(c.px, c.px)) << c.size;
  }
}

// ---- GlyphAvatar --------------------------------------------------------------

TEST(GlyphAvatarView, GradientDiscWithAWhiteIconAtHalfTheSize) {
  auto h = mount(GlyphAvatar{"group", 48, Qt::red, Qt::blue}, 48, 48);
  const QString dump = h->dumpTree();
  EXPECT_EQ(keptFills(*h), QStringList{QStringLiteral("Circle fill linear(#FF0000,#0000FF) @0,0 48x48")}) << dump.toStdString();
  // Half of 48 is 24, and centring leaves (48 - 24) / 2 = 12 on each side.
  EXPECT_TRUE(dump.contains(u"Ico @12,12 24x24")) << dump.toStdString();
}

// ---- NickShape ------------------------------------------------------------------

TEST(NickShapePaths, StarPointsScaleWithTheWidth) {
  const QPainterPath p = NickShape{"star"}.path(QRectF(0, 0, 100, 100));
  // Fractions of the width, clockwise from the top. Outer and inner points alternate around (0.5,
  // 0.52), the outer ones at a distance of 0.5 and the inner ones at 0.2, so the last inner point
  // of the lower half is at 0.52 + 0.2 = 0.72.
  const QPointF want[] = {{0.5, 0.02},       {0.6176, 0.3582}, {0.9755, 0.3655}, {0.6902, 0.5818}, {0.7939, 0.9245},
                          {0.5, 0.72},       {0.2061, 0.9245}, {0.3098, 0.5818}, {0.0245, 0.3655}, {0.3824, 0.3582}};
  ASSERT_GE(p.elementCount(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_NEAR(p.elementAt(i).x, want[i].x() * 100, 0.01) << i;
    EXPECT_NEAR(p.elementAt(i).y, want[i].y() * 100, 0.01) << i;
  }
}

TEST(NickShapePaths, KnownNamesDrawUnknownOnesDoNot) {
  for (const char* name : {"star", "crown", "shield", "bolt", "gem", "rocket", "heart", "flame"}) {
    // The rectangle does not start at zero, so a path that ignored its origin would fall outside
    // and fail the check below, which forgives only rounding.
    const QRectF b = NickShape{name}.path(QRectF(10, 20, 50, 50)).boundingRect();
    EXPECT_FALSE(b.isEmpty()) << name;
    EXPECT_TRUE(QRectF(10, 20, 50, 50).adjusted(-0.01, -0.01, 0.01, 0.01).contains(b)) << name;
  }
  // Names are matched exactly: a capital letter or a trailing space makes a name unknown, and an
  // unknown name gives an empty path.
  for (const char* name : {"Star", "", "unicorn", "star "}) EXPECT_TRUE(NickShape{name}.path(QRectF(0, 0, 50, 50)).isEmpty()) << name;
  // Both coordinates follow the width: a wide rectangle is overflowed below.
  const QRectF wide = NickShape{"shield"}.path(QRectF(0, 0, 100, 20)).boundingRect();
  EXPECT_NEAR(wide.height(), 100, 0.01);
  // The crown's bottom edge and corners.
  const QPainterPath crown = NickShape{"crown"}.path(QRectF(0, 0, 20, 20));
  // On a width of 20 the bottom edge is at 0.85 of it, 17, and the corner checked last is at 0.1
  // of it, 2.
  EXPECT_EQ(crown.elementAt(0).x, 0);
  EXPECT_DOUBLE_EQ(crown.elementAt(0).y, 17);
  EXPECT_DOUBLE_EQ(crown.elementAt(3).y, 2);
}

// ---- NickText -------------------------------------------------------------------

TEST(NickTextView, ColourGlowAndIconFollowTheEffect) {
  struct Case {
    const char* name;
    std::optional<core::Fx> fx;
    const char* text;    // the Text line expected in the dump
    const char* shadow;  // the Shadow line
    bool iconFrame;
    bool iconDrawn;
  };
  // The shadow is present in all the cases and is fully transparent when nothing glows. A glow
  // takes the name's own colour at alpha E6, about 90 %. A malformed colour falls back to the base
  // colour and still glows, while an empty one switches the glow off.
  const Case cases[] = {
      {"no effect", std::nullopt, "#8E8E93", "Shadow #00000000 r=8", false, false},
      {"colour only", fx("#FF3366"), "#FF3366", "Shadow #00000000 r=8", false, false},
      {"glowing colour", fx("FF3366", true), "#FF3366", "Shadow #E6FF3366 r=8", false, false},
      {"bad colour falls back, glows in it", fx("nothex", true), "#8E8E93", "Shadow #E68E8E93 r=8", false, false},
      {"glow without a colour", fx("", true), "#8E8E93", "Shadow #00000000 r=8", false, false},
      {"icon", fx("#30D158", false, "crown"), "#30D158", "Shadow #00000000 r=8", true, true},
      {"capitalised icon keeps its square", fx("#30D158", false, "Star"), "#30D158", "Shadow #00000000 r=8", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = mount(NickText{"Лена", c.fx, 20, QColor(0x8E, 0x8E, 0x93), ui::Weight::Bold}, 200, 40);
    const QString dump = h->dumpTree();
    EXPECT_TRUE(dump.contains(QStringLiteral("Text \"Лена\" 20 bold lines<=1 ") + c.text)) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QString::fromUtf8(c.shadow))) << dump.toStdString();
    // The icon's square is 0.95 of the text size, 19 for 20. It depends on an icon being named and
    // not on its being known, so "Star" keeps the space but draws nothing.
    EXPECT_EQ(dump.contains(u"Frame w=19 h=19"), c.iconFrame) << dump.toStdString();
    if (c.iconFrame) {
      // The icon sits 4 points after the name, and only the name glows.
      const auto name = h->find("Лена");
      const auto shape = h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("Shape"); });
      ASSERT_EQ(shape.size(), 1u);
      EXPECT_NEAR(shape[0].frame.left(), name.frame.right() + 4, 0.01);
      // Sampled in the middle at 70 % of the height, which is inside the crown's body, above its
      // bottom edge at 85 %.
      const QColor mid = px(*h, shape[0].frame.center().x(), shape[0].frame.top() + 19 * 0.7);
      EXPECT_EQ(mid == QColor(0x30, 0xD1, 0x58), c.iconDrawn);
    }
  }
}

// ---- VerifiedBadge / RoleTag ------------------------------------------------------

TEST(VerifiedBadgeView, BlueRosetteWithAWhiteCheck) {
  auto h = mount(VerifiedBadge{30}, 30, 30);
  EXPECT_TRUE(near(px(*h, 15, 7.5), QColor(0x3F, 0x9D, 0xFB)));
  // The tip is narrow and smoothed, so its colour may be mixed with the empty ground; hence the
  // wider tolerance.
  EXPECT_TRUE(near(px(*h, 15, 1), QColor(0x3F, 0x9D, 0xFB), 80));  // the first point straight up
  EXPECT_TRUE(near(px(*h, 0.45 * 30, 0.64 * 30), Qt::white));        // the check's corner
  EXPECT_EQ(px(*h, 1, 1).alpha(), 0);
}

TEST(RoleTagView, BadgeLabelAndColourByRoleType) {
  struct Case {
    const char* name;
    std::optional<core::Role> r;
    bool anything;  // the tag takes space at all
    bool badge;
    QString text;   // empty: no pill
    QString colour;
  };
  // An admin has the badge even when not verified and falls back to a built-in text. A bot prefers
  // its short text over the label. Without a type the short text alone counts, so a label by
  // itself shows nothing, not even the badge of a verified role. A bot with no texts still leaves
  // an empty stack, which is why space and content are separate columns.
  const Case cases[] = {
      {"admin without label", role("admin", "", "", false), true, true, "админ", "#F5C04E"},
      {"admin with label", role("admin", "Модератор", "М", false), true, true, "Модератор", "#F5C04E"},
      {"bot prefers short", role("bot", "Бот", "BOT", false), true, false, "BOT", "#B388FF"},
      {"bot falls back to label", role("bot", "Бот", "", false), true, false, "Бот", "#B388FF"},
      {"verified bot without texts", role("bot", "", "", true), true, true, "", ""},
      {"bot without anything", role("bot", "", "", false), true, false, "", ""},
      {"co-founder", role("cof", "Сооснователь", "", false), true, false, "Сооснователь", "#FFC95C"},
      {"other type", role("team", "Команда", "", true), true, true, "Команда", "#6CB0FF"},
      {"no type, short only", role("", "", "VIP", false), true, false, "VIP", "#6CB0FF"},
      {"no type, label only", role("", "Метка", "", true), false, false, "", ""},
      {"absent", std::nullopt, false, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = mount(RoleTag{c.r}, 200, 30);
    const QString dump = h->dumpTree();
    EXPECT_EQ(dump.contains(u"HStack spacing=6"), c.anything) << dump.toStdString();
    EXPECT_EQ(dump.contains(u"VerifiedBadge"), c.badge) << dump.toStdString();
    if (c.text.isEmpty()) {
      EXPECT_FALSE(dump.contains(u"Text ")) << dump.toStdString();
    } else {
      EXPECT_TRUE(dump.contains(QStringLiteral("Text \"%1\" 10 bold lines<=1 %2").arg(c.text, c.colour)))
          << dump.toStdString();
      // The pill: the colour at 16 % (0x29 of 0xFF), corner radius 6.
      EXPECT_TRUE(dump.contains(QStringLiteral("Shape RoundedRectangle(6) fill #29") + c.colour.mid(1)))
          << dump.toStdString();
      const auto t = h->find(c.text);
      // The pill is two points taller than its text, one point of padding above and one below.
      EXPECT_NEAR(t.frame.height() + 2, h->findAll([](const ui::Node& n) {
                                          return n.name() == QStringLiteral("Background");
                                        })[0].frame.height(), 0.01);
    }
    if (c.anything) {
      // 4 points of padding on the leading side.
      const auto stack = h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("HStack"); });
      ASSERT_FALSE(stack.empty());
      EXPECT_EQ(stack[0].frame.left(), 4);
    }
  }
}

// ---- NameRow ----------------------------------------------------------------------

TEST(NameRowView, NameThenWornGiftThenRole) {
  core::Worn worn;
  worn.gid = "rose";
  auto h = mount(NameRow{"Саша", fx("#FFC95C", true, "gem"), role("admin", "", "", false), worn, 17}, 300, 40);
  const auto name = h->find("Саша");
  const auto gift = h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("WornIcon"); });
  const auto tag = h->find("админ");
  ASSERT_TRUE(name && tag);
  ASSERT_EQ(gift.size(), 1u);
  // The gift's side is 1.2 times the text size, 17 * 1.2 = 20.4.
  EXPECT_EQ(gift[0].frame.size(), QSizeF(17 * 1.2, 17 * 1.2));
  // The order is read from the edges: each part must end before the next begins, which also rules
  // out overlap.
  EXPECT_LT(name.frame.right(), gift[0].frame.left());
  EXPECT_LT(gift[0].frame.right(), tag.frame.left());
  EXPECT_TRUE(h->dumpTree().contains(u"Text \"Саша\" 17 semibold lines<=1 #FFC95C"));

  // Without a worn gift the role follows the name directly; white is the name's own colour.
  auto plain = mount(NameRow{"Саша", std::nullopt, std::nullopt, std::nullopt, 15}, 300, 40);
  EXPECT_TRUE(plain->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("WornIcon"); }).empty());
  EXPECT_TRUE(plain->dumpTree().contains(u"Text \"Саша\" 15 semibold lines<=1 #FFFFFF"));
}

TEST(NameRowView, WornIconDrawsWhatTheGiftsPartInstalls) {
  core::Worn worn;
  worn.gid = "rose";
  QString asked;
  shell::Registry registry;
  registry.screens.wornArt = [&asked](const core::Worn& w, double size) {
    asked = w.gid + "@" + QString::number(size);
    return ui::View(ui::Rectangle().fill(QColor(Qt::magenta)));
  };
  ui::Harness::Options o = testsupport::window({{20, 20}, 2});
  // The registry goes into the environment before the harness is built from these options; the
  // file's plain mount() takes no environment, so the harness is made by hand.
  registry.putInto(o.env);
  auto h = std::make_unique<ui::Harness>(testsupport::cornered(ui::View(WornIcon{worn, 20}), {20, 20}), o);
  EXPECT_EQ(asked, "rose@20");
  EXPECT_EQ(px(*h, 10, 10), QColor(Qt::magenta));
}
