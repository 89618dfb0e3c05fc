// The market's screens against the stand-in's world: the tab and its mixed
// market, buying a username lot and making it the handle, drawing a number,
// listing and withdrawing it, claiming a username, every refusal, a lost
// answer, and the blocks a profile shows.
#include <QJsonArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QUrlQuery>

#include "MarketFixture.h"
#include "ui/Hover.h"
#include "async/Task.h"
#include "core/Intent.h"
#include "core/Fmt.h"
#include "support/Rid.h"

namespace {

using namespace markettest;
using namespace market;

class Market : public MarketTest {
 protected:
  // The market list requests (not the counts), with their queries.
  std::vector<QUrlQuery> lists() {
    std::vector<QUrlQuery> out;
    // A request with type=none asks for the counts alone, so it is left out. The order of sending
    // is kept, which is why callers may take lists().back() as the latest list request.
    for (const auto& q : sent("/api/mod/market"))
      if (QUrlQuery(q.url).queryItemValue("type") != "none") out.push_back(QUrlQuery(q.url));
    return out;
  }
  // n counts the TextField nodes in the order named() gives them, from 0. A failed ASSERT leaves
  // this helper and not the calling test, which then goes on with nothing typed.
  void typeInto(std::size_t n, const QString& text) {
    auto fields = named("TextField");
    ASSERT_GT(fields.size(), n);
    ASSERT_TRUE(h->tap(fields[n]));
    h->type(text);
    h->settle();
  }
  // Runs a store action to its end.
  std::optional<core::Rec> run(std::shared_ptr<CollectVmBase> s, const QString& path, QJsonObject b) {
    // Stays empty when the store refuses or loses the answer, which is how the refusal tests tell
    // failure from success. The coroutine writes it and done by reference, while the store, path
    // and body are captured by value.
    std::optional<core::Rec> out;
    bool done = false;
    (void)async::spawn([&, s, path, b]() -> async::Task<void> {
      auto t = s->post(*vm, path, b);
      out = co_await t;
      done = true;
    });
    // Gives the action at most 50 rounds of settle(20). One that does not end fails the check on
    // done below instead of hanging the test run.
    for (int i = 0; i < 50 && !done; ++i) settle(20);
    EXPECT_TRUE(done);
    return out;
  }
  void shotAs(const QString& name) {
    // Taking a picture moves the test's time on by 600, so timers shorter than that run out here.
    // Keep this in mind when placing a shot between an action and a check on timing.
    settle(600);
    const QString path = shot(name);
    ASSERT_TRUE(QFile::exists(path));
  }
};

TEST_F(Market, TabCountsSearchDebounceAndSorts) {
  mount(MarketScreen{true});
  settle(200);
  ASSERT_EQ(sent("/api/mod/market").size(), 2u) << "the counts and the list, at once";
  // The expected counts are worked out from the world and not written down, so a change in the
  // demo lots does not break this test. A sale of 0 means not listed, so each comparison adds 1
  // just for a listed number or name; gifts are counted whole.
  const auto w = world();
  int nums = 0, names = 0;
  for (const auto& n : w.nums) nums += n.sale > 0;
  for (const auto& n : w.names) names += n.sale > 0;
  const int gifts = int(w.gifts.size());
  EXPECT_TRUE(shows(QStringLiteral("Все · %1").arg(nums + names + gifts)));
  EXPECT_TRUE(shows(QStringLiteral("Номера · %1").arg(nums)));
  EXPECT_TRUE(shows(QStringLiteral("Юзернеймы · %1").arg(names)));
  EXPECT_TRUE(shows("12 450 ЦЮ")) << "the account's balance in the header";
  shotAs("market-all");

  // Three letters typed less than 300 ms apart: one request, 300 ms after the last.
  const std::size_t before = lists().size();
  // Each letter must restart the wait. The letters fall at 0, 120 and 240 ms, and the loop ends at
  // 360, already past 300 ms from the first one. Another 170 makes 290 ms since the last letter,
  // so nothing may be sent yet; 40 more makes 330, and the one request must be out, carrying the
  // whole word.
  auto fields = named("TextField");
  ASSERT_FALSE(fields.empty());
  ASSERT_TRUE(h->tap(fields[0]));
  for (const char* l : {"к", "о", "т"}) {
    h->type(QString::fromUtf8(l));
    h->advance(120);
  }
  h->advance(170);
  EXPECT_EQ(lists().size(), before) << "still waiting";
  h->advance(40);
  h->settle();
  ASSERT_EQ(lists().size(), before + 1);
  // The Cyrillic text may travel percent-encoded, so it is decoded fully before the comparison.
  EXPECT_EQ(lists().back().queryItemValue("q", QUrl::FullyDecoded), "кот");
  settle(100);
  EXPECT_TRUE(shows("Ничего не нашли"));

  // The clear button reloads at once.
  auto f = named("TextField");
  // The text is emptied here with the keyboard, by selecting it all and pressing Backspace. The
  // 350 ms that follow outlast the 300 ms wait, so the full list is back by the time the message
  // is checked.
  ASSERT_TRUE(h->tap(f[0]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->key(Qt::Key_Backspace);
  h->advance(350);
  settle();
  EXPECT_FALSE(shows("Ничего не нашли"));

  // Sorting and the own lots.
  ASSERT_TRUE(h->tap("Дороже"));
  settle();
  EXPECT_EQ(lists().back().queryItemValue("sort"), "dear");
  ASSERT_TRUE(tapIn("Мои лоты"));
  settle();
  EXPECT_EQ(lists().back().queryItemValue("mine"), "1");
  EXPECT_TRUE(shows("твой лот"));

  // Gifts: the gift market, no mixed-market request for it.
  const std::size_t mixed = lists().size();
  // The chip's text ends in a count, so it is looked up by its beginning. Exactly one match is
  // required, or the tap could land on something else.
  auto giftChip = h->findAll([](const ui::Node& n) { return n.elem && n.elem->text().startsWith("Подарки · "); });
  ASSERT_EQ(giftChip.size(), 1u);
  ASSERT_TRUE(h->tap(giftChip[0]));
  settle();
  EXPECT_EQ(lists().size(), mixed);
  EXPECT_EQ(sent("/api/mod/gmarket").size(), 1u);
  EXPECT_TRUE(shows("Роза · от 400"));
  shotAs("market-gifts");
}

// Rows keep what they built while their lot stays as it was: a reload that
// changes lots must still show every change, and rows that left must go.
TEST_F(Market, AReloadShowsTheChangedLots) {
  // Builds an uname lot as the service would send it. The seller's pub is p1 in each lot, so when
  // two answers differ in the seller, the nick is the sole sign of it.
  auto lot = [](const QString& name, int price, bool mine, const QString& nick) {
    return QJsonObject{{"type", "uname"}, {"key", name}, {"price", price}, {"mine", mine}, {"tier", "rare"},
                       {"d", QJsonObject{{"name", name}, {"tier", "rare"},
                                         {"seller", QJsonObject{{"pub", "p1"}, {"nick", nick}}}}}};
  };
  auto list = [&](QJsonArray items) {
    answer("^/api/mod/market$", 200,
           {{"items", items}, {"cur", "ЦЮ"}, {"counts", QJsonObject{{"gift", 0}, {"num", 0}, {"uname", 3}}}});
  };
  // The answer has to be in place before mount(), because the screen asks for its list as soon as
  // it is mounted.
  list({lot("alpha", 500, false, "Олег"), lot("bravo", 600, false, "Вера"), lot("delta", 700, false, "Ян")});
  mount(MarketScreen{true});
  settle(200);
  for (const char* t : {"@alpha", "500 ЦЮ", "Олег", "@bravo", "600 ЦЮ", "Вера", "@delta", "700 ЦЮ"})
    EXPECT_TRUE(shows(QString::fromUtf8(t))) << t;

  // The same lots with a new price, another seller and one's own; one gone, one new.
  list({lot("alpha", 550, false, "Олег"), lot("bravo", 600, false, "Лада"), lot("charlie", 800, false, "Ия"),
        lot("delta", 700, true, "Ян")});
  const std::size_t before = sent("/api/mod/market").size();
  EXPECT_TRUE(h->key(Qt::Key_F5));
  settle(200);
  ASSERT_GT(sent("/api/mod/market").size(), before) << "the list is asked for again";
  // Each change is checked from both sides, the new text present and the old one gone. alpha
  // changes its price, bravo its seller, charlie is new and pushes delta from third place to
  // fourth, and delta becomes the account's own, so "твой лот" stands where the nick "Ян" was. A
  // row reused by position or by key alone would leave one of the old texts on screen.
  const struct {
    const char* text;
    bool shown;
  } cases[] = {{"550 ЦЮ", true},  {"500 ЦЮ", false}, {"Лада", true},       {"Вера", false},
               {"@charlie", true}, {"800 ЦЮ", true},  {"твой лот", true}, {"Ян", false},
               {"@alpha", true},   {"@bravo", true},  {"@delta", true}};
  for (const auto& c : cases) EXPECT_EQ(shows(QString::fromUtf8(c.text)), c.shown) << c.text;
}

// A list answer that cannot be read, or that holds no list of lots, is a
// failure said on the page (never "no lots"), and another try shows the lots.
TEST_F(Market, AnAnswerWithoutItsLotsIsAFailureShownAsOne) {
  const std::pair<const char*, QByteArray> cases[] = {
      {"cut short", R"({"items":[{"type":"uname","key":"alpha")"},
      {"lots not a list", R"({"items":{"type":"uname"},"cur":"ЦЮ"})"},
      {"no lots at all", R"({"cur":"ЦЮ"})"},
      {"not an object", R"([{"type":"uname","key":"alpha"}])"},
  };
  // The status is 200 in each case, so the failure has to be found in the body: the first is not
  // valid JSON, while the others parse but have no array under items. The view is mounted anew per
  // case, so no message is carried over from the case before.
  for (const auto& [name, body] : cases) {
    overrides["^/api/mod/market$"] = core::HttpResponse::answer(200, body);
    mount(MixedMarket{"all", nullptr, [] {}, [] {}});
    settle(200);
    EXPECT_TRUE(shows("Не получилось прочитать ответ сервера")) << name;
    EXPECT_FALSE(shows("Лотов пока нет")) << name;
    overrides.clear();
    ASSERT_TRUE(h->tap("Повторить")) << name;
    settle(200);
    EXPECT_FALSE(shows("Не получилось прочитать ответ сервера")) << name;
    // The lots' names are not known here, so any text ending in the currency serves as proof that
    // rows were drawn.
    const auto prices = h->findAll(
        [](const ui::Node& n) { return n.name() == QLatin1String("Text") && n.elem->text().endsWith(u" ЦЮ"); });
    EXPECT_FALSE(prices.empty()) << name << ": the lots are shown";
  }
}

// A seller named with Arabic letters, an override and 500 emoji, with an
// override that turns "exe.jpg" around, or with 20 000 letters without a
// break: one line in the lot's row, and the price beside it stays whole on
// screen.
TEST_F(Market, AHostileSellerNameKeepsToOneLineInItsRow) {
  // U+202E is the right-to-left override, which reverses the order of the text drawn after it. The
  // emoji lies outside the basic plane and takes two QChars, so the name comes to 4 + 1 + 1000 =
  // 1005 QChars; cutting it at an arbitrary index could split a pair.
  QString flood = QStringLiteral("محمد") + QChar(0x202E);
  for (int i = 0; i < 500; ++i) flood += QString::fromUcs4(U"😀", 1);
  // Drawn from right to left after the override, this reads "exe.jpg evil".
  const QString spoof = QString(QChar(0x202E)) + QStringLiteral("live gpj.exe");
  const QString unbroken = QString(20'000, u'Ж');  // 20 000 letters without a break
  auto lot = [](const QString& name, const QString& nick) {
    return QJsonObject{{"type", "uname"}, {"key", name}, {"price", 500}, {"mine", false}, {"tier", "rare"},
                       {"d", QJsonObject{{"name", name}, {"tier", "rare"},
                                         {"seller", QJsonObject{{"pub", "p1"}, {"nick", nick}}}}}};
  };
  answer("^/api/mod/market$", 200,
         {{"items", QJsonArray{lot("alpha", "Олег"), lot("bravo", flood), lot("gamma", spoof), lot("delta", unbroken)}},
          {"cur", "ЦЮ"},
          {"counts", QJsonObject{{"gift", 0}, {"num", 0}, {"uname", 4}}}});
  mount(MarketScreen{true});
  settle(200);
  // An ordinary nick gives the height of one line. The bound of 1.5 times leaves room for the
  // taller fallback fonts of Arabic and emoji, while two lines would be about twice as high and
  // fail.
  const auto plain = h->find("Олег");
  ASSERT_TRUE(plain);
  for (const QString& nick : {flood, spoof, unbroken}) {
    const auto f = h->find(nick);
    ASSERT_TRUE(f) << nick.left(8).toStdString();
    EXPECT_LT(f.frame.height(), 1.5 * plain.frame.height());
    EXPECT_LE(f.frame.right(), 390.5);
  }
  for (const auto& price : h->findAll(QStringLiteral("500 ЦЮ"))) EXPECT_LE(price.frame.right(), 390.5);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/market-hostile-seller.png");
}

TEST_F(Market, BuyAUsernameLotAndMakeItTheHandle) {
  mount(MarketScreen{true});
  ASSERT_TRUE(tapIn(QStringLiteral("Юзернеймы · 8")));
  settle();
  EXPECT_TRUE(h->find("Мои юзернеймы"));
  EXPECT_FALSE(h->find("Мои номера"));
  shotAs("market-unames");
  ASSERT_TRUE(h->scrollTo("@chaika", QPointF(195, 600)));
  ASSERT_TRUE(h->tap("@chaika"));
  settle();
  ASSERT_TRUE(shows("Лот"));
  // The price is copied before the purchase, as the lot's record changes with it. The button, the
  // question, the balance and the request body below are all held against this one value.
  const qint64 price = world().name("chaika")->sale;
  const QString buy = QStringLiteral("Купить за ") + core::Fmt::n(price) + " ЦЮ";
  ASSERT_TRUE(shows(buy));
  shotAs("lot-uname");
  ASSERT_TRUE(h->tap(buy));
  settle();
  ASSERT_TRUE(shows(QStringLiteral("Купить @chaika за ") + core::Fmt::n(price) + " ЦЮ?"));
  shotAs("lot-uname-confirm");
  const qint64 before = me().balance;
  ASSERT_TRUE(h->tap("Купить"));
  settle(200);
  EXPECT_EQ(vm->toast(), std::optional<QString>("@chaika куплен"));
  EXPECT_EQ(world().name("chaika")->owner, svc->state().mePub);
  EXPECT_EQ(me().balance, before - price);
  const auto bought = sent("/api/mod/uname/buy");
  ASSERT_EQ(bought.size(), 1u);
  // The request id differs from run to run, so it is removed before comparing. The price the buyer
  // saw is sent along with the name, which lets the service refuse if the lot's price has changed
  // meanwhile; RefusalsShowTheServiceText covers that case.
  EXPECT_EQ(testsupport::withoutRid(body(bought[0])), (QJsonObject{{"name", "chaika"}, {"price", price}}));
  EXPECT_FALSE(shows("Лот")) << "the sheet closed";

  // Own usernames: the claim shop from the chip, the detail, the handle.
  ASSERT_TRUE(tapIn("Мои юзернеймы"));
  settle();
  ASSERT_TRUE(shows("NFT-юзернеймы"));
  ASSERT_TRUE(h->scrollTo("@chaika", QPointF(195, 600)));
  ASSERT_TRUE(h->tap("@chaika"));
  settle();
  ASSERT_TRUE(shows("в коллекции"));
  shotAs("uname-detail");
  // The results of the taps are not checked, since the button may be busy or gone after the first
  // one. What counts is the single request below.
  for (int i = 0; i < 3; ++i) h->tap("Сделать юзернеймом профиля");  // impatient: one request all the same
  settle(200);
  EXPECT_EQ(sent("/api/mod/handle").size(), 1u);
  EXPECT_EQ(vm->toast(), std::optional<QString>("@chaika теперь в профиле"));
  EXPECT_EQ(me().handle, "chaika");
  // hnft is read twice in this test: here from the service's account and further down from the
  // view model's copy. The second is true only if the client fetched the account after the change.
  EXPECT_TRUE(me().hnft);
  EXPECT_TRUE(shows("в профиле"));
  EXPECT_FALSE(shows("Сделать юзернеймом профиля"));
  EXPECT_TRUE(vm->me()->hnft) << "the account reloaded";
}

TEST_F(Market, DrawAndRevealSendOnePerTap) {
  mount(AnonShop{[] {}});
  settle();
  // Looks at the number the world will hand out next without drawing it, so the reveal can be
  // checked exactly although the draw is a matter of chance. It must be read before the tap, which
  // uses that number up.
  const auto next = world().peek();
  ASSERT_TRUE(shows("Выбить номер · 250 ЦЮ"));
  shotAs("anon-shop");
  const qint64 before = me().balance;
  // Three quick clicks must cost one draw: a single request, and 250 off the balance once.
  tripleClick("Выбить номер · 250 ЦЮ");
  EXPECT_EQ(sent("/api/mod/anum/buy").size(), 1u);
  EXPECT_EQ(me().balance, before - 250);
  ASSERT_TRUE(shows("Новый номер"));
  EXPECT_TRUE(shows(next.fmt));
  EXPECT_TRUE(shows(QStringLiteral("Шанс такого номера: ") + pctText(next.pct)));
  shotAs("anon-reveal");
  ASSERT_TRUE(h->tap("Сделать основным"));
  settle(200);
  EXPECT_FALSE(shows("Сделать основным"));
  EXPECT_EQ(me().anon.value("num").toString(), next.num);
  ASSERT_TRUE(h->tap("Готово"));
  settle();
  EXPECT_TRUE(shows("показывается в профиле"));
}

TEST_F(Market, ListANumberThenWithdrawIt) {
  mount(AnonShop{[] {}});
  settle();
  // The demo account's number in reserve: neither shown nor listed.
  const standin::MarketWorld::Num* spare = nullptr;
  // There is no break, so the last matching number wins; any would do. The fields needed later are
  // copied into num and fmt, as the pointer leads into the world's own list.
  for (const auto& n : world().nums)
    if (n.owner == svc->state().mePub && !n.active && n.sale == 0) spare = &n;
  ASSERT_TRUE(spare);
  const QString num = spare->num, fmt = spare->fmt;
  ASSERT_TRUE(h->scrollTo(fmt, QPointF(195, 600)));
  ASSERT_TRUE(h->tap(fmt));
  settle();
  ASSERT_TRUE(shows("Продать на маркете"));
  shotAs("anon-detail");
  ASSERT_TRUE(h->tap("Продать на маркете"));
  settle();
  ASSERT_TRUE(shows("Продать номер"));
  EXPECT_TRUE(shows("Укажи цену. Комиссия маркета 5% берётся с продавца."));
  EXPECT_FALSE(enabled("Выставить на маркет"));
  // 4 is one below the lowest price. The field keeps it, and the next input is added after it.
  typeInto(0, "4");
  EXPECT_TRUE(shows("Цена от 5 до 1 000 000 ЦЮ"));
  EXPECT_FALSE(enabled("Выставить на маркет"));
  h->key(Qt::Key_End);
  // Typed at the end of "4", this makes "4 500", read as 4500 because the space is dropped. The
  // fee is 5% of 4500 = 225, which leaves the seller 4500 - 225 = 4275.
  h->type(" 500");
  settle();
  EXPECT_TRUE(shows("Ты получишь 4 275 ЦЮ, комиссия 5% (225)"));
  shotAs("sell-number");
  tripleClick("Выставить на маркет");
  EXPECT_EQ(sent("/api/mod/anum/sell").size(), 1u);
  EXPECT_EQ(vm->toast(), std::optional<QString>("Номер на маркете за 4 500 ЦЮ"));
  EXPECT_EQ(world().num(num)->sale, 4500);
  ASSERT_TRUE(shows("Снять лот"));
  EXPECT_TRUE(shows("Изменить цену"));
  // Withdrawing sets the sale back to 0, the world's mark for a number that is not listed, and the
  // sheet offers to sell again without being reopened.
  ASSERT_TRUE(h->tap("Снять лот"));
  settle(200);
  EXPECT_EQ(world().num(num)->sale, 0);
  EXPECT_EQ(vm->toast(), std::optional<QString>("Снято с продажи"));
  EXPECT_TRUE(shows("Продать на маркете"));
}

TEST_F(Market, ClaimAUsername) {
  mount(UnameShop{[] {}});
  settle();
  // The current handle is offered and checked.
  EXPECT_TRUE(shows("Юзернейм (твой сейчас: @dima_volkov)"));
  // The name is checked a while after the field changes, not at once. settle(400) outlasts that
  // wait, whereas the settle() before it does not, which is why "Проверяю…" can be seen further
  // down.
  settle(400);
  EXPECT_TRUE(shows("@dima_volkov уже твой. Он станет NFT."));
  auto f = named("TextField");
  ASSERT_TRUE(h->tap(f[0]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  // Spaces and @ signs are removed before asking, but the letter case is sent as typed: the query
  // holds Mishka_99. The answer, the claim and the world's record use the lower-case mishka_99.
  h->type(" @@Mishka_99 ");
  h->settle();
  EXPECT_TRUE(shows("Проверяю…"));
  settle(400);
  const auto checks = sent("/api/mod/uname/check");
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(QUrlQuery(checks.back().url).queryItemValue("n"), "Mishka_99");
  ASSERT_TRUE(shows("@mishka_99 свободно · Обычный"));
  shotAs("uname-shop");
  ASSERT_TRUE(h->tap("Заклеймить · 500 ЦЮ"));
  settle();
  ASSERT_TRUE(shows("Заклеймить @mishka_99 за 500 ЦЮ?"));
  ASSERT_TRUE(h->tap("Заклеймить"));
  settle(300);
  EXPECT_EQ(vm->toast(), std::optional<QString>("@mishka_99 теперь NFT"));
  ASSERT_TRUE(world().name("mishka_99"));
  EXPECT_TRUE(shows("NFT-юзернейм")) << "the new username's detail";

  // Taken names and refused ones.
  mount(UnameShop{[] {}});
  // The freshly mounted shop checks the current handle first. Waiting for that keeps its answer
  // from mixing with the one for the name typed next.
  settle(400);
  f = named("TextField");
  ASSERT_TRUE(h->tap(f[0]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("anya_kuz");
  settle(400);
  EXPECT_TRUE(shows("Занято"));
  EXPECT_FALSE(enabled("Заклеймить · 500 ЦЮ"));
  h->key(Qt::Key_A, Qt::ControlModifier);
  // Breaks two of the rules at once: two characters where three are the least, and a digit in
  // first place.
  h->type("1x");
  settle(400);
  EXPECT_TRUE(shows("Латиница, цифры и _, от 3 до 32 знаков, первая буква"));
  h->key(Qt::Key_A, Qt::ControlModifier);
  // Nothing is left of this input once it is cleaned. The request count is read right after typing
  // and again after the wait, so a check sent for an empty name would show as a difference.
  h->type(" @ ");
  const std::size_t asked = sent("/api/mod/uname/check").size();
  settle(400);
  EXPECT_EQ(sent("/api/mod/uname/check").size(), asked) << "nothing to ask about";
}

TEST_F(Market, RefusalsShowTheServiceText) {
  // The view is empty because the stores are driven directly through run(). This gets past the
  // buttons that would be disabled for such input and lets the service's own refusals come
  // through.
  mount(ui::View());
  auto anon = std::make_shared<AnonVm>();
  auto uname = std::make_shared<UnameVm>();
  const auto& nums = world().nums;
  QString other, mineListed;
  qint64 otherSale = 0;
  // Takes the first number that is on sale and belongs to someone else. It serves both for buying
  // at a wrong price and for selling what the account does not own.
  for (const auto& n : nums) {
    if (n.sale > 0 && n.owner != svc->state().mePub && other.isEmpty()) {
      other = n.num;
      otherSale = n.sale;
    }
  }
  struct Case {
    std::shared_ptr<CollectVmBase> s;
    QString path;
    QJsonObject body;
    const char* toast;
  };
  // The first price is one above the real one, so it counts as changed. In the fourth case 4 is
  // below the minimum of 5, and the expected text has "1000000" without spaces, unlike the
  // client's own hint "1 000 000", which shows that the service's words are passed on as they
  // came.
  const Case cases[] = {
      {anon, "/api/mod/anmarket/buy", {{"num", other}, {"price", otherSale + 1}}, "Цена лота изменилась"},
      {anon, "/api/mod/anmarket/buy", {{"num", "666000"}, {"price", 5}}, "Лот уже продан"},
      {anon, "/api/mod/anum/sell", {{"num", other}, {"price", 100}}, "Это не твоё"},
      {uname, "/api/mod/uname/sell", {{"name", "volkov"}, {"price", 4}}, "Цена от 5 до 1000000 ЦЮ"},
      {uname, "/api/mod/uname/give", {{"name", "volkov"}, {"to", "nobody"}}, "Пользователь не найден"},
      {uname, "/api/mod/uname/claim", {{"name", "anya_kuz"}}, "Имя уже занято"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(run(c.s, c.path, c.body)) << c.toast;
    EXPECT_EQ(vm->toast(), std::optional<QString>(QString::fromUtf8(c.toast)));
    h->advance(2500);
  }
  // Set after the table has run, so a lack of money cannot be the reason for a refusal there. 10
  // is less than the 250 a draw costs.
  me().balance = 10;
  EXPECT_FALSE(run(anon, "/api/mod/anum/buy", {}));
  EXPECT_EQ(vm->toast(), std::optional<QString>("Не хватает ЦЮ"));
}

TEST_F(Market, ALostAnswerReloadsAndTheRetryIsTheSameRequest) {
  mount(ui::View());
  auto s = std::make_shared<UnameVm>();
  const qint64 before = me().balance;
  // The service carries out the claim and just the answer goes missing. That is why the caller
  // sees a failure while the name is owned and 500 has been paid.
  loseNext("^/api/mod/uname/claim$");
  EXPECT_FALSE(run(s, "/api/mod/uname/claim", {{"name", "zorro"}}));
  EXPECT_EQ(vm->toast(), std::optional<QString>(core::lostAnswerText()));
  EXPECT_TRUE(s->item("zorro")) << "the store was loaded again and shows the claim";
  EXPECT_EQ(me().balance, before - 500);
  // Another try carries the same request id: the service does not charge twice.
  EXPECT_TRUE(run(s, "/api/mod/uname/claim", {{"name", "zorro"}}));
  EXPECT_EQ(me().balance, before - 500);
  const auto claims = sent("/api/mod/uname/claim");
  ASSERT_EQ(claims.size(), 2u);
  // Both requests reached the service, and the equal rid is how it knows the second for a repeat.
  // With a new id on the retry the claim would be taken as another one.
  EXPECT_EQ(body(claims[0]).value("rid"), body(claims[1]).value("rid"));
  // Two taps at once: the second sends nothing.
  bool first = false, second = true;
  (void)async::spawn([&]() -> async::Task<void> {
    // first and second start with the opposite of what is expected, so an action that never
    // finishes fails the test too. The second post runs into the first one still under way and
    // comes back empty without sending anything.
    auto t = s->post(*vm, "/api/mod/uname/sell", {{"name", "zorro"}, {"price", 900}});
    first = bool(co_await t);
  });
  (void)async::spawn([&]() -> async::Task<void> {
    auto t = s->post(*vm, "/api/mod/uname/sell", {{"name", "zorro"}, {"price", 900}});
    second = bool(co_await t);
  });
  settle(200);
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_EQ(sent("/api/mod/uname/sell").size(), 1u);
}

TEST_F(Market, NumberMarketAndItsLot) {
  auto s = std::make_shared<AnonVm>();
  mount(AnonMarket{s, [] {}});
  settle();
  // The whole query is compared, so the order of the parameters matters, and tier must be left out
  // while no tier is chosen.
  EXPECT_EQ(sent("/api/mod/anmarket").back().url.query(), "sort=new");
  EXPECT_TRUE(shows("На счёте: 12 450 ЦЮ"));
  shotAs("anon-market");
  ASSERT_TRUE(h->tap("Эпические"));
  settle();
  EXPECT_EQ(sent("/api/mod/anmarket").back().url.query(), "sort=new&tier=epic");
  ASSERT_TRUE(h->tap("+666 42 424"));
  settle();
  ASSERT_TRUE(shows("Лот"));
  EXPECT_TRUE(shows("Шанс выпадения"));
  shotAs("lot-number");
}

// A long number keeps all its digits beside a long price, and another tier
// or sort starts the list at its top.
TEST_F(Market, NumberRowsKeepTheirDigitsAndAFilterStartsAtTheTop) {
  QJsonArray items;
  items.append(QJsonObject{{"num", "66677777777"}, {"fmt", "+666 777 77 77"}, {"tier", "legend"}, {"sale", 1000000}});
  // Forty short rows make the list long enough to scroll. The index is padded to three digits, so
  // i = 7 gives num 600007 and the text "+600 007".
  for (int i = 0; i < 40; ++i)
    items.append(QJsonObject{{"num", QString::number(600000 + i)}, {"fmt", QStringLiteral("+600 %1").arg(i, 3, 10, QChar('0'))},
                             {"tier", "rare"}, {"sale", 500}});
  // This answer is the same whatever the query, so the long number is still the first row after
  // the tier is changed and its position can be compared.
  answer("/api/mod/anmarket$", 200, QJsonObject{{"items", items}});
  auto s = std::make_shared<AnonVm>();
  mount(AnonMarket{s, [] {}});
  settle();
  const auto number = h->find("+666 777 77 77");
  ASSERT_TRUE(number);
  // U+2026 is the ellipsis that ends a text cut short for lack of room; find() still finds the row
  // by its full text.
  EXPECT_FALSE(number.text.endsWith(QChar(0x2026))) << qPrintable(number.text);
  EXPECT_TRUE(shows("1 000 000 ЦЮ"));
  shot("anon-market-long-number");
  // Rows and chips light under a resting pointer, as elsewhere in the app.
  for (const QString& text : {QStringLiteral("+666 777 77 77"), QStringLiteral("Эпические")}) {
    h->tree().hover().move(h->find(text).frame.center());
    settle();
    EXPECT_GE(h->tree().hover().count(), 1u) << qPrintable(text);
    h->tree().hover().leave();
    settle();
  }

  // Remembers where the first row stands before scrolling. The check that it moved up by more than
  // 100 comes first, since otherwise a list that never scrolled would pass the comparison at the
  // end.
  const double top = number.frame.top();
  for (int i = 0; i < 6; ++i) h->scroll(number.frame.center() + QPointF(0, 200), -300);
  settle();
  ASSERT_LT(h->find("+666 777 77 77").frame.top(), top - 100) << "the list did not scroll";
  ASSERT_TRUE(h->tap("Эпические"));
  settle(400);
  EXPECT_DOUBLE_EQ(h->find("+666 777 77 77").frame.top(), top);
}

TEST_F(Market, ProfileBlocks) {
  core::Profile p;
  p.pub = "x1";
  p.nick = "Лев";
  mount(ProfileIds{p, false});
  EXPECT_TRUE(h->findAll([](const ui::Node& n) { return n.name() == "FlowRow"; }).empty()) << "no card at all";

  p.handle = "Volkov";
  // The handle is "Volkov" and the username "volkov". They count as the same name whatever the
  // case, so the card shows the handle as written and lists just @kot under "а также".
  p.unames = {core::UnameRow{"volkov", "rare", 0, 500, 0}, core::UnameRow{"kot", "myth", 0, 900, 1200}};
  p.anon = core::AnonNum{"6661000", "+666 1000", "legend", "", 0.9, 0, 250};
  mount(ProfileIds{p, false});
  EXPECT_TRUE(shows("Имя пользователя"));
  EXPECT_TRUE(shows("@Volkov"));
  EXPECT_TRUE(shows("а также"));
  EXPECT_TRUE(shows("@kot"));
  EXPECT_FALSE(shows("@volkov")) << "the handle's username is not repeated";
  EXPECT_TRUE(shows("Анонимный номер"));
  shotAs("profile-ids");
  ASSERT_TRUE(h->tap("@kot"));
  settle(600);
  EXPECT_TRUE(shows("коллекционное имя пользователя, принадлежащее"));
  EXPECT_TRUE(shows("Открыть на маркете"));
  shotAs("nft-card");
  ASSERT_TRUE(h->tap("Открыть на маркете"));
  settle();
  EXPECT_TRUE(vm->marketOpen());
  EXPECT_FALSE(vm->profile());

  // Without a handle no username is held back as a repeat, so both are listed under the plural
  // heading, and a comma follows each but the last.
  p.handle.clear();
  p.anon.reset();
  mount(ProfileIds{p, true});
  EXPECT_TRUE(shows("Имена пользователя"));
  EXPECT_TRUE(shows("@volkov,"));
  EXPECT_TRUE(shows("@kot"));

  // Thousands of usernames (a profile the service got wrong): the first
  // ones, then how many more, each tap showing another batch.
  p.unames.clear();
  for (int i = 0; i < 20000; ++i) p.unames.push_back(core::UnameRow{"name" + QString::number(i), "rare", 0, 500, 0});
  mount(ProfileIds{p, true});
  const int first = ProfileIds::kNamesShown;
  // Counts the names drawn by their leading @. The link to the remaining names has none, so it is
  // not counted.
  const auto chips = [&] {
    return h->findAll([](const ui::Node& n) { return n.name() == "Text" && n.elem->text().startsWith(u'@'); }).size();
  };
  EXPECT_EQ(chips(), std::size_t(first));
  // Names are numbered from 0, so the last one in the first batch is first - 1. It has no comma
  // although more names follow behind the link.
  EXPECT_TRUE(h->find("@name" + QString::number(first - 1)));
  EXPECT_FALSE(h->find("@name" + QString::number(first - 1) + ",")) << "the last chip shown has no comma";
  EXPECT_TRUE(h->find("@name0,"));
  const QString more = QStringLiteral("и ещё ") + core::Fmt::n(20000 - first);
  ASSERT_TRUE(shows(more));
  shotAs("profile-ids-many");
  ASSERT_TRUE(h->tap(more));
  settle();
  // A tap adds a batch as large as the first, so the names shown double and the number left falls
  // to 20000 - 2 * first.
  EXPECT_EQ(chips(), std::size_t(2 * first));
  EXPECT_TRUE(shows(QStringLiteral("и ещё ") + core::Fmt::n(20000 - 2 * first)));

  // Without a number the block must not leave even its heading behind.
  mount(AnonBlock{std::nullopt, false});
  EXPECT_FALSE(shows("АНОНИМНЫЙ НОМЕР"));
  mount(AnonBlock{core::AnonNum{"6667777777", "+666 777 7777", "myth", "", 0.1, 0, 250}, true});
  EXPECT_TRUE(shows("АНОНИМНЫЙ НОМЕР"));
  EXPECT_TRUE(shows("Мифический"));
  shotAs("anon-block");
}

}  // namespace
