// The wallet's rules apart from drawing: dates, card numbers, names in the
// history, how each kind of entry reads, the reward text, the transfer
// dialog's checks and suggestions, and the level colours.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include "core/Color.h"
#include "core/Palette.h"
#include "economy/Levels.h"
#include "economy/Velto.h"
#include "economy/Wallet.h"

using namespace economy;
using core::Rec;

namespace {

// A literal that doesn't parse, or isn't a JSON object, becomes an empty record without an error.
// A typo in a case therefore makes it behave like {}, so check the JSON first when a case fails
// unexpectedly.
Rec rec(const char* json) { return Rec(QJsonDocument::fromJson(QByteArray(json)).object()); }
// Builds the moment in the machine's own time zone, so the expected texts hold wherever the tests
// run, as long as eDate also formats in local time.
qint64 local(int y, int mo, int d, int h, int mi) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime).toSecsSinceEpoch();
}

TEST(WalletHelpers, DatesAndCardNumbers) {
  EXPECT_EQ(eDate(local(2026, 3, 7, 9, 15)), "мар 07 в 09:15");
  EXPECT_EQ(eDate(local(2026, 1, 5, 0, 0)), "янв 05 в 00:00");
  EXPECT_EQ(eDate(local(2025, 12, 31, 23, 59)), "дек 31 в 23:59");
  // May is written in full as "мая", and the day keeps its leading zero.
  EXPECT_EQ(eDate(local(2026, 5, 1, 12, 0)), "мая 01 в 12:00");

  EXPECT_EQ(cardNo(""), "");
  // Groups of four are separated by a space only when more characters follow: four characters get
  // no trailing space, and five become "1234 5".
  EXPECT_EQ(cardNo("1234"), "1234");
  EXPECT_EQ(cardNo("12345"), "1234 5");
  EXPECT_EQ(cardNo("1234567890123456"), "1234 5678 9012 3456");
  // A flag is one character: it is never split from its other half.
  EXPECT_EQ(cardNo("ab🇷🇺cd"), "ab🇷🇺c d");
  EXPECT_EQ(ecoBlue(), QColor(0x3A, 0x7C, 0xF0));
}

// Names are taken in the order nick, username, key. The recipients list is applied after people
// and replaces whole entries, so p3 gains a name there.
TEST(WalletHelpers, NameMapPrefersRecipientsNick) {
  const Rec d = rec(R"({"people":[{"pub":"p1","nick":"Аня"},{"pub":"p2","username":"misha"},{"pub":"p3"},
                                   {"pub":"p4","nick":"Старый"}],
                        "recipients":[{"pub":"p3","nick":"Третий"},{"pub":"p4"}]})");
  const auto m = MoneyScreen::nameMap(d);
  EXPECT_EQ(m.value("p1"), "Аня");
  EXPECT_EQ(m.value("p2"), "misha");
  EXPECT_EQ(m.value("p3"), "Третий");
  EXPECT_EQ(m.value("p4"), "p4") << "a recipient without a nick is named by its key, replacing the people entry";
}

TEST(WalletHelpers, EarnText) {
  EXPECT_EQ((EarnCard{EarnTerms::parse(rec(R"({"on":false})")), "ЦЮ"}.txt()), "Награда за метки сейчас выключена.");
  // With "next" at 0 the text stops after the daily count. The case below, with 8, adds the clause
  // about the next reward.
  EXPECT_EQ((EarnCard{EarnTerms::parse(rec(R"({"on":true,"wait":10,"base":5,"n":3,"max":10,"next":0})")), "ЦЮ"}.txt()),
            "Ставь метки на карте. За каждую, которая осталась на карте через 10 мин после постановки, — 5 ЦЮ, "
            "а за каждую следующую за день чуть больше. Сегодня засчитано 3 из 10.");
  // "on" is given as 1 here and counts as switched on. The daily limit is printed without digit
  // grouping, unlike the amounts in the history.
  EXPECT_TRUE((EarnCard{EarnTerms::parse(rec(R"({"on":1,"wait":10,"base":5,"n":3,"max":1000,"next":8})")), "ЗВ"}.txt())
                  .endsWith("Сегодня засчитано 3 из 1000, следующая принесёт 8."));
}

