// The controls the gift, market, bot and profile screens share, drawn by
// the one definition each: the full-width button of every kind, the tier
// chip and the key/value line.
#include <QImage>

#include "core/Color.h"
#include "core/Palette.h"
#include "core/Tiers.h"
#include "shell/Kit.h"
#include "ui/Fixture.h"

using namespace uitest;
using Kit = uitest::Fixture;
namespace P = core::P;

namespace {

QRgb at(QImage& img, QPointF p) { return img.pixel(int(p.x()), int(p.y())); }

TEST_F(Kit, FullWidthButtonOfEveryKind) {
  struct Case {
    int kind;
    bool enabled;
    QColor fill, ink;
  };
  const Case cases[] = {
      {0, true, P::blue(), Qt::white},
      {0, false, P::card2(), P::muted()},
      {5, true, P::blue(), Qt::white},  // any other kind is the main one
      {1, true, P::card2(), P::text()},
      {1, false, P::card2(), P::text()},
      {2, true, core::colorArgb(0x33FF453A), P::red()},
      {2, false, core::colorArgb(0x33FF453A), P::red()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.enabled ? " enabled" : " disabled"));
    int taps = 0;
    mount(VStack({View(shell::GBtn{"Подарить подарок", c.kind, c.enabled, [&] { ++taps; }}).id("b"), Spacer()})
              .padding(16),
          {390, 120});
    const QRectF f = frameOf(*h, "b");
    const auto label = h->find("Подарить подарок");
    EXPECT_EQ(f.width(), 390 - 32);
    EXPECT_DOUBLE_EQ(f.height(), label.frame.height() + 28);
    EXPECT_NEAR(label.frame.center().x(), f.center().x(), 0.01);
    const QString dump = h->dumpTree();
    EXPECT_TRUE(dump.contains("RoundedRectangle(14) fill " + colorName(c.fill))) << qPrintable(dump);
    EXPECT_TRUE(dump.contains("\"Подарить подарок\" 16 bold lines<=1 " + colorName(c.ink))) << qPrintable(dump);
    // The painted fill beside the caption (opaque kinds: exactly the colour).
    if (c.fill.alpha() == 255) {
      QImage img = h->image();
      EXPECT_EQ(QColor::fromRgba(at(img, {f.left() + 6, f.center().y()})).rgb(), c.fill.rgb());
    }
    h->tap(label);
    EXPECT_EQ(taps, c.enabled ? 1 : 0) << "a disabled button never reacts";
  }
}

// A caption longer than the button shrinks a little and stays on one line.
TEST_F(Kit, ALongButtonCaptionKeepsToOneLine) {
  mount(View(shell::GBtn{"Сразу оплатить улучшение подарка · +150 ЦЮ", 0, true, [] {}}).id("b"), {240, 120});
  const QRectF f = frameOf(*h, "b");
  const auto label = h->find("Сразу оплатить улучшение подарка · +150 ЦЮ");
  ASSERT_TRUE(label);
  EXPECT_LT(label.frame.height(), 24);
  EXPECT_DOUBLE_EQ(f.height(), label.frame.height() + 28);
  EXPECT_LE(label.frame.right(), f.right() - 12 + 0.01);
}

// The chip is as wide as its text and 14 points, on a capsule of its
// colour at 16 %; the same for every tier, gifts and markets alike.
TEST_F(Kit, TierChipHugsItsText) {
  for (const QString tier : {"common", "rare", "epic", "legend", "myth"}) {
    SCOPED_TRACE(tier.toStdString());
    mount(VStack({HStack({View(shell::GiftChip{core::tierName(tier), core::tierColor(tier)}).id("c"), Spacer()}), Spacer()}),
          {390, 60});
    const QRectF f = frameOf(*h, "c");
    const auto text = h->find(core::tierName(tier));
    EXPECT_DOUBLE_EQ(f.width(), text.frame.width() + 14);
    EXPECT_DOUBLE_EQ(f.height(), text.frame.height() + 4);
    EXPECT_TRUE(h->dumpTree().contains("Capsule fill " + colorName(withAlpha(core::tierColor(tier), 0.16))))
        << qPrintable(h->dumpTree());
  }
}

TEST_F(Kit, KeyAndValueOnOneLine) {
  mount(VStack({View(shell::KV{"Город", QString(400, u'ж')}).id("kv"), Spacer()}), {390, 100});
  const QRectF f = frameOf(*h, "kv");
  const auto key = h->find("Город");
  EXPECT_EQ(f.width(), 390);
  EXPECT_DOUBLE_EQ(key.frame.left(), 14);
  EXPECT_DOUBLE_EQ(f.height(), key.frame.height() + 24) << "a long value stays on one line";
}

// All three drawn together, for people to look at.
TEST_F(Kit, Picture) {
  Harness h(VStack({.spacing = 10},
                   {
                       shell::GBtn{"Подарить подарок", 0, true, [] {}},
                       shell::GBtn{"Подарить подарок", 0, false, [] {}},
                       shell::GBtn{"Чат с @BotFather", 1, true, [] {}},
                       shell::GBtn{"Удалить бота", 2, true, [] {}},
                       HStack({.spacing = 8},
                              {shell::GiftChip{core::tierName("rare"), core::tierColor("rare")},
                               shell::GiftChip{core::tierName("epic"), core::tierColor("epic")},
                               shell::GiftChip{core::tierName("legend"), core::tierColor("legend")},
                               shell::GiftChip{core::tierName("myth"), core::tierColor("myth")}, Spacer()}),
                       VStack({.spacing = 0}, {shell::KV{"Номер", "+888 0123 4567"}, shell::KV{"Создан", "01.02.2025"}})
                           .cardBG(16),
                   })
                .padding(16)
                .background(Rectangle().fill(P::void_())),
            testsupport::window({{390, 420}, 2}));
  EXPECT_TRUE(h.png(QStringLiteral(KELVO_TEST_OUT) + "/shell-kit.png"));
}

}  // namespace
