// The views over the renderer, mounted in the view layer's harness.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "SvgTestPrint.h"
#include "shell/Assets.h"
#include "shell/Registry.h"
#include "shell/SvgView.h"
#include "ui/Elements.h"
#include "support/Screen.h"
#include "ui/Harness.h"

using namespace shell;

namespace {

// Gives the tests a registry whose assets come from a temporary directory holding one icon, "box".
// A harness sees that registry when it is built with options().
class SvgViews : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile f(dir.filePath(QStringLiteral("icons.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The rectangle fills the whole viewBox with currentColor, so a pixel read at the middle of
    // the icon shows the colour the view asked for.
    f.write(R"({"box":"<svg viewBox=\"0 0 24 24\"><rect width=\"24\" height=\"24\" fill=\"currentColor\"/></svg>"})");
    // Closed before the directory is read, since buffered bytes may not have reached the file
    // until then.
    f.close();
    registry.assets = Assets::read(dir.path());
  }
  ui::Harness::Options options() {
    ui::Harness::Options o = testsupport::window({{100, 40}, 2});
    registry.putInto(o.env);
    return o;
  }
  // Takes points and reads device pixels. The factor 2 must match the scale given to
  // testsupport::window: point (10, 10) is pixel (20, 20).
  QColor pixel(const QImage& img, double x, double y) { return img.pixelColor(int(x * 2), int(y * 2)); }
  QTemporaryDir dir;
  Registry registry;
};

}  // namespace

TEST_F(SvgViews, IcoDrawsInItsColourAndUnknownNamesKeepTheirSquare) {
  ui::Harness h(ui::HStack({.spacing = 0, .align = ui::VGuide::Top},
                           {ui::View(Ico{.name = "box", .size = 20, .color = QColor(0x6C, 0xB0, 0xFF, 128)}).id("a"),
                            ui::View(Ico{.name = "missing", .size = 20, .color = Qt::red}).id("b"),
                            ui::View(Ico{.name = "box", .size = 10, .color = Qt::green}).id("c")})
                    .frame(100, 40, ui::align::topLeading),
                options());
  h.settle();
  const auto a = h.findId("a"), b = h.findId("b"), c = h.findId("c");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a.frame.size(), QSizeF(20, 20));
  EXPECT_EQ(b.frame.size(), QSizeF(20, 20));
  // The unknown icon takes up its width in the row too, so its neighbour is not pulled to the
  // left.
  EXPECT_EQ(c.frame.left(), b.frame.right());
  const QImage img = h.image();
  // Drawn opaque: the colour's own alpha is dropped on the way into the text.
  EXPECT_EQ(pixel(img, a.frame.center().x(), a.frame.center().y()), QColor(0x6C, 0xB0, 0xFF));
  EXPECT_NE(pixel(img, b.frame.center().x(), b.frame.center().y()), QColor(Qt::red));
  EXPECT_EQ(pixel(img, c.frame.center().x(), c.frame.center().y()), QColor(Qt::green));
}

TEST_F(SvgViews, SvgViewTakesWidthAndHeightAndCentresTheViewBox) {
  const QString svg = u"<svg viewBox=\"0 0 24 24\"><rect width=\"24\" height=\"24\" fill=\"#f00\"/></svg>"_qs;
  ui::Harness h(testsupport::cornered(ui::View(SVGView{.svg = svg, .size = 48, .height = 24}).id("v"), {100, 40}),
                testsupport::window({{100, 40}, 2}));
  h.settle();
  const auto v = h.findId("v");
  ASSERT_TRUE(v);
  EXPECT_EQ(v.frame.size(), QSizeF(48, 24));
  const QImage img = h.image();
  // The sampling row runs through the middle of the 24 point height. The square viewBox fits at
  // 24×24 and covers 12 to 36 across, so 6 and 42 fall beside it and 24 in its centre.
  const double x = v.frame.left(), y = v.frame.top() + 12;
  EXPECT_NE(pixel(img, x + 6, y), QColor(Qt::red));  // 12 points free on each side
  EXPECT_EQ(pixel(img, x + 24, y), QColor(Qt::red));
  EXPECT_NE(pixel(img, x + 42, y), QColor(Qt::red));
}
