// The ad cabinet with an own campaign whose words were made elsewhere, of
// any length (a headline, a text, a refusal's reason of 20 000 characters,
// as one word or as many lines): the card cuts them short, and the
// campaign's buttons and the campaigns after it stay within reach.
#include "channels/AdCabinetSheet.h"
#include "standin/ScreenFixture.h"

namespace channels {
namespace {

class AdCabinetLongWords : public standin::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    signInAndBoot();
  }
  // An own campaign, newest of all, so it shows first; refused when it has a
  // reason, else running.
  void campaign(const QString& head, const QString& text, const QString& why) {
    standin::State& s = svc->state();
    standin::AdCamp a;
    a.id = s.run.nextAd++;
    a.owner = s.mePub;
    a.cid = QStringLiteral("chCoffee10");
    a.st = why.isEmpty() ? QStringLiteral("on") : QStringLiteral("rejected");
    a.head = head;
    a.text = text;
    a.why = why;
    a.bud = 500;
    a.cpm = 20;
    a.madeMs = s.nowMs() - 86400000;
    s.run.ads.push_back(a);
  }
  // The height of the one text that starts with `start`.
  double heightOf(const QString& start) {
    const auto found = h->findAll([&](const ui::Node& n) {
      return n.name() == QStringLiteral("Text") && n.elem->text().startsWith(start);
    });
    EXPECT_EQ(found.size(), 1u) << start.toStdString();
    return found.empty() ? 0 : found[0].frame.height();
  }
};

TEST_F(AdCabinetLongWords, ACardCutsLongWordsShortAndKeepsItsButtonsInReach) {
  QString words;
  while (words.size() < 20000) words += QStringLiteral("лучший кофе в городе ");
  struct Case {
    const char* name;
    QString text;
  } cases[] = {
      {"words", words},
      {"one word", QString(20000, u'к')},
      {"lines", QStringLiteral("кофе\n").repeated(4000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    campaign(QStringLiteral("Отклонён ") + c.text, QString(), QStringLiteral("Причина ") + c.text);
    campaign(QStringLiteral("Заголовок ") + c.text, QStringLiteral("Текст ") + c.text, QString());
    show(AdCabinetSheet{std::nullopt, [] {}});
    ASSERT_TRUE(until([&] { return !named("Text").empty() && h->findAll(QStringLiteral("Пауза")).size() >= 1; }));
    // 15 and 14 point lines: three of the headline, six of the text, four
    // of the reason at most.
    EXPECT_LE(heightOf(QStringLiteral("Заголовок ")), 3 * 22);
    EXPECT_LE(heightOf(QStringLiteral("Текст ")), 6 * 20);
    EXPECT_LE(heightOf(QStringLiteral("Отклонён ")), 3 * 22);
    EXPECT_LE(heightOf(QStringLiteral("Причина: Причина ")), 4 * 19);
    const auto pause = h->find(QStringLiteral("Пауза"));
    ASSERT_TRUE(pause);
    EXPECT_LT(pause.frame.bottom(), 844) << "the running campaign's buttons show on the first screen";
    svc->state().run.ads.pop_back();
    svc->state().run.ads.pop_back();
  }
  EXPECT_TRUE(h->png(QStringLiteral(KELVO_TEST_OUT "/channels-ad-cabinet-long-words.png")));
}

}  // namespace
}  // namespace channels
