// The post and ad cards against the stand-in service: a reader joins and
// leaves a live giveaway and sees a drawn one's winners, reacts by chip and
// by picker and sees the service's counts, buys a paid post, and subscribes
// from an ad with the event reported once it went through.
#include <QDir>

#include "channels/AdCard.h"
#include "channels/ChannelScreen.h"
#include "standin/ChRun.h"
#include "standin/ScreenFixture.h"
#include "ui/Ui.h"

namespace channels {
namespace {

class PostCardStandin : public standin::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    signInAndBoot();
  }
  void open(const QString& key, const QString& newest) {
    show(ChannelScreen{key, [] {}});
    ASSERT_TRUE(until([&] { return bool(h->find(newest)); }));
  }
  ui::Found id(const QString& key) { return h->findId(ui::Key(key)); }
  // The post of chNews01 `back` places from the newest.
  standin::ChPost& post(int back) {
    auto& posts = svc->state().chan("chNews01")->posts;
    return posts[posts.size() - 1 - back];
  }
  QString me() { return svc->state().mePub; }
};

TEST_F(PostCardStandin, JoiningAndLeavingALiveGiveawayAndTheWinnersOfADrawnOne) {
  open("chNews01", "Новогодние подарки уже в магазине 🎄");
  ASSERT_TRUE(h->scrollTo("Участвовать", QPointF(200, 400), 250, 60));
  h->scroll(QPointF(200, 400), 300);  // out from under the header
  h->settle();
  EXPECT_TRUE(h->find("Розыгрыш · для подписчиков"));
  EXPECT_TRUE(h->find("Годовая подписка и 500 ЦЮ"));
  h->png(QStringLiteral(KELVO_TEST_OUT "/post-card-giveaway-live.png"));

  ASSERT_TRUE(h->tap("Участвовать"));
  const bool joined = until([&] { return bool(h->find("Выйти из розыгрыша")); });
  EXPECT_EQ(vm->toast(), QStringLiteral("Ты участвуешь в розыгрыше"));
  ASSERT_TRUE(joined);
  EXPECT_TRUE(post(3).gw->parts.contains(me()));
  EXPECT_TRUE(h->find("До конца: 2 д 5 ч · участников: 319") || h->find("До конца: 2 д 4 ч · участников: 319"));

  ASSERT_TRUE(h->tap("Выйти из розыгрыша"));
  ASSERT_TRUE(until([&] { return bool(h->find("Участвовать")); }));
  EXPECT_EQ(vm->toast(), QStringLiteral("Ты вышел из розыгрыша"));
  EXPECT_FALSE(post(3).gw->parts.contains(me()));

  const QString winners = QStringLiteral("Победители: ") + post(5).gw->win.join(QStringLiteral(", "));
  ASSERT_TRUE(h->scrollTo(winners, QPointF(200, 400), 250, 60));
  h->scroll(QPointF(200, 400), 300);
  h->settle();
  EXPECT_TRUE(h->find("Завершён · участников: 1023"));
  h->png(QStringLiteral(KELVO_TEST_OUT "/post-card-giveaway-drawn.png"));
  ASSERT_TRUE(h->scrollTo("Победителей нет", QPointF(200, 400), 250, 60));
  EXPECT_TRUE(h->find("Приз"));
}

TEST_F(PostCardStandin, ReactionsShowWhatTheServiceCountedAfterTheReload) {
  open("chNews01", "Новогодние подарки уже в магазине 🎄");
  ASSERT_TRUE(h->scrollTo("Новогодние подарки уже в магазине 🎄", QPointF(200, 400), -250, 10));
  const QString text = "Новогодние подарки уже в магазине 🎄";
  auto chip = [&](const QString& key) { return below(text, QStringLiteral("rx:") + key); };
  ASSERT_TRUE(until([&] { return chip("heart") && chip("fire"); }));
  EXPECT_LT(chip("heart").frame.left(), chip("fire").frame.left());  // 2 before 1
  h->png(QStringLiteral(KELVO_TEST_OUT "/post-card-reactions-standin.png"));

  // The service moves the user's reaction from the heart to the fire.
  ASSERT_TRUE(h->tap(chip("fire")));
  ASSERT_TRUE(until([&] { return chip("fire") && chip("fire").frame.left() < chip("heart").frame.left(); }));
  EXPECT_TRUE(post(0).rx["fire"].contains(me()));
  EXPECT_FALSE(post(0).rx["heart"].contains(me()));

  ASSERT_TRUE(h->tap(below(text, "rx+")));
  ASSERT_TRUE(until([&] { return bool(id("pick:💯")); }));
  ASSERT_TRUE(h->tap(id("pick:💯")));
  ASSERT_TRUE(until([&] { return bool(chip("💯")); }));
  EXPECT_TRUE(post(0).rx["💯"].contains(me()));
  EXPECT_FALSE(post(0).rx["fire"].contains(me()));
}

