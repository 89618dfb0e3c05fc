// The post editor and the pricing sheet: what they show, what they accept
// and what they hand back.
#include <QJsonArray>

#include "channels/PostSheets.h"
#include "shell/ShellFixture.h"

namespace channels {
namespace {

// Mounts the post editor and the pricing sheet one at a time, drives them with taps and key
// presses as a user would, and checks what the fields show and what the callbacks receive. The
// pricing tests build their sheet through the fixture, whose save callback writes to a member the
// tests then read; the editor tests catch the text in a local. The last test needs no window and
// calls the sheet's static limit functions directly.
class PostSheets : public shelltest::ShellTest {
 protected:
  // Fields are counted in the order they are found: on the pricing sheet 0 is the price and 1 the
  // teaser.
  QString field(int i) { return named("TextField").at(std::size_t(i)).node->elem->text(); }
  // A text that is not on screen counts as disabled too.
  bool enabled(const QString& text) {
    auto f = h->find(text);
    return f && f.enabled;
  }
  std::optional<std::pair<qint64, QString>> saved;
  bool closed = false;
  PricePostSheet price(QJsonObject ch, qint64 p = 0, QString teaser = {}) {
    return PricePostSheet{core::Rec(ch), p, teaser, [this] { closed = true; },
                          [this](qint64 v, const QString& t) { saved = {v, t}; }};
  }
};

TEST_F(PostSheets, EditorSavesTheTrimmedTextAndRefusesBlankOnes) {
  std::optional<QString> got;
  mount(EditPostSheet{QStringLiteral("Было"), [] {}, [&](const QString& t) { got = t; }});
  h->settle();
  EXPECT_TRUE(h->find("Изменить пост"));
  EXPECT_EQ(field(0), "Было");
  ASSERT_TRUE(h->tap(named("TextField")[0]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type(" \n  ");
  EXPECT_FALSE(enabled("Сохранить"));
  // The tap's result is not asserted, since the button is disabled; what matters is that nothing
  // is handed back.
  h->tap("Сохранить");
  EXPECT_FALSE(got);
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("  первая\nвторая  ");
  ASSERT_TRUE(h->tap("Сохранить"));
  // Only the outer spaces go; the line break inside stays.
  EXPECT_EQ(got, QStringLiteral("первая\nвторая"));
}

TEST_F(PostSheets, EditorKeepsTheFirst4000CharactersOfWhatIsTyped) {
  const QString longText(5000, u'ж');
  std::optional<QString> got;
  // What the presenter hands in is shown whole until the user changes it.
  mount(EditPostSheet{longText, [] {}, [&](const QString& t) { got = t; }});
  h->settle();
  EXPECT_EQ(field(0).size(), 5000);
  ASSERT_TRUE(h->tap(named("TextField")[0]));
  // With the caret at the end, "!" makes 5001 characters, and that edit brings the limit down on
  // the whole text.
  h->key(Qt::Key_End, Qt::ControlModifier);
  h->type("!");
  EXPECT_EQ(field(0).size(), 4000);
  ASSERT_TRUE(h->tap("Сохранить"));
  EXPECT_EQ(got->size(), 4000);
}

TEST_F(PostSheets, PricingStartsAt50OrThePriceSetAndStatesTheCommission) {
  struct Case {
    QJsonObject ch;
    qint64 price;
    QString teaser, field, teaserShown, note;
    bool freeAgain;
  };
  // A price of 0 means none is set: the field then offers 50 and there is nothing to make free. A
  // negative fee reads as the default 5%.
  const Case cases[] = {
      {{}, 0, "", "50", "", "5%", false},
      {{{"mon", QJsonObject{{"fee", 12}}}}, 120, "Анонс", "120", "Анонс", "12%", true},
      {{{"mon", QJsonObject{{"fee", -3}}}}, 0, "", "50", "", "5%", false},
  };
  for (const auto& c : cases) {
    mount(price(c.ch, c.price, c.teaser));
    h->settle();
    EXPECT_EQ(field(0), c.field);
    EXPECT_EQ(field(1), c.teaserShown);
    EXPECT_TRUE(h->find("Читатели увидят только анонс, а текст и вложения откроются после оплаты. Комиссия платформы " +
                        c.note + ", остальное идёт на счёт канала."));
    EXPECT_EQ(bool(h->find("Сделать бесплатным")), c.freeAgain);
  }
  mount(price({}, 120, "Анонс"));
  h->settle();
  ASSERT_TRUE(h->tap("Сделать бесплатным"));
  // Making the post free drops the teaser along with the price.
  EXPECT_EQ(saved, (std::pair<qint64, QString>{0, QString()}));
}

TEST_F(PostSheets, PriceFieldKeepsDigitsAndGoodPricesOnly) {
  struct Case {
    QJsonObject ch;
    QString typed, kept;
    bool ok;
  };
  // Letters are dropped and four digits kept, so "12ab34567" leaves "1234". A price over the limit
  // stays in the field as typed, but cannot be saved.
  const Case cases[] = {
      {{}, "5000", "5000", true},
      {{}, "5001", "5001", false},
      {{{"mon", QJsonObject{{"pmax", 300}}}}, "300", "300", true},
      {{{"mon", QJsonObject{{"pmax", 300}}}}, "301", "301", false},
      {{}, "0", "0", false},
      {{}, "", "", false},
      {{}, "12ab34567", "1234", true},
      {{}, QString::fromUtf8("١٢"), QString::fromUtf8("١٢"), false},
  };
  for (const auto& c : cases) {
    // The member outlives each mount, so a price saved by an earlier case would pass for one saved
    // here.
    saved.reset();
    mount(price(c.ch));
    h->settle();
    ASSERT_TRUE(h->tap(named("TextField")[0]));
    h->key(Qt::Key_A, Qt::ControlModifier);
    // Typing an empty text replaces no selection, so the field is cleared first.
    h->key(Qt::Key_Backspace);
    h->type(c.typed);
    EXPECT_EQ(field(0), c.kept) << qPrintable(c.typed);
    EXPECT_EQ(enabled("Готово"), c.ok) << qPrintable(c.typed);
    // Digits that are not 0-9 are said so, instead of a silent refusal.
    EXPECT_EQ(bool(h->find("Цену нужно написать цифрами 0–9")), c.kept.contains(QChar(0x0661))) << qPrintable(c.typed);
    h->tap("Готово");
    EXPECT_EQ(saved.has_value(), c.ok) << qPrintable(c.typed);
  }
}

TEST_F(PostSheets, TeaserIsCutAt140AndTrimmedOnSave) {
  mount(price({}, 0));
  h->settle();
  ASSERT_TRUE(h->tap(named("TextField")[1]));
  // Two spaces and 150 letters are cut to 140 characters, 138 of them letters, which is what
  // trimming leaves on save.
  h->type("  " + QString(150, u'а'));
  EXPECT_EQ(field(1).size(), 140);
  ASSERT_TRUE(h->tap("Готово"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->first, 50);
  EXPECT_EQ(saved->second, QString(138, u'а'));
}

TEST(PostSheetLimits, MonValuesFallBackToTheirDefaults) {
  struct Case {
    QJsonObject ch;
    qint64 pmax, fee;
  };
  // Zero counts as not set, and a number sent as text is still read.
  const Case cases[] = {
      {{}, 5000, 5},
      {{{"mon", QJsonObject{{"pmax", 0}, {"fee", 0}}}}, 5000, 5},
      {{{"mon", QJsonObject{{"pmax", "300"}, {"fee", 7}}}}, 300, 7},
      {{{"mon", "x"}}, 5000, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PricePostSheet::pmax(core::Rec(c.ch)), c.pmax);
    EXPECT_EQ(PricePostSheet::fee(core::Rec(c.ch)), c.fee);
  }
  // Twenty nines do not fit in a qint64, so the text gives no price at all.
  EXPECT_EQ(PricePostSheet::validPrice("99999999999999999999", 5000), std::nullopt);
}

}  // namespace
}  // namespace channels
