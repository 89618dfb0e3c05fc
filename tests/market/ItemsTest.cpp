// The collectibles as read from the server, their texts and colours, the
// stores' fee rules and document handling, and the small pure helpers of
// the market screens.
#include <QJsonDocument>
#include <algorithm>
#include <gtest/gtest.h>

#include "core/Color.h"
#include "core/Palette.h"
#include "market/Items.h"
#include "market/Market.h"
#include "support/Screen.h"
#include "ui/Harness.h"

namespace {

using namespace market;

// Text that is not a JSON object becomes an empty record without any error, so a typing slip in a
// literal shows up as default values in the test that uses it.
core::Rec rec(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

TEST(MarketItems, ItemsReadLeniently) {
  // The record strays from the expected types on purpose: the sale is a string and is read as 250,
  // active is 1 and counts as true, and the missing tier falls back to "common".
  const AnonItem a = AnonItem::parse(rec(R"({"num":"6661000","fmt":"+666 1000","sale":"250","active":1,
                                            "seller":{"pub":"p1"}})"));
  EXPECT_EQ(a.tier, "common");
  EXPECT_EQ(a.sale, 250);
  EXPECT_TRUE(a.active);
  EXPECT_EQ(a.sellerPub, "p1");
  EXPECT_EQ(a.sellerNick, "");
  // A seller that is null, a plain string or absent gives empty texts, so the screens need no
  // separate case for it.
  for (const char* seller : {R"({"seller":null})", R"({"seller":"x"})", "{}"}) {
    const UnameItem u = UnameItem::parse(rec(seller));
    EXPECT_TRUE(u.sellerPub.isEmpty() && u.sellerNick.isEmpty()) << seller;
  }
  // Of these two strings just "true" counts as true; "yes" does not. An empty tier is treated like
  // a missing one.
  EXPECT_TRUE(UnameItem::parse(rec(R"({"active":"true"})")).active);
  EXPECT_FALSE(UnameItem::parse(rec(R"({"active":"yes"})")).active);
  EXPECT_EQ(UnameItem::parse(rec(R"({"tier":""})")).tier, "common");
}

TEST(MarketItems, PercentTexts) {
  // Values below 1 are rounded to two decimals and larger ones to one, zeros at the end are
  // dropped, and the decimal sign is a comma. So 0.999 becomes 1.00 and then "1%", 0.004 becomes
  // "0%", and 12.34 becomes "12,3%".
  const std::pair<double, const char*> cases[] = {{0.5, "0,5%"}, {0.05, "0,05%"}, {2.5, "2,5%"}, {1, "1%"},
                                                  {0.999, "1%"},  {0.004, "0%"},  {12.34, "12,3%"}, {100, "100%"}};
  for (const auto& [v, want] : cases) EXPECT_EQ(pctText(v), QString::fromUtf8(want)) << v;
}

TEST(MarketItems, TierColoursAndNames) {
  struct Case {
    const char* tier;
    QColor chip;
    QColor text;  // invalid: the gradient
    const char* name;
  };
  // For "common" the chip and the text differ in colour. An empty or unknown tier such as "gold"
  // is muted in both and has no name, so a tier the client does not know yet still draws.
  const Case cases[] = {{"common", core::P::muted(), core::P::text(), "Обычный"},
                        {"rare", core::P::sky(), core::P::sky(), "Редкий"},
                        {"epic", core::colorArgb(0xFFB388FF), core::colorArgb(0xFFB388FF), "Эпический"},
                        {"legend", core::P::warn(), core::P::warn(), "Легендарный"},
                        {"myth", core::colorArgb(0xFFFF6B8B), QColor(), "Мифический"},
                        {"", core::P::muted(), core::P::muted(), ""},
                        {"gold", core::P::muted(), core::P::muted(), ""}};
  for (const Case& c : cases) {
    const QString t = QString::fromLatin1(c.tier);
    EXPECT_EQ(tierColor(t), c.chip) << c.tier;
    EXPECT_EQ(tierName(t), QString::fromUtf8(c.name)) << c.tier;
    const ui::Style s = tierStyle(t);
    if (c.text.isValid()) {
      EXPECT_TRUE(s.isColor()) << c.tier;
      EXPECT_EQ(s.color(), c.text) << c.tier;
    } else {
      EXPECT_FALSE(s.isColor()) << "myth is the gradient";
    }
  }
}

TEST(MarketStores, FeesWithoutAndWithDocument) {
  AnonVm s;
  EXPECT_EQ(s.cur(), "ЦЮ");
  // The fee is 5%, rounded half up and at least 1: 250 gives 12.5 and so 13, 30 gives 1.5 and so
  // 2, 29 gives 1.45 and so 1, and 1 gives 0.05, lifted to 1.
  const std::pair<qint64, qint64> fees[] = {{100, 5}, {250, 13}, {30, 2}, {29, 1}, {1, 1}};
  for (const auto& [price, fee] : fees) EXPECT_EQ(s.marketFee(price), fee) << price;
  AnonItem a;
  // A transfer costs 10% of the item's price, but no less than 25: 100 would give 10 and is lifted
  // to 25, while 255 gives 25.5 and so 26.
  const std::pair<qint64, qint64> xfers[] = {{100, 25}, {1000, 100}, {255, 26}, {0, 25}};
  for (const auto& [price, fee] : xfers) {
    a.price = price;
    EXPECT_EQ(s.xferFee(a), fee) << price;
  }
  // The document's own fee replaces the built-in one, with the same rounding and minimum: at 0.1 a
  // price of 14 costs 1 and 15 costs 2. An empty cur is treated as missing and keeps "ЦЮ".
  ASSERT_TRUE(s.apply(rec(R"({"items":[],"balance":0,"fee":0.1,"cur":""})")));
  EXPECT_EQ(s.cur(), "ЦЮ");
  EXPECT_EQ(s.marketFee(100), 10);
  EXPECT_EQ(s.marketFee(5), 1);
  EXPECT_EQ(s.marketFee(14), 1);
  EXPECT_EQ(s.marketFee(15), 2);
  ASSERT_TRUE(s.apply(rec(R"({"items":[],"balance":0,"fee":0.025})")));
  EXPECT_EQ(s.marketFee(100), 3);
  // A document that lacks the rules keeps the client's: never a fee of 0.
  ASSERT_TRUE(s.apply(rec(R"({"items":[],"balance":0})")));
  // Back to 5%, not the 0.025 of the document before: the rules are taken from the latest document
  // alone, and what it lacks comes from the defaults.
  EXPECT_EQ(s.marketFee(100), 5);
  a.price = 1000;
  EXPECT_EQ(s.xferFee(a), 100);
  EXPECT_EQ(s.intOr(u"price", defaults::kPrice), 250);
}

TEST(MarketStores, DocumentsAndLookups) {
  AnonVm s;
  EXPECT_FALSE(s.active());
  EXPECT_TRUE(s.odds().isEmpty());
  ASSERT_TRUE(s.apply(rec(R"({"balance":"700","items":[{"num":"6661"},{"num":"6662","active":true},3],
      "odds":[{"pct":5,"name":"a"},{"pct":0.1,"name":"b"},{"pct":20},{"pct":0.1,"name":"c"},{"name":"none"},7]})")));
  EXPECT_EQ(s.balance(), 700);
  // The bare 3 among the items is skipped, because an entry has to be an object. Lookup needs the
  // whole number, so "666" does not find "6661".
  ASSERT_EQ(s.items().size(), 2);
  EXPECT_EQ(s.active()->num, "6662");
  EXPECT_TRUE(s.item("6661"));
  EXPECT_FALSE(s.item("666"));
  QStringList order;
  for (const auto& o : s.odds()) order << o.str(u"name");
  // The odds are sorted from rarest to most common. An entry without pct counts as the lowest, b
  // and c share 0.1 and keep their order, the entry without a name comes last with 20, and the
  // bare 7 is dropped.
  EXPECT_EQ(order, (QStringList{"none", "b", "c", "a", ""}));
  // An answer that is not a store document leaves the store as it was.
  EXPECT_FALSE(s.apply(rec(R"({"ok":true})")));
  EXPECT_FALSE(s.apply(rec(R"({"items":"x"})")));
  EXPECT_EQ(s.items().size(), 2);
  EXPECT_EQ(s.balance(), 700);

  UnameVm u;
  ASSERT_TRUE(u.apply(rec(R"({"items":[{"name":"Volkov"}],"balance":0})")));
  // Usernames are looked up without regard to case, whichever side has the capitals.
  EXPECT_TRUE(u.item("vOLKOV"));
}

TEST(MarketSell, PriceInputSweep) {
  const std::pair<const char*, qint64> cases[] = {
      {"", 0},          {"1 500", 1500},       {"1.500", 1500},  {"12,5", 125},           {"abc", 0},
      {"1a2b3", 123},   {"٣", 0},              {"½", 0},         {"²", 0},                {"  42 ", 42},
      {"-5", 5},        {"99999999999999999999", 0}, {"9223372036854775807", 9223372036854775807LL},
      {"9223372036854775808", 0}, {"1e5", 15}, {"０", 0}};
  // The ASCII digits are kept and joined, and the rest is dropped: "12,5" becomes 125, "1e5"
  // becomes 15 and "-5" becomes 5. Digits of other scripts, fractions and superscripts do not
  // count. 9223372036854775807 is the largest qint64, and one more gives 0, the same as no price
  // at all, instead of wrapping round.
  for (const auto& [text, want] : cases) EXPECT_EQ(priceValue(QString::fromUtf8(text)), want) << text;

  AnonVm s;
  // A price of 0 means nothing entered yet and brings the invitation, not the range text. At the
  // lowest price, 5, the fee of 0.25 is lifted to 1, so the seller gets 4.
  EXPECT_EQ(SellSheet::hintText(s, 0), "Укажи цену. Комиссия маркета 5% берётся с продавца.");
  EXPECT_EQ(SellSheet::hintText(s, 1000), "Ты получишь 950 ЦЮ, комиссия 5% (50)");
  EXPECT_EQ(SellSheet::hintText(s, 4), "Цена от 5 до 1 000 000 ЦЮ");
  EXPECT_EQ(SellSheet::hintText(s, 1000001), "Цена от 5 до 1 000 000 ЦЮ");
  EXPECT_EQ(SellSheet::hintText(s, 5), "Ты получишь 4 ЦЮ, комиссия 5% (1)");
}

TEST(MarketHelpers, PathsIdsAndCounts) {
  EXPECT_EQ(mixPath("all", "new", false, ""), "/api/mod/market?type=all&sort=new");
  EXPECT_EQ(mixPath("num", "dear", true, "ab c"), "/api/mod/market?type=num&sort=dear&mine=1&q=ab%20c");
  // The characters &, =, + and # have a meaning in a URL and must be escaped, or the search text
  // would break up into other parameters. Letters such as Ё stay as they are. In the next case a
  // text of spaces is sent as given, since just an empty one leaves q out.
  EXPECT_EQ(mixPath("all", "new", false, "Ёж-7._~&=+#"), "/api/mod/market?type=all&sort=new&q=Ёж-7._~%26%3D%2B%23");
  EXPECT_EQ(mixPath("all", "new", false, "   "), "/api/mod/market?type=all&sort=new&q=%20%20%20");
  EXPECT_EQ(gmarketPath("new", "", false), "/api/mod/gmarket?sort=new");
  EXPECT_EQ(gmarketPath("dear", "роза 1", true), "/api/mod/gmarket?sort=dear&gid=роза%201&mine=1");
  EXPECT_EQ(anmarketPath("epic", "cheap", true), "/api/mod/anmarket?sort=cheap&tier=epic&mine=1");
  EXPECT_EQ(anmarketPath("", "new", false), "/api/mod/anmarket?sort=new");

  // The same text as a number and as a username are two lots.
  EXPECT_NE(mixId(rec(R"({"type":"num","key":"777"})")), mixId(rec(R"({"type":"uname","key":"777"})")));
  EXPECT_EQ(mixId(rec(R"({"type":"gift","key":12})")), "gift:12");
  // The key as the service sends it; anything else is no key, and the lot is
  // told apart by what it holds.
  const std::pair<const char*, const char*> ids[] = {
      {R"({"type":"uname","key":"имя_7"})", "uname:имя_7"},
      {R"({"type":"gift","key":2.5})", "gift:2.5"},
      {R"({"key":"x"})", ":x"},
      {R"({"type":7,"key":"x"})", ":x"},
      {R"({"type":"num","key":"","d":{"num":"666","id":4}})", "num:666||4"},
      {R"({"type":"num","key":true,"d":{"name":"n"}})", "num:|n|"},
      {R"({"type":"gift","key":{"a":1}})", "gift:||"},
      {R"({"type":"gift"})", "gift:||"},
  };
  // Without a usable key, meaning a string that is not empty or a number, the id is made of num,
  // name and id from d, joined by bars: "num:666||4" has no name in the middle. Lots with neither
  // key nor contents share one id, as "gift:||" shows twice.
  for (const auto& [lot, id] : ids) EXPECT_EQ(mixId(rec(lot)), QString::fromUtf8(id)) << lot;

  const auto counts = countsOf(rec(R"({"counts":{"gift":3,"num":2.7,"uname":"4","x":1}})"));
  // 2.7 is cut to 2 and the string "4" counts as 0. The total on "Все" adds up all entries, the
  // unfamiliar x included: 3 + 2 + 0 + 1 = 6. With no counts at all the chip shows its name alone.
  EXPECT_EQ(counts.value("num"), 2);
  EXPECT_EQ(counts.value("uname"), 0);
  EXPECT_EQ(MarketScreen::chipText("all", "Все", counts), "Все · 6");
  EXPECT_EQ(MarketScreen::chipText("gift", "Подарки", counts), "Подарки · 3");
  EXPECT_EQ(MarketScreen::chipText("gift", "Подарки", {}), "Подарки");

  EXPECT_EQ(cleanName("  @@vasya_77 \t"), "vasya_77");
  // An @ is removed wherever it stands, not just at the beginning.
  EXPECT_EQ(cleanName("Va@sya"), "Vasya");
  EXPECT_EQ(cleanName(" @ "), "");

  // The lot sheet gets the price and tier of the row, not of its record.
  const AnonItem a = anonOfLot(rec(R"({"type":"num","price":900,"tier":"epic","mine":true,
                                      "d":{"num":"6661","sale":5,"price":250}})"));
  // The row's price of 900 becomes the sale and wins over the 5 in d. The price of 250 in d is a
  // separate field and stays as it is, so the two must not be mixed up.
  EXPECT_EQ(a.sale, 900);
  EXPECT_EQ(a.tier, "epic");
  EXPECT_TRUE(a.mine);
  EXPECT_EQ(a.price, 250);
}

TEST(MarketHelpers, PurchaseLine) {
  NftSel s{"uname", "kot", "@kot", "myth", 0, 1200, 0};
  // Just the two ends of the line are checked, leaving what stands between them open. The kind
  // picks the first word, "Имя" or "Номер", and the title follows as given.
  const QString line = NftModal::purchaseLine(s);
  EXPECT_TRUE(line.startsWith("Имя @kot приобретено на PELKO ")) << line.toStdString();
  EXPECT_TRUE(line.endsWith(" за 1 200 ЦЮ.")) << line.toStdString();
  s.kind = "num";
  s.title = "+666 1000";
  EXPECT_TRUE(NftModal::purchaseLine(s).startsWith("Номер +666 1000 приобретено"));
}

}  // namespace

namespace {

// The ring of the control the keyboard is on shows on every chip of a row,
// the selected one (filled with the tint) among them: Shift+Tab onto "Все"
// left it without one.
TEST(MarketChips, TheRingShowsOnEveryChip) {
  std::vector<ui::View> chips;
  for (const char* t : {"Все", "Подарки", "Номера"})
    chips.push_back(MChip{QString::fromUtf8(t), QString::fromUtf8(t) == QStringLiteral("Все"), false, [] {}});
  // The picture is drawn at a scale of 2, which is why frame coordinates are doubled further down
  // before pixels are read.
  auto h = testsupport::harnessIn(ui::VStack({chipRow(std::move(chips)), ui::Spacer()}), {{390, 120}, 2});
  h->settle();
  // Pixels of a chip that the ring changes plainly.
  auto marked = [&](const QString& chip) {
    QRectF f = h->find(chip).frame;
    // The focus is taken away first so that the plain picture has no ring. copy() gives it pixels
    // of its own, which later drawing cannot change.
    h->tree().setControlFocus(nullptr);
    const QImage plain = h->image().copy();
    // Three chips need at most three steps back. The focus is recognised by its rectangle holding
    // the chip's centre, and the check after the loop catches the case where no step reached it.
    for (int i = 0; i < 3 && !h->find(chip).frame.isNull(); ++i) {
      h->key(Qt::Key_Backtab);
      if (h->tree().controlFocus() && h->tree().controlFocus()->globalRect().contains(f.center())) break;
    }
    EXPECT_TRUE(h->tree().controlFocus() && h->tree().controlFocus()->globalRect().contains(f.center())) << qPrintable(chip);
    const QImage ring = h->image();
    // The area is widened by 3 on each side to take in a ring drawn outside the chip's edge.
    if (h->tree().controlFocus()) f = h->tree().controlFocus()->globalRect().adjusted(-3, -3, 3, 3);
    int n = 0;
    // Clipped to the picture, since the widened area may reach past its edge and pixel() needs
    // valid coordinates. bottom() and right() of a QRect are the last pixels inside, hence the <=
    // in the loops.
    const QRect px = QRect(int(f.left() * 2), int(f.top() * 2), int(f.width() * 2), int(f.height() * 2)).intersected(ring.rect());
    for (int y = px.top(); y <= px.bottom(); ++y)
      for (int x = px.left(); x <= px.right(); ++x) {
        const QRgb a = plain.pixel(x, y), b = ring.pixel(x, y);
        // A pixel counts when its most changed colour channel differs by more than 60, so faint
        // differences in shading are ignored.
        if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 60) ++n;
      }
    return n;
  };
  EXPECT_GT(marked("Подарки"), 300);
  EXPECT_GT(marked("Все"), 300) << "the selected chip, filled with the ring's colour";
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/market-chip-ring-all.png");
}

}  // namespace
