// The wallet against the stand-in service over real HTTP: the demo
// account's long history, a transfer that reaches the other person's chat
// as a currency card, and transfers the service refuses or answers badly.
#include "core/Fmt.h"
#include "economy/Levels.h"
#include "economy/Velto.h"
#include "economy/Wallet.h"
#include "standin/ScreenFixture.h"

namespace {

class WalletStandin : public standin::testing::ScreenTest {
 protected:
  void openWallet() {
    signInAndBoot();
    show(economy::MoneyScreen{});
    ASSERT_TRUE(until([&] { return bool(h->find("Получить")); }));
  }
  // Fills the dialog and taps its button.
  void transfer(const QString& to, const QString& amt, const QString& note) {
    ASSERT_TRUE(h->tap("Отправить"));
    ASSERT_TRUE(until([&] { return bool(h->find("Отправить ЦЮ")); }));
    auto fields = h->findAll([](const ui::Node& n) { return n.name() == "TextField"; });
    ASSERT_EQ(fields.size(), 3u);
    const QString texts[] = {to, amt, note};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(h->tap(h->findAll([](const ui::Node& n) { return n.name() == "TextField"; })[i]));
      h->type(texts[i]);
      h->settle();
    }
    auto buttons = h->findAll([](const ui::Node& n) { return n.elem && n.elem->text() == "Отправить"; });
    ASSERT_TRUE(h->tap(buttons.back()));
  }
  standin::Person& me() { return *svc->state().person(svc->state().mePub); }
};

TEST_F(WalletStandin, DemoWalletAndATransferThatReachesTheChat) {
  openWallet();
  EXPECT_TRUE(h->find("12 450"));
  EXPECT_TRUE(h->find("Бюджет команды: 1 250 000 ЦЮ"));
  ASSERT_TRUE(until([&] { return bool(h->find("Уровень 7")); }));
  // The long history shows its first 200 entries: the first row, then a
  // list of 199 built as they come into view.
  const auto lists = h->findAll([](const ui::Node& n) { return n.name() == "LazyVStack"; });
  ASSERT_EQ(lists.size(), 1u);
  QString list;
  lists[0].node->elem->describe(*lists[0].node, list);
  EXPECT_TRUE(list.startsWith(" rows=199 ")) << list.toStdString();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/economy-wallet-standin.png");

  const qint64 before = me().balance;
  transfer("@anya_kuz", "150", "На кофе ☕️");
  ASSERT_TRUE(until([&] { return vm->toast() == std::optional<QString>("Отправлено 150 ЦЮ → Анна Кузнецова"); }));
  EXPECT_FALSE(h->find("Отправить ЦЮ"));
  // The fee at level 7 with the subscription: 2% × 0.6, rounded, at least 1.
  EXPECT_EQ(me().balance, before - 150 - 3);
  ASSERT_TRUE(until([&] { return bool(h->find(core::Fmt::n(before - 153))); })) << "the wallet reloaded";

  const QString anna = QStringLiteral("aN8xK2pQr5Lm");
  auto& st = svc->state();
  standin::Conv* c = st.dm(st.mePub, anna, false);
  ASSERT_TRUE(c);
  const standin::Message& m = c->msgs.back();
  const QJsonObject seen = st.msgRec(*c, m, anna);  // as Anna's client gets it
  EXPECT_EQ(seen.value("kind").toString(), "tsyu");
  EXPECT_EQ(seen.value("amt").toInt(), 150);
  EXPECT_EQ(seen.value("note").toString(), "На кофе ☕️");
  EXPECT_FALSE(seen.value("mine").toBool());
  EXPECT_EQ(st.person(anna)->balance, 150);
}