// The direction comes from comparing both sides with the own key "me": a match on the recipient is
// incoming, on the sender outgoing, and on neither a movement between others. It also sets the
// icon and the sign, where outgoing uses the typographic minus, not a hyphen, and a movement
// between others has no sign.
TEST(WalletHistory, EveryKindOfEntry) {
  struct Case {
    const char* entry;
    const char* title;
    const char* subtitle;
    const char* icon;
    const char* amount;
    LogRow::Dir dir;
  };
  using D = LogRow::Dir;
  // The stock note "перевод" is dropped from transfers between people but kept for entries of the
  // treasury or of gifts, as in "Списание · перевод". A note of blanks counts as none, and other
  // notes are trimmed. An empty sender reads like "casna".
  const Case cases[] = {
      {R"({"frm":"casna","to":"me","note":"перевод","amt":5})", "Начисление", "перевод", "arrdn", "+5", D::In},
      {R"({"frm":"","to":"me","note":"  ","amt":5})", "Начисление", "Начисление от команды", "arrdn", "+5", D::In},
      {R"({"frm":"p1","to":"me","note":"перевод","amt":1500})", "Аня", "Входящий перевод", "arrdn", "+1 500", D::In},
      {R"({"frm":"gift","to":"me","amt":400})", "Подарки", "Входящий перевод", "arrdn", "+400", D::In},
      {R"({"frm":"me","to":"p1","note":"перевод","amt":7})", "Аня", "Исходящий перевод", "arrup", "−7", D::Out},
      {R"({"frm":"me","to":"p1","note":" за обед ","amt":7})", "Аня", "Исходящий перевод · за обед", "arrup", "−7", D::Out},
      {R"({"frm":"me","to":"zz9","amt":7})", "zz9", "Исходящий перевод", "arrup", "−7", D::Out},
      {R"({"frm":"me","to":"deval","amt":7})", "Девальвация", "Пересчёт балансов", "arrup", "−7", D::Out},
      {R"({"frm":"me","to":"gift","amt":7})", "Подарок", "Покупка подарка", "arrup", "−7", D::Out},
      {R"({"frm":"me","to":"gift","note":"Роза","amt":7})", "Подарок", "Роза", "arrup", "−7", D::Out},
      {R"({"frm":"me","to":"casna","note":"перевод","amt":7})", "Казна", "Списание · перевод", "arrup", "−7", D::Out},
      {R"({"frm":"me","to":"casna","amt":7})", "Казна", "Списание", "arrup", "−7", D::Out},
      {R"({"frm":"","to":"casna","by":"","amt":9})", "Пополнение бюджета", "Казна", "swap", "9", D::Between},
      {R"({"frm":"","to":"casna","by":"p1","note":"к празднику","amt":9})", "Пополнение бюджета", "Аня · к празднику",
       "swap", "9", D::Between},
      {R"({"frm":"p1","to":"p2","by":"p3","amt":9})", "Аня → p2", "Перевод", "swap", "9", D::Between},
      {R"({"frm":"gift","to":"p1","note":"перевод","amt":9})", "Подарки → Аня", "перевод", "swap", "9", D::Between},
      {R"({"frm":"me","to":"me","amt":3})", "Начисление", "Начисление от команды", "arrdn", "+3", D::In},
  };
  // Only p1 has a name, so p2 and zz9 must appear as their bare keys.
  QHash<QString, QString> names{{"p1", "Аня"}};
  for (const auto& c : cases) {
    // "me" both as the own key and (in the last case) on both sides.
    Rec x = rec(c.entry);
    // An entry from and to oneself matches both sides. The recipient is decisive, so it reads as
    // incoming; only the direction is compared for it.
    if (x.str(u"frm") == u"me" && x.str(u"to") == u"me") {
      LogRow row{WalletEntry::parse(x), "me", names, false};
      EXPECT_EQ(row.look().dir, D::In) << c.entry;
      continue;
    }
    const auto l = LogRow{WalletEntry::parse(x), "me", names, false}.look();
    EXPECT_EQ(l.title, QString::fromUtf8(c.title)) << c.entry;
    EXPECT_EQ(l.subtitle, QString::fromUtf8(c.subtitle)) << c.entry;
    EXPECT_EQ(l.icon, QString::fromUtf8(c.icon)) << c.entry;
    EXPECT_EQ(l.amount, QString::fromUtf8(c.amount)) << c.entry;
    EXPECT_EQ(l.dir, c.dir) << c.entry;
    const QColor disc = c.dir == D::In    ? core::colorArgb(0xFF34C759)
                        : c.dir == D::Out ? core::colorArgb(0xFF3AA0F0)
                                          : core::P::card2();
    EXPECT_EQ(l.disc, disc) << c.entry;
  }
  // The own key gives "Ты" although the names map has no entry for it. The entry can be left empty
  // because nm is handed the key directly.
  EXPECT_EQ((LogRow{{}, "me", names, false}.nm("me")), "Ты");
}