TEST_F(PostCardStandin, BuyingAPaidPostOpensItsTextAndMovesTheMoney) {
  open("chSpace07", "Комета над Алтаем");
  const qint64 before = svc->state().person(me())->balance;
  ASSERT_TRUE(h->scrollTo("Открыть за 40 ЦЮ", QPointF(200, 400), -250, 10));
  ASSERT_TRUE(h->tap("Открыть за 40 ЦЮ"));
  ASSERT_TRUE(until([&] { return bool(h->find("Снимки кометы в полном разрешении")); }));
  EXPECT_EQ(vm->toast(), QStringLiteral("Пост открыт"));
  EXPECT_FALSE(h->find("Открыть за 40 ЦЮ"));
  EXPECT_EQ(svc->state().person(me())->balance, before - 40);
}

TEST_F(PostCardStandin, AnAdFromTheFeedSubscribesAndIsReportedOnce) {
  const auto ads = standin::adFeedItems(svc->state(), me());
  ASSERT_EQ(ads.size(), 2);
  const QJsonObject item = ads[0];
  EXPECT_FALSE(item.contains("p"));
  EXPECT_TRUE(ads[1].contains("p"));
  int changed = 0;
  show(ui::View(AdCard{item.value("ch").toObject(), item.value("ad").toObject(), [] {}, [&] { ++changed; }})
           .frame({.maxWidth = ui::inf, .maxHeight = ui::inf, .alignment = ui::align::top})
           .padding(10));
  h->settle();
  ASSERT_TRUE(h->tap("Подписаться"));
  ASSERT_TRUE(until([&] { return changed == 1; }));
  EXPECT_TRUE(svc->state().chan("chSpace07")->readers.contains(me()));
  ASSERT_TRUE(until([&] { return svc->logged("/api/mod/ads/hit").size() == 1; }));
  EXPECT_EQ(svc->logged("/api/mod/ads/hit")[0].status, 200);
}

// The service failing under the cards: a 5xx on joining (on every host)
// leaves the button usable and says so; a lost answer to an unlock leaves the lock
// in place (the purchase went through, the next poll shows it); a slow
// reaction whose screen was left meanwhile changes nothing.
TEST_F(PostCardStandin, FailuresLeaveTheCardsAsTheyWere) {
  open("chNews01", "Новогодние подарки уже в магазине 🎄");
  ASSERT_TRUE(h->scrollTo("Участвовать", QPointF(200, 400), 250, 60));
  h->scroll(QPointF(200, 400), 300);
  h->settle();
  standin::Fault down;
  down.path = "/gw$";
  down.status = 503;
  down.error = "Сервис перегружен";  // every try: the client moves on to its other hosts
  svc->addFault(down);
  ASSERT_TRUE(h->tap("Участвовать"));
  QString seen;
  const bool told = until([&] { if (vm->toast()) seen = *vm->toast(); return !seen.isEmpty(); });
  ASSERT_TRUE(told) << seen.toStdString() << " joined=" << post(3).gw->parts.contains(me());
  ASSERT_TRUE(until([&] { return h->find("Участвовать").enabled; }));
  EXPECT_FALSE(post(3).gw->parts.contains(me()));
  svc->clearFaults();
  ASSERT_TRUE(h->tap("Участвовать"));
  ASSERT_TRUE(until([&] { return bool(h->find("Выйти из розыгрыша")); }));

  standin::Fault lost;
  lost.path = "/act$";
  lost.lose = true;
  lost.times = 1;
  svc->addFault(lost);
  ASSERT_TRUE(h->scrollTo("Открыть за 25 ЦЮ", QPointF(200, 400), -250, 20));
  ASSERT_TRUE(h->tap("Открыть за 25 ЦЮ"));
  ASSERT_TRUE(until([&] { return h->find("Открыть за 25 ЦЮ").enabled; }, 30000) || !h->find("Открыть за 25 ЦЮ"));
  EXPECT_NE(vm->toast(), QStringLiteral("Пост открыт"));
  // The purchase was made; the poll brings the opened post.
  ASSERT_TRUE(until([&] { return !h->find("Открыть за 25 ЦЮ"); }, 10000));

  standin::Fault slow;
  slow.path = "/act$";
  slow.delayMs = 800;
  slow.times = 1;
  svc->addFault(slow);
  ASSERT_TRUE(h->scrollTo("Новогодние подарки уже в магазине 🎄", QPointF(200, 400), -250, 20));
  ASSERT_TRUE(h->tap(h->findId(ui::Key(QStringLiteral("rx+")))));
  ASSERT_TRUE(until([&] { return bool(id("pick:👀")); }));
  ASSERT_TRUE(h->tap(id("pick:👀")));
  show(ui::Text("Другой экран"));
  pictures();
  EXPECT_TRUE(h->find("Другой экран"));
}

}  // namespace
}  // namespace channels