TEST_F(WalletStandin, RefusedAndBrokenTransfersMoveNothingTwice) {
  openWallet();
  const qint64 before = me().balance;
  transfer("никто_такой", "10", "");
  ASSERT_TRUE(until([&] { return bool(h->find("Получатель не найден")); }));
  EXPECT_EQ(me().balance, before);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/economy-send-standin-refused.png");

  // Over the daily limit.
  auto dialog = [&] { return h->findAll([](const ui::Node& n) { return n.name() == "TextField"; }); };
  ASSERT_TRUE(h->tap(dialog()[0]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("@misha_orlov");
  ASSERT_TRUE(h->tap(dialog()[1]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("12000");
  // A gateway's 502 may come after the service did the work, so it is
  // settled as an answer that did not arrive; here nothing was done.
  svc->addFault({.path = "^/api/econ/send$", .status = 502, .times = 1});
  auto buttons = h->findAll([](const ui::Node& n) { return n.elem && n.elem->text() == "Отправить"; });
  ASSERT_TRUE(h->tap(buttons.back()));
  ASSERT_TRUE(until([&] { return bool(h->find("Ответ не дошёл — возможно, всё прошло")); }));
  EXPECT_FALSE(h->find("Ошибка сервера (502)"));
  EXPECT_EQ(me().balance, before);

  // The answer lost on its way back: whatever asks again on the tap's
  // behalf, the transfer is made once.
  svc->addFault({.path = "^/api/econ/send$", .lose = true, .times = 1});
  ASSERT_TRUE(h->tap(buttons.back()));
  ASSERT_TRUE(until([&] {
    return bool(h->find("Ответ не дошёл — возможно, всё прошло")) ||
           vm->toast() == std::optional<QString>("Отправлено 12 000 ЦЮ → Михаил Орлов");
  }));
  pass(3000);
  EXPECT_EQ(me().balance, before - 12000 - 240) << "made once, not twice";
  EXPECT_GE(svc->logged("^/api/econ/send$").size(), 3u);
}

TEST_F(WalletStandin, RatingOfTheDemoAccount) {
  openWallet();
  ASSERT_TRUE(h->tap("Уровень 7") || until([&] { return h->tap("Уровень 7"); }));
  ASSERT_TRUE(until([&] { return bool(h->find("Твои бонусы")); }));
  EXPECT_TRUE(h->find("−2%"));
  EXPECT_TRUE(h->find("+35%"));
  EXPECT_TRUE(h->find("Переводы ЦЮ"));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/economy-rating-standin.png");
}

}  // namespace

namespace {

TEST(WalletService, SameRequestIdMovesMoneyOnce) {
  standin::Options o;
  o.lively = false;
  standin::Service svc(o);
  auto& st = svc.state();
  const QString token = st.issueToken(st.mePub);
  const qint64 before = st.person(st.mePub)->balance;
  auto send = [&](const QString& rid) {
    standin::Req r;
    r.method = "POST";
    r.seg = {"api", "econ", "send"};
    r.token = token;
    r.json = QJsonObject{{"to", "@olga_sokol"}, {"amt", 100}, {"note", ""}, {"rid", rid}};
    return svc.handle(r);
  };
  EXPECT_EQ(send("a").status, 200);
  EXPECT_EQ(send("a").status, 200);
  EXPECT_EQ(st.person(st.mePub)->balance, before - 102) << "a repeat of one request moves nothing";
  EXPECT_EQ(send("b").status, 200);
  EXPECT_EQ(st.person(st.mePub)->balance, before - 204);
}

}  // namespace

namespace {

class VeltoStandin : public WalletStandin {};

TEST_F(VeltoStandin, SubscriptionStyleAndTopUpAgainstTheService) {
  signInAndBoot();
  show(economy::VeltoScreen{});
  ASSERT_TRUE(until([&] { return bool(h->find("Velto включён")); }));
  ASSERT_TRUE(h->tap(h->findId("swatch:#7CFFB2")));
  ASSERT_TRUE(h->tap(h->findId("icon:rocket")));
  h->settle();
  ASSERT_TRUE(h->tap("Сохранить ник"));
  ASSERT_TRUE(until([&] { return vm->toast() == std::optional<QString>("Ник обновлён"); }));
  EXPECT_EQ(me().fx.value("c").toString(), "#7CFFB2");
  EXPECT_EQ(me().fx.value("ic").toString(), "rocket");
  ASSERT_TRUE(vm->me() && vm->me()->fx);
  EXPECT_EQ(vm->me()->fx->ic, "rocket") << "the own account was reloaded";
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/economy-velto-standin.png");

  // The subscription ends: the next showing has no editor and offers it again.
  me().velto.insert("on", false);
  show(economy::VeltoScreen{});
  ASSERT_TRUE(until([&] { return bool(h->find("ПОДКЛЮЧИТЬ")); }));
  EXPECT_FALSE(h->find("МОЙ НИК"));
  EXPECT_TRUE(until([&] { return vm->me() && !vm->me()->velto; })) << "the own account follows";

  // Top-up: the packs of the service, the one called "m" picked at the start.
  show(economy::TsyuBuyScreen{});
  ASSERT_TRUE(until([&] { return bool(h->find("Оплатить 500 ₽")); }));
  EXPECT_TRUE(h->find("525 ЦЮ · +5%"));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/economy-topup-standin.png");
}

TEST_F(VeltoStandin, FailuresOfTheService) {
  signInAndBoot();
  // Slow, and the page closed before the answer: nothing is left running.
  svc->addFault({.path = "^/api/mod/velto$", .delayMs = 800, .times = 1});
  show(economy::TsyuBuyScreen{});
  EXPECT_TRUE(until([&] { return bool(h->find("Загрузка…")) && net.inFlight() > 0; }));
  // Closed once the service holds the slow request, so that the delay is
  // spent on it and not on the next one.
  ASSERT_TRUE(until([&] { return !svc->logged("^/api/mod/velto$").empty(); }));
  h.reset();
  quiet();

  // A server failure says so in the page's place, with another try that
  // loads it once the service answers again.
  svc->addFault({.path = "^/api/mod/velto$", .status = 400, .error = "Подписка недоступна", .times = 1});
  show(economy::VeltoScreen{});
  ASSERT_TRUE(until([&] { return bool(h->find("Подписка недоступна")); }));
  EXPECT_FALSE(h->find("Загрузка…"));
  ASSERT_TRUE(h->tap("Повторить"));
  ASSERT_TRUE(until([&] { return bool(h->find("Сохранить ник")); }));

  // A session that ends while saving the style ends it here too.
  show(economy::VeltoScreen{});
  ASSERT_TRUE(until([&] { return bool(h->find("Сохранить ник")); }));
  svc->revokeSessions();
  ASSERT_TRUE(h->tap("Сохранить ник"));
  ASSERT_TRUE(until([&] { return !vm->authed(); }));
}

}  // namespace
