// Colour emoji drawn from kept pictures must look exactly as Qt draws them.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "ui/EmojiGlyphs.h"

namespace {

using namespace uitest;

// One text to draw; name goes only into the failure trace, and size is the system font's size
// before scaling.
struct Case {
  const char* name;
  QString text;
  double size;
};

// The padding moves the text's origin to (dx, dy), so glyphs can land between device pixels: dx
// 0.3 at scale 1.5 is 0.45 of a pixel.
View sample(const Case& c, double dx, double dy) {
  return Text(c.text)
      .font(Font::system(c.size))
      .foreground(QColor(20, 30, 40))
      .padding(Insets{dy, dx, 0, 0})
      .background(QColor(250, 240, 200));
}

// Each call mounts a new harness, so only the process-wide emoji pictures carry over from one call
// to the next.
QImage paint(const Case& c, double scale, double dx, double dy) {
  Harness::Options o;
  o.size = {260, 70};
  o.scale = scale;
  Harness h(sample(c, dx, dy).frame({.width = 260, .height = 70, .alignment = align::topLeading}), o);
  return h.image();
}

// Turns kept pictures off for a scope. The destructor switches them on whatever the state was
// before, so nested scopes would end the off state early.
struct EmojiOff {
  EmojiOff() { ui::emoji::setEnabled(false); }
  ~EmojiOff() { ui::emoji::setEnabled(true); }
};

// Several of these emoji span multiple code points: the flag is two regional indicators, the
// keycap starts with an ordinary digit or #.
const Case kCases[] = {
    {"single", QString::fromUtf8("🙂"), 17},
    {"zwj", QString::fromUtf8("👩‍👩‍👧‍👦"), 17},
    {"flag", QString::fromUtf8("🇷🇺"), 15},
    {"skinTone", QString::fromUtf8("👍🏽"), 17},
    {"amidText", QString::fromUtf8("Привет 🙂 как дела ❤️ ok 👍🏽!"), 15},
    {"small", QString::fromUtf8("а🙂б🎉"), 11},
    {"large", QString::fromUtf8("🎉🙂"), 40},
    {"heartSelector", QString::fromUtf8("❤️"), 22},
    {"row", QString::fromUtf8("🙂🙂🎉👍🏽🇷🇺"), 13},
    {"keycap", QString::fromUtf8("1️⃣ и #️⃣"), 17},
};

TEST(EmojiGlyphs, PicturesEqualAFreshDrawingPixelForPixel) {
  for (const Case& c : kCases)
    for (double scale : {1.0, 1.5, 2.0})
      for (auto [dx, dy] : {std::pair{0.0, 0.0}, {0.3, 0.7}, {0.5, 0.25}, {1.77, 0.4}, {0.1, 0.9}, {2.33, 1.66}}) {
        SCOPED_TRACE(QString("%1 scale %2 at %3,%4").arg(c.name).arg(scale).arg(dx).arg(dy).toStdString());
        QImage want;
        {
          // Must go out of scope before the next paint, or that one would bypass the pictures too.
          EmojiOff off;
          want = paint(c, scale, dx, dy);
        }
        // Empties the store, so the next paint has to make its pictures and the one after can copy
        // them.
        ui::emoji::clear();
        const QImage made = paint(c, scale, dx, dy);
        EXPECT_GT(ui::emoji::stats().made, 0);
        const QImage copied = paint(c, scale, dx, dy);
        EXPECT_GT(ui::emoji::stats().copied, 0);
        EXPECT_EQ(differingPixels(want, made), 0);
        EXPECT_EQ(differingPixels(want, copied), 0);
      }
}

TEST(EmojiGlyphs, TextWithoutEmojiIsLeftToQt) {
  ui::emoji::clear();
  paint({"plain", "Привет, как дела?", 17}, 2, 0, 0);
  EXPECT_EQ(ui::emoji::stats().made, 0);
  EXPECT_EQ(ui::emoji::stats().pictures, 0);
}

TEST(EmojiGlyphs, KeepsWithinTheBudget) {
  ui::emoji::clear();
  // 49152 bytes, room for three 64 by 64 pictures at 4 bytes a pixel, against 16 different emoji.
  ui::emoji::setBudget(64 * 64 * 4 * 3);
  const QString many = QString::fromUtf8("🙂😀😁😂🤣😃😄😅😆😉😊😋😎😍😘🥰");
  const Case c{"many", many, 22};
  const QImage want = [&] {
    EmojiOff off;
    return paint(c, 2, 0, 0);
  }();
  const QImage got = paint(c, 2, 0, 0);
  EXPECT_EQ(differingPixels(want, got), 0);
  EXPECT_LE(ui::emoji::stats().bytes, 64 * 64 * 4 * 3);
  EXPECT_GT(ui::emoji::stats().pictures, 0);
  EXPECT_LT(ui::emoji::stats().pictures, 16);
  // The budget outlives the test; left small, it would bind whatever runs later in this process.
  ui::emoji::setBudget(16 << 20);
}

TEST(EmojiGlyphs, AScaleChangeDropsThePictures) {
  ui::emoji::clear();
  const Case c{"one", QString::fromUtf8("🙂"), 17};
  paint(c, 2, 0, 0);
  const auto at2 = ui::emoji::stats();
  ASSERT_EQ(at2.pictures, 1);
  paint(c, 1.5, 0, 0);
  EXPECT_EQ(ui::emoji::stats().pictures, 1);  // only the one at 1.5
  // made keeps counting across the drop, while pictures counts only what is held now.
  EXPECT_EQ(ui::emoji::stats().made, 2);
  paint(c, 2, 0, 0);
  EXPECT_EQ(ui::emoji::stats().made, 3);  // made again: the one at 2 was dropped
}

}  // namespace