// Makes the given number of numbered people plus Anna, so the list holds people + 1. The balance
// of 15000, fee of 2 and minimum of 1 are what the check and balance line tests below expect;
// change them together.
Rec walletDoc(int people) {
  QJsonArray list;
  for (int i = 0; i < people; ++i)
    list.append(QJsonObject{{"pub", QString("pub%1").arg(i)}, {"nick", QString("Ник%1").arg(i)}});
  // Anna comes last on purpose. With 44 others she is 45th, beyond the 30 suggestions shown, so
  // finding her proves that a query searches the whole list and not just its visible start.
  list.append(QJsonObject{{"pub", "KeyAnna"}, {"nick", "Анна"}, {"username", "anya_kuz"}, {"city", "Питер"}});
  return Rec(QJsonObject{{"people", list}, {"balance", 15000}, {"fee", 2}, {"min", 1}});
}

TEST(SendDialogRules, Suggestions) {
  const SendTerms d = SendTerms::parse(walletDoc(44));
  auto keys = [](const QList<Payee>& l) {
    QStringList out;
    for (const auto& r : l) out << r.pub;
    return out;
  };
  // An empty query keeps the document's order and stops at 30, hence pub0 to pub29.
  const auto all = d.suggestions("");
  ASSERT_EQ(all.size(), 30);
  EXPECT_EQ(all.first().pub, "pub0");
  EXPECT_EQ(all.last().pub, "pub29");
  EXPECT_EQ(d.suggestions("@").size(), 30) << "an at sign alone lists everyone";
  EXPECT_EQ(keys(d.suggestions("@ANYA")), QStringList{"KeyAnna"}) << "username, lower case, at sign dropped";
  // The query is trimmed and compared without regard to case, so "анн" finds the nick "Анна".
  EXPECT_EQ(keys(d.suggestions("  анн ")), QStringList{"KeyAnna"});
  EXPECT_EQ(keys(d.suggestions("keyan")), QStringList{"KeyAnna"}) << "the key matches too";
  EXPECT_TRUE(d.suggestions("KeyAnna").isEmpty()) << "a picked person hides the list";
  // The whole-key match that hides the list ignores case and outer blanks too.
  EXPECT_TRUE(d.suggestions(" keyanna ").isEmpty());
  EXPECT_EQ(keys(d.suggestions("KeyAnn")), QStringList{"KeyAnna"}) << "one character less brings it back";
  EXPECT_TRUE(d.suggestions("никого").isEmpty());
}

