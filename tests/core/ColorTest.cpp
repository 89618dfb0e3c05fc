/*
 * Checks how 32-bit numbers and hex strings become QColor values, and what the palette's colours
 * and gradients hold. Most comparisons go through a small struct of 8-bit channels, which prints
 * readably on failure; a few compare QColor itself, where the colour model counts too. Rejected
 * strings are recognised by one shared fallback colour. The tests change no shared state, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include "core/Color.h"
#include "core/Palette.h"

using core::colorArgb;
using core::colorHex;

namespace {

struct Rgba {
  int r, g, b, a;
};

Rgba rgba(const QColor& c) { return {c.red(), c.green(), c.blue(), c.alpha()}; }

bool operator==(Rgba x, Rgba y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }

// GoogleTest finds this operator when a comparison fails and prints the channels instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, Rgba c) {
  return os << "rgba(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

// Four different channels, with an alpha that is not opaque, keep this colour apart from each
// result the accepted forms give.
const QColor kFallback = QColor::fromRgb(1, 2, 3, 4);

}  // namespace

TEST(ColorArgb, ChannelsComeFromTheirBytes) {
  EXPECT_EQ(rgba(colorArgb(0xFFB388FFu)), (Rgba{0xB3, 0x88, 0xFF, 0xFF}));
  // Alpha is the top byte here: 0x80 becomes alpha 128, then 0x10, 0x20 and 0x30 are red, green
  // and blue.
  EXPECT_EQ(rgba(colorArgb(0x80102030u)), (Rgba{0x10, 0x20, 0x30, 0x80}));
  EXPECT_EQ(rgba(colorArgb(0x00000000u)), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(colorArgb(0xFF123456u), QColor::fromRgb(0x12, 0x34, 0x56));  // plain sRGB, same colour model
}

// Three digits are doubled one by one, so abc gives AA BB CC; six are opaque; eight put alpha
// last, unlike colorArgb. Signed and 0x forms have six characters, so a length check followed by a
// lenient number parser would let them through.
TEST(ColorHex, AcceptedAndRejectedForms) {
  struct Case {
    const char16_t* text;
    std::optional<Rgba> want;  // nullopt: the fallback
  };
  const Case cases[] = {
      {u"#abc", Rgba{0xAA, 0xBB, 0xCC, 255}},
      {u"abc", Rgba{0xAA, 0xBB, 0xCC, 255}},
      {u"ABC", Rgba{0xAA, 0xBB, 0xCC, 255}},
      {u"#3E8EF7", Rgba{0x3E, 0x8E, 0xF7, 255}},
      {u"FF000080", Rgba{255, 0, 0, 128}},  // alpha last
      {u"#00ff0000", Rgba{0, 255, 0, 0}},
      {u"  #abc\t", Rgba{0xAA, 0xBB, 0xCC, 255}},
      {u"\t 123456 ", Rgba{0x12, 0x34, 0x56, 255}},
      {u"", std::nullopt},
      {u"#", std::nullopt},
      {u"12345", std::nullopt},
      {u"1234", std::nullopt},
      {u"##abc", std::nullopt},
      {u"xyz", std::nullopt},
      {u"#abc\n", std::nullopt},  // line breaks are not trimmed
      {u"12345g", std::nullopt},
      {u"+12345", std::nullopt},
      {u"-12345", std::nullopt},
      {u"0x1234", std::nullopt},
      {u"1234567", std::nullopt},
      {u"123456789", std::nullopt},
      {u"١٢٣", std::nullopt},  // Arabic-Indic digits are not hex
      {u"ａｂｃ", std::nullopt},  // fullwidth letters neither
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    const QColor got = colorHex(text, kFallback);
    if (c.want)
      EXPECT_EQ(rgba(got), *c.want) << text.toStdString();
    else
      EXPECT_EQ(got, kFallback) << text.toStdString();
  }
}

TEST(Palette, NamedColoursAndGradients) {
  using namespace core;
  EXPECT_EQ(rgba(P::void_()), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(rgba(P::card()), (Rgba{28, 28, 30, 255}));
  EXPECT_EQ(rgba(P::pill()), (Rgba{44, 44, 46, 184}));
  EXPECT_EQ(rgba(P::bubIn()), (Rgba{44, 40, 64, 255}));
  EXPECT_EQ(rgba(P::warn()), (Rgba{245, 192, 78, 255}));
  EXPECT_NEAR(P::line2().alphaF(), 0.16, 1e-4);  // 16-bit channels
  EXPECT_EQ(P::line2().red(), 255);
  // Equal addresses mean the function returns a reference to one stored colour, not a fresh object
  // per call.
  EXPECT_EQ(&P::card(), &P::card());  // made once

  const Gradient& mine = P::mine();
  ASSERT_EQ(mine.stops.size(), 2);
  EXPECT_EQ(mine.stops[0].second, P::mineA());
  EXPECT_EQ(mine.stops[1].second, P::mineB());
  EXPECT_EQ(mine.start, QPointF(0, 0));
  EXPECT_EQ(mine.end, QPointF(1, 1));

  const Gradient& bg = P::chatBg();
  ASSERT_EQ(bg.stops.size(), 3);
  EXPECT_EQ(rgba(bg.stops[0].second), (Rgba{7, 7, 13, 255}));
  EXPECT_EQ(rgba(bg.stops[1].second), (Rgba{11, 11, 22, 255}));
  EXPECT_EQ(bg.stops[2].second, bg.stops[0].second);
  EXPECT_EQ(bg.start.y(), 0);
  EXPECT_EQ(bg.end.y(), 1);
  EXPECT_EQ(bg.start.x(), bg.end.x());  // straight down
}