// The first failing check decides the message: recipient, then an amount above zero, then the
// balance. An empty text means the transfer may go on.
TEST(SendDialogRules, ChecksInOrder) {
  const SendTerms d = SendTerms::parse(walletDoc(1));
  struct Case {
    const char* to;
    const char* amt;
    const char* err;
  };
  // The recipient only has to be non-blank: "@anya" passes although no person in the list has
  // exactly that username. The whole balance of 15000 may be sent, as the fee takes no part in
  // this check, and "000001" reads as 1.
  const Case cases[] = {
      {"   ", "", "Укажи, кому отправить"},
      {"", "100", "Укажи, кому отправить"},
      {"@anya", "", "Сумма больше нуля"},
      {"@anya", "0", "Сумма больше нуля"},
      {"@anya", "٣", "Сумма больше нуля"},  // other scripts' numerals are kept but do not read
      {"@anya", "15001", "Не хватает: на счёте 15 000 ЦЮ"},
      {"@anya", "15000", ""},
      {"@anya", "000001", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(d.check(c.to, c.amt, "ЦЮ"), QString::fromUtf8(c.err)) << c.to << " / " << c.amt;
}

TEST(SendDialogRules, FiltersAndBalanceLine) {
  EXPECT_EQ(SendDialog::amountFilter("1 2a3-4"), "1234");
  // The first twelve digits stay, and an amount of that length fits easily into 64 bits.
  EXPECT_EQ(SendDialog::amountFilter("123456789012345"), "123456789012");
  // The filter is wider than the check: such numerals can be typed, but SendTerms::check then
  // answers that the amount must be above zero.
  EXPECT_EQ(SendDialog::amountFilter("١٢x3"), "١٢3") << "numerals of any script are kept";
  EXPECT_EQ(SendDialog::amountFilter("abc"), "");
  const QString long200 = QString(200, u'ж');
  EXPECT_EQ(SendDialog::noteFilter(long200).size(), 120);
  QString emoji;
  for (int i = 0; i < 130; ++i) emoji += "👍🏽";
  // The limit of 120 counts visible characters, not UTF-16 units. This thumb with its skin tone is
  // two surrogate pairs, 4 units, so 120 of them take 480 units.
  EXPECT_EQ(SendDialog::noteFilter(emoji), emoji.left(120 * 4)) << "an emoji is never cut in half";

  EXPECT_EQ(SendTerms::parse(walletDoc(0)).balanceLine("ЦЮ"), "На счёте: 15 000 ЦЮ · комиссия 2%, минимум 1 ЦЮ");
  // Without a fee above zero the whole tail goes, including the minimum: the 3 given here isn't
  // shown.
  EXPECT_EQ(SendTerms::parse(Rec(QJsonObject{{"balance", 7}, {"fee", 0}, {"min", 3}})).balanceLine("ЗВ"),
            "На счёте: 7 ЗВ");
  EXPECT_EQ(SendTerms::parse(Rec(QJsonObject{{"balance", 7}, {"fee", -1}})).balanceLine("ЦЮ"), "На счёте: 7 ЦЮ");
}

// The wallet document as the service may spoil it: nested parts of another
// kind are absent, a null budget is no budget, and the history is cut to
// what the screen shows.
TEST(WalletRecords, SpoiltDocumentsReadAsNeutralValues) {
  struct Case {
    const char* name;
    const char* json;
    bool treasury, earn, salary;
    qint64 balance;
    const char* cur;
  };
  // A budget of 0 is present while null is absent, so the two must stay distinct. A number too
  // large for 64 bits stops at the maximum, but the same kind of value as text fails to read and
  // gives 0. A numeric currency is taken as its digits.
  const Case cases[] = {
      {"nothing", R"({})", false, false, false, 0, "ЦЮ"},
      {"budget null", R"({"treasury":null,"balance":"12"})", false, false, false, 12, "ЦЮ"},
      {"budget zero", R"({"treasury":0,"cur":"ЗВ"})", true, false, false, 0, "ЗВ"},
      {"parts of another kind", R"({"earn":true,"salary":[1],"balance":[5],"cur":7})", false, false, false, 0, "7"},
      {"empty parts", R"({"earn":{},"salary":{}})", false, true, true, 0, "ЦЮ"},
      {"balance past 64 bits", R"({"balance":1e30})", false, false, false, std::numeric_limits<qint64>::max(), "ЦЮ"},
      {"balance past 64 bits as text", R"({"balance":"99999999999999999999"})", false, false, false, 0, "ЦЮ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WalletDoc d = WalletDoc::parse(rec(c.json));
    EXPECT_EQ(d.treasury.has_value(), c.treasury);
    EXPECT_EQ(d.earn.has_value(), c.earn);
    EXPECT_EQ(d.salary.has_value(), c.salary);
    EXPECT_EQ(d.balance, c.balance);
    EXPECT_EQ(d.cur, QString::fromUtf8(c.cur));
  }
  QJsonArray log;
  // Five entries more than fit, numbered from 0, so the first and last kept show where the cut
  // falls. The amount 0 of the first is a real amount, and the times come as text.
  for (int i = 0; i < MoneyScreen::kLogRows + 5; ++i) log.append(QJsonObject{{"amt", i}, {"ts", QString::number(i)}});
  // The stray text stands first to show that unreadable elements are dropped before the history is
  // cut. If it used up a row, the last entry kept would be one number lower.
  log.insert(0, QJsonValue("not an entry"));
  const WalletDoc d = WalletDoc::parse(Rec(QJsonObject{{"log", log}}));
  ASSERT_EQ(d.log.size(), MoneyScreen::kLogRows);
  EXPECT_EQ(d.log.front().amt, 0);
  EXPECT_EQ(d.log.back().ts, MoneyScreen::kLogRows - 1);
}

// The subscription page's document: a choice list holding anything but
// texts offers nothing, a style without an icon has the star, and missing
// plans keep their usual prices.
TEST(VeltoRecords, SpoiltDocumentsReadAsNeutralValues) {
  // An empty document still gives a page that can be drawn: usual prices, the star, no payment
  // status and no packs.
  const VeltoDoc empty = VeltoDoc::parse(rec(R"({})"));
  EXPECT_EQ(empty.month, 199);
  EXPECT_EQ(empty.year, 1990);
  EXPECT_EQ(empty.nic, "star");
  EXPECT_TRUE(empty.payStatus.isEmpty());
  EXPECT_TRUE(empty.packs.isEmpty());

  const VeltoDoc d = VeltoDoc::parse(rec(
      R"({"colors":["#fff",3],"icons":["star","moon"],"nc":{"c":"#fff","ic":""},"pay":"pending",
          "packs":[{"id":"s","rub":"100","tsyu":105},7,{"rub":"1e40"}],"plans":{"m":"x","y":{"rub":"990"}}})"));
  EXPECT_TRUE(d.colors.isEmpty()) << "one element of another kind spoils the list";
  EXPECT_EQ(d.icons, (QStringList{"star", "moon"}));
  EXPECT_EQ(d.nc, "#fff");
  EXPECT_EQ(d.nic, "star");
  EXPECT_TRUE(d.payStatus.isEmpty()) << "a status outside its record is not one";
  ASSERT_EQ(d.packs.size(), 1) << "a pack without its id or a price that is a whole number is not offered";
  EXPECT_EQ(d.packs[0].rub, 100);
  // The price came as the text "100" and is already a number here; 105 for 100 gives a bonus of 5.
  EXPECT_EQ(TsyuBuyScreen::bonus(d.packs[0]), 5);
  // Each plan falls back on its own: "m" is a text instead of a record and keeps 199, while "y" is
  // readable and gives 990.
  EXPECT_EQ(d.month, 199);
  EXPECT_EQ(d.year, 990);
}

TEST(Levels, ColoursByLevel) {
  using core::colorArgb;
  struct Case {
    qint64 lvl;
    quint32 a, b;
    bool white;
  };
  // The bands are up to 2, 3–4, 5–6, 7–8, 9–10 and from 11 up. Both edges of the middle bands are
  // listed, and negative or very high levels fall into the outer ones.
  const Case cases[] = {
      {-5, 0xFF6B7A90, 0xFF4D5A6E, true}, {0, 0xFF6B7A90, 0xFF4D5A6E, true},  {1, 0xFF6B7A90, 0xFF4D5A6E, true},
      {2, 0xFF6B7A90, 0xFF4D5A6E, true},  {3, 0xFF34D399, 0xFF16A37A, true},  {4, 0xFF34D399, 0xFF16A37A, true},
      {5, 0xFF4AA3FF, 0xFF2563EB, true},  {6, 0xFF4AA3FF, 0xFF2563EB, true},  {7, 0xFFB07CFF, 0xFF7C3AED, true},
      {8, 0xFFB07CFF, 0xFF7C3AED, true},  {9, 0xFFFFB04A, 0xFFEF6C00, true},  {10, 0xFFFFB04A, 0xFFEF6C00, true},
      {11, 0xFFFFE08A, 0xFFE0A400, false}, {250, 0xFFFFE08A, 0xFFE0A400, false},
  };
  for (const auto& c : cases) {
    const auto [a, b] = lvlColors(c.lvl);
    EXPECT_EQ(a, colorArgb(c.a)) << c.lvl;
    EXPECT_EQ(b, colorArgb(c.b)) << c.lvl;
    // Digits are white in all bands but the top one, which needs the dark colour.
    EXPECT_EQ(lvlDigits(c.lvl), c.white ? QColor(Qt::white) : colorArgb(0xFF3B2A00)) << c.lvl;
  }
}

TEST(Levels, BarFill) {
  EXPECT_EQ(LvlBar::fillWidth(0, 8, 300), 8);
  EXPECT_EQ(LvlBar::fillWidth(0.5, 8, 300), 150);
  EXPECT_EQ(LvlBar::fillWidth(0.01, 8, 300), 8);
  EXPECT_EQ(LvlBar::fillWidth(1.7, 8, 300), 300);
  EXPECT_EQ(LvlBar::fillWidth(-0.2, 5, 300), 5);
  // Comparisons with NaN are false, so an ordinary clamp can let it through; it has to end at the
  // minimum like an empty bar.
  EXPECT_EQ(LvlBar::fillWidth(std::nan(""), 5, 300), 5);
}

}  // namespace
