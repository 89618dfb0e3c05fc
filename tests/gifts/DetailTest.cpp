// The gift detail: its table of facts, its texts, and every action against
// the stand-in, with refusals, hurried clicks, lost answers and answers that
// come after the gift changed.

#include "DetailFixture.h"
#include "chats/ConvScreen.h"
#include "core/Fmt.h"
#include "core/Intent.h"
#include "support/Rid.h"
#include "support/Screen.h"

namespace giftstest {
namespace {

using gifts::GiftDetail;
using gifts::GvInputs;
using gifts::gvRows;

// Dereferences the parse result unchecked, so it must be given well-formed JSON text; the callers
// below pass literals.
core::Rec rec(const char* json) { return *core::parseRec(QByteArray(json)); }

// Flattens each row to one string so a whole table compares in one check: key=value, then the chip
// in square brackets if there is one, then a star if the row can be tapped. "Модель=Закат[0,5%]"
// is a row with a chip and no tap.
QStringList texts(const std::vector<gifts::GvR>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.k + u'=' + r.v + (r.chip ? u'[' + *r.chip + u']' : QString()) + (r.tap ? "*" : "");
  return out;
}

TEST(GiftDetailTable, RowsOfOrdinaryAndUpgradedGifts) {
  // Read as seconds, 43200 is noon UTC on the first day of 1970. Half a day of room on either side
  // keeps the expected date the same in most local time zones.
  const core::Rec ordinary = rec(R"({"price": 1200, "ts": 43200})");
  GvInputs in{.fromNm = "Анна"};
  EXPECT_EQ(texts(gvRows(ordinary, in)),
            QStringList({"От кого=Анна", "Дата=1 янв. 1970", "Стоимость=1 200 ЦЮ"}));

  // The pm shares are in thousandths: 5 shows as 0,5% and 1000 as 100,0%. The backdrop is left out
  // on purpose and still gets its row, with an empty value and 0,0%. With ups at 0 the issued
  // count still reads 7/100, so the gift's own number counts towards it. The price row is called
  // Ценность here, not Стоимость.
  const core::Rec up = rec(R"({"price": 900, "ts": 43200, "limit": 100, "ups": 0,
      "u": {"n": 7, "rar": "epic", "odds": 2500,
            "model": {"n": "Закат", "pm": 5}, "sym": {"n": "Звезда", "pm": 1000}}})");
  // Giving the sender a tap action must change just that row: it gains the star in the expected
  // list, the others stay without one.
  in.fromTap = [] {};
  EXPECT_EQ(texts(gvRows(up, in)),
            QStringList({"От кого=Анна*", "Дата=1 янв. 1970", "Модель=Закат[0,5%]", "Узор=Звезда[100,0%]",
                         "Фон=[0,0%]", "Наличие=7/100 выпущено", "Редкость=Эпический", "Шанс сочетания=1 из 2 500",
                         "Ценность=900 ЦЮ"}));

  // Each entry tells who is looking and what the owner row should then be. A null row means no
  // owner row is expected, and the table must begin with the sender instead.
  struct Owner {
    bool own;
    const char *meNick, *ownerNick, *ownerPub, *row;
  };
  const Owner owners[] = {
      {true, "", "", "", nullptr},                  // own, the account not loaded yet
      {true, "Дмитрий", "", "", "Владелец=Дмитрий*"},
      {false, "Дмитрий", "", "", nullptr},          // from the market: no owner told
      {false, "Дмитрий", "Лев", "lV5", "Владелец=Лев*"},
  };
  // An unknown rarity code keeps its row but leaves the value empty, while a limit of 0 drops the
  // availability row altogether. Both are checked for each owner case.
  const core::Rec plain = rec(R"({"u": {"n": 1, "rar": "nope"}, "limit": 0})");
  for (const Owner& o : owners) {
    GvInputs x{.own = o.own, .ownerPub = o.ownerPub, .ownerNick = o.ownerNick, .meNick = o.meNick, .fromNm = "?"};
    // A null row becomes a null QString, which ends with nothing, so the tap action is set just
    // for the cases whose expected text carries the star.
    if (QString(o.row).endsWith(u'*')) x.ownerTap = [] {};
    const QStringList rows = texts(gvRows(plain, x));
    EXPECT_EQ(rows.first(), o.row ? QString(o.row) : QStringLiteral("От кого=?")) << o.meNick << o.ownerNick;
    EXPECT_FALSE(rows.join(',').contains("Наличие"));
    EXPECT_TRUE(rows.contains("Редкость="));
  }
}

TEST(GiftDetailTable, SenderAndQuestions) {
  struct Case {
    const char* json;
    const char* sender;
  };
  // An empty nick counts as no nick, so it gives the hidden sender like an empty document does. A
  // name under "real" is added in brackets after the hidden sender's text.
  const Case cases[] = {
      {R"({"from": {"nick": "Анна", "pub": "a"}})", "Анна"},
      {R"({"from": {"nick": ""}})", "Скрытый отправитель"},
      {R"({"real": "Миша"})", "Скрытый отправитель (Миша)"},
      {R"({})", "Скрытый отправитель"},
  };
  for (const Case& c : cases) EXPECT_EQ(gifts::gvSenderName(rec(c.json)), QString::fromUtf8(c.sender)) << c.json;

  // Prepaid wins over the price: up_price is 300 here, yet the question must not mention a charge.
  EXPECT_EQ(GiftDetail::upgradeQuestion(rec(R"({"prepaid": true, "up_price": 300})")),
            "Улучшить подарок? Модель, фон и узор выпадут случайно.");
  EXPECT_EQ(GiftDetail::upgradeQuestion(rec(R"({"up_price": 1500})")),
            "Улучшить подарок? Модель, фон и узор выпадут случайно — спишется 1 500 ЦЮ.");
  EXPECT_EQ(GiftDetail::stateQuestion(rec(R"({"name": "Роза", "back": 50})")),
            "Сдать «Роза» государству за 50 ЦЮ? Подарок уйдёт насовсем.");
  // The number comes from the upgrade record: with n at 12 the name becomes «Роза №12», while the
  // same gift without "u" above keeps its bare name.
  EXPECT_EQ(GiftDetail::stateQuestion(rec(R"({"name": "Роза", "back": 50, "u": {"n": 12}})")),
            "Сдать «Роза №12» государству за 50 ЦЮ? Подарок уйдёт насовсем.");
  EXPECT_EQ(GiftDetail::buyQuestion(rec(R"({"name": "Торт", "sale": 1200, "u": {"n": 3}})")),
            "Купить «Торт №3» за 1 200 ЦЮ?");
  // The argument is in thousandths, so 15 is 1.5 percent, written with a decimal comma.
  EXPECT_EQ(gifts::gvPct(15), "1,5%");
}

// A caption of the upgraded hero too long for its line keeps its last word
// whole, also where the hero has no room for all its lines (a sender's name
// ending in a right-to-left word was cut to one letter of it); a short one
// is one text.
TEST(GiftDetailHero, ALongCaptionKeepsItsLastWordWhole) {
  // Glued to the 14-letter patronymic, the 21 letters make one 35-letter word just before the last
  // one, which uses up the narrow hero's room.
  const QString pad(21, QChar(u'я'));
  struct Case {
    const char* what;
    double width;
    // An empty last marks the caption that fits: it is expected as one text, and the checks on a
    // separate last word are skipped for it.
    QString nick, last;
  } cases[] = {
      {"short", 390, "Анна שלום", ""},
      {"right to left, squeezed", 320, "Александра Константиновна" + pad + " שלום", "שלום"},
      {"Arabic, squeezed", 320, "Александра Константиновна" + pad + " عبدالرحمن", "عبدالرحمن"},
      {"right to left, two lines", 390, "Александра Константиновна Преображенская-Милославская שלום", "שלום"},
      {"left to right, squeezed", 320, "Александра Константиновна" + pad + " Милославская", "Милославская"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    QJsonObject doc{{"id", 1}, {"gid", "diamond"}, {"name", "Алмаз"}, {"u", QJsonObject{{"n", 12}}},
                    {"from", QJsonObject{{"nick", k.nick}, {"pub", "p1"}}}};
    gifts::GvHeroIn in;
    in.doc = gifts::GiftFacts::parse(core::Rec(doc));
    in.ok3d = false;
    in.width = k.width;
    // The window is exactly as wide as the hero, so the frames found below can be compared
    // straight with 0 and k.width.
    auto h = testsupport::harnessIn(gifts::gvHero(in), {{k.width, 600}, 2});
    h->settle();
    if (k.last.isEmpty()) {
      EXPECT_TRUE(h->find("от " + k.nick));
      continue;
    }
    const auto last = h->find(k.last);
    ASSERT_TRUE(last) << qPrintable(h->dumpTree());
    // The found text must equal the word itself; a match inside a longer text, or a shortened form
    // of the word, fails here.
    EXPECT_EQ(last.text, k.last) << "shown whole";
    EXPECT_GE(last.frame.left(), 0);
    EXPECT_LE(last.frame.right(), k.width);
    // The rest of the caption must be exactly one text, and it must end to the left of the last
    // word. That holds for the Hebrew and Arabic words too, so their writing direction does not
    // move them to the front of the caption.
    const auto head = h->findAll([&](const ui::Node& n) { return n.elem && n.elem->text().startsWith("от Александра"); });
    ASSERT_EQ(head.size(), 1u);
    EXPECT_LT(head[0].frame.right(), last.frame.left());
    if (&k == &cases[1]) h->png(QStringLiteral(KELVO_TEST_OUT) + "/gift-caption-rtl.png");
  }
}

// What the hero draws of a spoilt document: an upgrade record of another
// kind is none, and a backdrop or model it does not tell has the usual
// colours and no filter.
TEST(GiftDetailFacts, HeroPartsOfSpoiltDocuments) {
  struct Case {
    const char* name;
    const char* json;
    bool upgraded;
    const char* filter;
    const char* c1;
    const char* c2;
    bool hasFrom;
  };
  // What counts is the JSON kind, not the content. An object under "u" makes the gift upgraded
  // even if its parts are unusable, and an empty object under "from" still counts as a sender,
  // while a text or a list does neither. The two colours fall back separately: a null c1 takes the
  // default while the told c2 is kept.
  const Case cases[] = {
      {"ordinary", R"({"gid":"rose"})", false, "none", "#3a4d8f", "#0b1030", false},
      {"upgrade a text", R"({"u":"x","from":"anna"})", false, "none", "#3a4d8f", "#0b1030", false},
      {"upgrade a list", R"({"u":[{"n":1}],"from":[]})", false, "none", "#3a4d8f", "#0b1030", false},
      {"parts missing", R"({"u":{"n":"4"},"from":{}})", true, "none", "#3a4d8f", "#0b1030", true},
      {"parts of another kind", R"({"u":{"bd":"red","model":7,"sym":[]}})", true, "none", "#3a4d8f", "#0b1030", false},
      {"told", R"({"u":{"bd":{"c1":"#111","c2":"#222"},"model":{"f":"v:gold"}}})", true, "v:gold", "#111", "#222", false},
      {"one colour told", R"({"u":{"bd":{"c2":"#222","c1":null}}})", true, "none", "#3a4d8f", "#222", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const gifts::GiftFacts f = gifts::GiftFacts::parse(rec(c.json));
    EXPECT_EQ(f.upgraded, c.upgraded);
    EXPECT_EQ(f.filter, QString::fromUtf8(c.filter));
    EXPECT_EQ(f.bdC1, QString::fromUtf8(c.c1));
    EXPECT_EQ(f.bdC2, QString::fromUtf8(c.c2));
    EXPECT_EQ(f.hasFrom, c.hasFrom);
  }
  // A number sent as text is still read: "4" gives 4.
  EXPECT_EQ(gifts::GiftFacts::parse(rec(R"({"u":{"n":"4"}})")).number, 4);
}

// Upgrading differs from the other owner actions: the screen reports a change but does not close,
// and goes on with the upgraded gift the service made.
TEST_F(DetailTest, OwnOrdinaryGiftUpgradesInPlace) {
  const qint64 id = giftOf(mePub(), "bear", false);
  mount(detail(giftDoc(id), true));
  EXPECT_TRUE(shows("Подарок тебе"));
  EXPECT_TRUE(shows("Плюшевый мишка · лимитный тираж 5 000"));
  EXPECT_TRUE(h->find("Подарок виден в профиле. "));
  ASSERT_TRUE(h->tap(h->findId("gvMore")));
  settle();
  EXPECT_TRUE(shows("Сдать государству · 125 ЦЮ"));
  h->dismiss();
  settle();
  const qint64 before = me().balance;
  ASSERT_TRUE(tapDown("Улучшить · 300 ЦЮ"));
  EXPECT_TRUE(shows("Улучшить подарок? Модель, фон и узор выпадут случайно — спишется 300 ЦЮ."));
  ASSERT_TRUE(h->tap("Улучшить"));
  settle(400);
  ASSERT_EQ(sent("/api/mod/gift/upgrade").size(), 1u);
  // The request id is taken out before comparing, since it is made for the request and cannot be
  // written down in advance.
  EXPECT_EQ(testsupport::withoutRid(body(sent("/api/mod/gift/upgrade")[0])), QJsonObject({{"id", id}}));
  EXPECT_EQ(me().balance, before - 300);
  EXPECT_EQ(toast(), "Подарок улучшен");
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(closed, 0);  // the screen stays, now with the upgraded gift
  // The number is read back from the gift world after the upgrade, because the service assigns it
  // and the test cannot know it beforehand.
  const qint64 n = standin::giftWorld(svc->state()).gift(id)->u.value("n").toInteger();
  EXPECT_TRUE(h->find("#" + QString::number(n)));
  EXPECT_TRUE(h->find("Передать"));
  EXPECT_FALSE(h->find("Подарок тебе"));
}

// Each case drives the screen through its steps and then meets the same checks: one request to the
// path, the expected body, the toast, one onChanged and one onClose.
TEST_F(DetailTest, OwnerActionsPostOnceAndEndTheScreen) {
  struct Case {
    const char* gid;
    bool upgraded;
    // The steps get the fixture as an argument and reach it through its public helpers. An ASSERT
    // inside a step leaves only that lambda, so after a failed step the common checks below still
    // run.
    std::function<void(DetailTest&)> steps;
    const char* path;
    std::function<QJsonObject(qint64)> sentBody;
    const char* toast;
  };
  // The demo bear is shown in the profile and the heart is hidden, so the same control sends hide
  // as true for one and false for the other.
  const Case cases[] = {
      {"bear", false, [](DetailTest& t) { ASSERT_TRUE(t.tapDown("Скрыть ›")); }, "/api/mod/gift/hide",
       [](qint64 id) { return QJsonObject{{"id", id}, {"hide", true}}; }, "Скрыто из профиля"},
      {"heart", false, [](DetailTest& t) { ASSERT_TRUE(t.tapDown("Показать ›")); }, "/api/mod/gift/hide",
       [](qint64 id) { return QJsonObject{{"id", id}, {"hide", false}}; }, "Снова в профиле"},
      {"diamond", true, [](DetailTest& t) { ASSERT_TRUE(t.h->tap("Носить")); }, "/api/mod/gift/wear",
       [](qint64 id) { return QJsonObject{{"id", id}}; }, "Подарок надет — виден в профиле и рядом с ником"},
      {"bear", false,
       [](DetailTest& t) {
         ASSERT_TRUE(t.h->tap(t.h->findId("gvNote")));
         ASSERT_TRUE(t.shows("Сдать «Плюшевый мишка» государству за 125 ЦЮ? Подарок уйдёт насовсем."));
         // Three clicks land on the confirming button before the clock moves on. The size check of
         // 1 below proves that the later clicks start no second request.
         t.tripleClick("Сдать");
       },
       "/api/mod/gift/state", [](qint64 id) { return QJsonObject{{"id", id}}; },
       "Подарок сдан, на счёт пришло 125 ЦЮ"},
      {"diamond", true,
       [](DetailTest& t) {
         // The fixture keeps priceStart at -1 until the price dialog is built, so 0 shows both
         // that it was opened and that an unlisted gift starts with no price.
         ASSERT_TRUE(t.h->tap("Продать"));
         EXPECT_EQ(t.priceStart, 0);
         EXPECT_EQ(t.priceWhat, QStringLiteral("Бриллиант №8"));
         t.tripleClick("Цена 700");
       },
       "/api/mod/gmarket/list", [](qint64 id) { return QJsonObject{{"id", id}, {"price", 700}}; },
       "Подарок на маркете за 700 ЦЮ"},
      {"diamond", true,
       [](DetailTest& t) {
         ASSERT_TRUE(t.h->tap("Передать"));
         t.settle(600);
         // The picker confirms the person itself.
         EXPECT_EQ(t.pickWhat, QStringLiteral("Бриллиант"));
         // The picker gives its choice at once, without another question from the detail, so this
         // tap is what sends the transfer and is the one to hurry.
         t.tripleClick("Выбрать Анну");
       },
       "/api/mod/gift/transfer", [](qint64 id) { return QJsonObject{{"id", id}, {"to", "aN8xK2pQr5Lm"}}; },
       "Подарок передан"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // GoogleTest makes one fixture for the whole test, so later cases rebuild it by hand. TearDown
    // drops the screen before the view model; the new transport starts with an empty request log,
    // which the count of one relies on; and the view model must exist again before SetUp, which
    // signs it in.
    if (&c != cases) {  // a fresh world for each action
      TearDown();
      closed = changed = 0;
      overrides.clear();
      fake = std::make_shared<core::FakeTransport>();
      vm = std::make_unique<core::AppVm>(prefs, net);
      SetUp();
    }
    // Looked up after the rebuild, since the id has to belong to the world this case runs against.
    const qint64 id = giftOf(mePub(), c.gid, c.upgraded);
    mount(detail(giftDoc(id), true));
    c.steps(*this);
    settle(400);
    ASSERT_EQ(sent(c.path).size(), 1u);
    EXPECT_EQ(testsupport::withoutRid(body(sent(c.path)[0])), c.sentBody(id));
    EXPECT_EQ(toast(), QString::fromUtf8(c.toast));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(closed, 1);
  }
}

TEST_F(DetailTest, TakingOffAWornGiftSendsZero) {
  const qint64 id = giftOf(mePub(), "diamond", true);
  // The flag is set in the world before giftDoc reads the gift, so the document on screen says it
  // is worn and the control reads Снять.
  standin::giftWorld(svc->state()).gift(id)->worn = true;
  mount(detail(giftDoc(id), true));
  ASSERT_TRUE(h->tap("Снять"));
  settle(400);
  ASSERT_EQ(sent("/api/mod/gift/wear").size(), 1u);
  // Wearing posts the gift's id, and taking off posts 0 to the same path.
  EXPECT_EQ(testsupport::withoutRid(body(sent("/api/mod/gift/wear")[0])), QJsonObject({{"id", 0}}));
  EXPECT_EQ(toast(), "Подарок снят");
}

TEST_F(DetailTest, ListedGiftOfTheOwnerRepricesAndUnlists) {
  const qint64 id = giftOf(mePub(), "diamond", true);
  // Listing the gift straight in the world, before its document is read, opens the screen with a
  // lot already running.
  standin::giftWorld(svc->state()).gift(id)->sale = 900;
  mount(detail(giftDoc(id), true));
  EXPECT_TRUE(shows("На маркете за 900 ЦЮ"));
  EXPECT_FALSE(h->find("Передать"));
  // The owner's menu of a listed gift offers no sale to the state.
  ASSERT_TRUE(h->tap(h->findId("gvMore")));
  settle();
  EXPECT_TRUE(shows("Скрыть из профиля"));
  EXPECT_TRUE(shows("Подарить такой же"));
  // The label is built from this gift's own return price, so its absence is checked against the
  // exact text the menu would show.
  EXPECT_FALSE(h->find("Сдать государству · " + core::Fmt::n(giftDoc(id).i64(u"back")) + " ЦЮ"));
  h->dismiss();
  settle();
  ASSERT_TRUE(h->tap("Цена"));
  // For a listed gift the dialog starts from the current price, not from 0 as for an unlisted one.
  EXPECT_EQ(priceStart, 900);
  // Cancelling the price must leave the screen open and its controls usable, because the unlisting
  // that follows is done from the same screen.
  ASSERT_TRUE(h->tap("Без цены"));
  settle();
  ASSERT_TRUE(h->tap("Снять лот"));
  settle(400);
  ASSERT_EQ(sent("/api/mod/gmarket/unlist").size(), 1u);
  EXPECT_EQ(toast(), "Снято с продажи");
  EXPECT_EQ(standin::giftWorld(svc->state()).gift(id)->sale, 0);
}

TEST_F(DetailTest, AnotherPersonsListedGiftIsBoughtOnce) {
  const core::Rec lot = giftDoc(9000);
  mount(detail(lot, false));
  EXPECT_TRUE(shows("Купить · 400 ЦЮ"));
  EXPECT_TRUE(h->find("Подарить такой же"));
  const qint64 before = me().balance;
  ASSERT_TRUE(h->tap("Купить · 400 ЦЮ"));
  ASSERT_TRUE(shows("Купить «Роза №12» за 400 ЦЮ?"));
  tripleClick("Купить");
  ASSERT_EQ(sent("/api/mod/gmarket/buy").size(), 1u);
  // The price the buyer saw goes along with the id, which lets the service refuse when the lot has
  // since become dearer; the refusals test below relies on that.
  EXPECT_EQ(testsupport::withoutRid(body(sent("/api/mod/gmarket/buy")[0])), QJsonObject({{"id", 9000}, {"price", 400}}));
  EXPECT_EQ(me().balance, before - 400);
  EXPECT_EQ(toast(), "Подарок куплен");
  EXPECT_EQ(closed, 1);
  // Giving the same goes to the presenter with the catalogue id.
  gaveAgain.clear();
  mount(detail(giftDoc(9001), false));
  ASSERT_TRUE(h->tap("Подарить такой же"));
  // The presenter gets the catalogue id "cake", not the id 9001 of the particular gift.
  EXPECT_EQ(gaveAgain, QStringList({"cake"}));
}

TEST_F(DetailTest, RefusalsLeaveTheScreenOpen) {
  struct Case {
    // An id of 0 stands for the demo account's own ordinary bear, looked up in the loop.
    qint64 id;
    bool own;
    std::function<void(DetailTest&)> setup;
    const char* control;
    const char* confirm;
    const char* error;
  };
  const Case cases[] = {
      {9000, false, [](DetailTest& t) { t.me().balance = 10; }, "Купить · 400 ЦЮ", "Купить", "Не хватает ЦЮ"},
      {9000, false, [](DetailTest&) {}, "Купить · 400 ЦЮ", "Купить", "Цена лота изменилась"},
      {0, true, [](DetailTest& t) { t.me().balance = 10; }, "Улучшить · 300 ЦЮ", "Улучшить", "Не хватает ЦЮ"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    const qint64 id = c.id ? c.id : giftOf(mePub(), "bear", false);
    // The document is read before the setup and the price change, so the screen goes on showing
    // 400 while the world already says 450.
    const core::Rec doc = giftDoc(id);
    c.setup(*this);
    // The second case: the seller changed the price after the screen opened.
    if (i == 1) standin::giftWorld(svc->state()).gift(9000)->sale = 450;
    closed = 0;
    mount(detail(doc, c.own));
    ASSERT_TRUE(tapDown(c.control));
    ASSERT_TRUE(h->tap(c.confirm));
    settle(400);
    EXPECT_EQ(toast(), QString::fromUtf8(c.error));
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(enabled(c.control));  // free for another try
    EXPECT_FALSE(h->find(QString::fromUtf8(c.confirm)));  // the confirmation went before the request
    ++i;
  }
}

TEST_F(DetailTest, ActionsWaitWhileARequestRuns) {
  const qint64 id = giftOf(mePub(), "diamond", true);
  fake->setDelayMs(2000);
  mount(detail(giftDoc(id), true));
  ASSERT_TRUE(h->tap("Носить"));
  settle(200);
  EXPECT_FALSE(enabled("Передать"));
  EXPECT_FALSE(enabled("Продать"));
  // The result of this tap is not asserted: the control may be disabled by now, and what matters
  // is that a single request was sent in the end.
  h->tap("Носить");
  settle(3000);
  EXPECT_EQ(sent("/api/mod/gift/wear").size(), 1u);
  EXPECT_EQ(closed, 1);
}

TEST_F(DetailTest, LostAnswerIsSettledByReloadingTheGift) {
  // The transfer went through, its answer did not come back: the reload
  // shows the gift is gone and the screen ends as after an answer.
  const qint64 id = giftOf(mePub(), "diamond", true);
  loseNext("^/api/mod/gift/transfer$", true);
  mount(detail(giftDoc(id), true));
  ASSERT_TRUE(h->tap("Передать"));
  settle(600);
  ASSERT_TRUE(h->tap("Выбрать Анну"));
  settle(600);
  EXPECT_EQ(sent("/api/mod/gift/transfer").size(), 1u);
  // Documents read by giftDoc bypass the transport and its log, so the one request counted here is
  // the reload the screen made by itself.
  EXPECT_EQ(sent("/api/mod/gift/" + QString::number(id)).size(), 1u);
  EXPECT_EQ(standin::giftWorld(svc->state()).gift(id)->owner, QStringLiteral("aN8xK2pQr5Lm"));
  EXPECT_EQ(toast(), "Подарок передан");
  EXPECT_EQ(closed, 1);
}

// The transfer's answer is lost and it did not go through; the reload that
// would settle it fails. Nothing tells the gift is gone but the service's
// own "not found": the gift stays on screen and the user hears the request
// may have gone through.
TEST_F(DetailTest, AReloadThatFailsNeverPassesForAGoneGift) {
  // These are ways for a reload to fail without the service saying the gift is gone. They include
  // a 404 with an HTML body, which is a gateway's, and successes that carry an error, no gift or
  // broken JSON.
  const struct {
    const char* name;
    core::HttpResponse answer;
  } reloads[] = {
      {"E500", core::HttpResponse::answer(500, R"({"error": "Сервис временно недоступен"})")},
      {"Gateway502", core::HttpResponse::answer(502, "<html><body>Bad gateway</body></html>")},
      {"Gateway404", core::HttpResponse::answer(404, "<html><body>Not found</body></html>")},
      {"RefusedInASuccess", core::HttpResponse::answer(200, R"({"error": "Подарок на проверке"})")},
      {"NoGiftInTheAnswer", core::HttpResponse::answer(200, R"({"ok": true})")},
      {"CutShort", core::HttpResponse::answer(200, R"({"item": {"id": 1, "na)")},
      {"Lost", core::HttpResponse::lost()},
  };
  const qint64 id = giftOf(mePub(), "diamond", true);
  for (const auto& k : reloads) {
    SCOPED_TRACE(k.name);
    closed = 0;
    // Clears the toast of the previous round, which has the same text and would otherwise satisfy
    // the check below.
    vm->say(QString());
    mount(detail(giftDoc(id), true));
    loseNext("^/api/mod/gift/transfer$", false);
    // Set after the document was read: giftDoc goes through the same overrides and would
    // dereference a failed answer. For the same reason they are cleared before the next round.
    overrides["^/api/mod/gift/\\d+$"] = k.answer;
    ASSERT_TRUE(h->tap("Передать"));
    settle(600);
    ASSERT_TRUE(h->tap("Выбрать Анну"));
    settle(600);
    EXPECT_EQ(toast(), core::lostAnswerText());
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(h->find("Передать")) << "the gift stays shown";
    EXPECT_EQ(standin::giftWorld(svc->state()).gift(id)->owner, mePub());
    overrides.clear();
    once.clear();
  }
}

TEST_F(DetailTest, LostAnswerThatDidNotGoThroughOffersTheSameRequestAgain) {
  const qint64 id = giftOf(mePub(), "diamond", true);
  loseNext("^/api/mod/gmarket/list$", false);
  mount(detail(giftDoc(id), true));
  ASSERT_TRUE(h->tap("Продать"));
  ASSERT_TRUE(h->tap("Цена 700"));
  settle(600);
  EXPECT_EQ(toast(), core::lostAnswerText());
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(enabled("Продать"));
  ASSERT_TRUE(h->tap("Продать"));
  ASSERT_TRUE(h->tap("Цена 700"));
  settle(600);
  const auto lists = sent("/api/mod/gmarket/list");
  ASSERT_EQ(lists.size(), 2u);
  // The service can tell a repeat from a new order by the request id, so a retry after a lost
  // answer has to carry the first one's id.
  EXPECT_EQ(body(lists[0]).value("rid"), body(lists[1]).value("rid"));  // the retry is the same intent
  EXPECT_EQ(standin::giftWorld(svc->state()).gift(id)->sale, 700);
  EXPECT_EQ(closed, 1);
}

// The presenter shows another gift while an upgrade's answer is on its way:
// the answer does not replace it.
struct Switcher {
  // The flag is shared with the test, so body() builds whichever gift is current at the time it
  // runs.
  std::function<gifts::GiftDetail(bool second)> make;
  std::shared_ptr<bool> second;
  ui::View body() const { return make(*second); }
};

TEST_F(DetailTest, AnAnswerForAnEarlierGiftDoesNotReplaceTheNewerOne) {
  const qint64 bear = giftOf(mePub(), "bear", false), cake = giftOf(mePub(), "cake", false);
  const core::Rec first = giftDoc(bear), other = giftDoc(cake);
  auto second = std::make_shared<bool>(false);
  fake->setDelayMs(1000);
  mount(Switcher{[this, first, other](bool s) { return detail(s ? other : first, true); }, second});
  // Longer than the transport's delay of 1000, so requests made on opening are answered before the
  // upgrade starts.
  settle(1500);
  ASSERT_TRUE(tapDown("Улучшить · 300 ЦЮ"));
  ASSERT_TRUE(h->tap("Улучшить"));
  // 200 into a delay of 1000, the upgrade is still on its way when the presenter switches to the
  // cake.
  settle(200);
  *second = true;
  h->setRoot(Switcher{[this, first, other](bool s) { return detail(s ? other : first, true); }, second});
  settle(2000);
  EXPECT_EQ(sent("/api/mod/gift/upgrade").size(), 1u);
  // The upgrade itself did happen in the service; only its answer must not touch the screen, which
  // now belongs to the cake.
  EXPECT_TRUE(standin::giftWorld(svc->state()).gift(bear)->upgraded());
  EXPECT_TRUE(h->find("Торт"));
  EXPECT_FALSE(h->find("Передать"));  // still the ordinary cake, not the upgraded bear
}

TEST_F(DetailTest, Pictures) {
  const qint64 ordinary = giftOf(mePub(), "rose", false), upgraded = giftOf(mePub(), "diamond", true);
  // Each picture is taken at both scales. The test asks only that a shot is named and does not
  // compare pixels.
  for (double scale : {1.0, 2.0}) {
    const QString s = scale == 1 ? "@1x" : "@2x";
    mount(detail(giftDoc(ordinary), true), scale);
    EXPECT_FALSE(shot("detail-own-ordinary" + s).isEmpty());
    mount(detail(giftDoc(upgraded), true), scale);
    EXPECT_FALSE(shot("detail-own-upgraded" + s).isEmpty());
    mount(detail(giftDoc(9002), false), scale);
    EXPECT_FALSE(shot("detail-other-listed" + s).isEmpty());
  }
}


TEST_F(DetailTest, AGiftCardOpensTheGiftAsItIsNow) {
  giveStarInChat();
  // An ASSERT inside the helper ends just the helper, so the test has to stop here itself before
  // it uses a screen that may not have been mounted.
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(h->tap(last("Ты подарил «Звезда»")));
  settle(800);
  // The star was given last, so it is the newest gift at the back of the world's list.
  EXPECT_EQ(sent("/api/mod/gift/" + QString::number(standin::giftWorld(svc->state()).gifts.back().id)).size(), 1u);
  EXPECT_TRUE(shows("Держи звезду"));
  EXPECT_TRUE(h->find("Анна Кузнецова"));  // its owner now
  EXPECT_TRUE(h->find("Стоимость"));
  ASSERT_TRUE(tapDown("OK"));
  settle(600);
  EXPECT_FALSE(h->find("Стоимость"));  // the detail closed over the conversation
}

// A card whose gift the service no longer has opens the profile it went to;
// one whose gift could not be loaded says why over the conversation, with
// another try, and opens no profile.
TEST_F(DetailTest, AGiftCardOfAGoneGiftOpensTheProfileAFailedLoadSaysWhy) {
  giveStarInChat();
  ASSERT_FALSE(HasFatalFailure());
  auto& world = standin::giftWorld(svc->state());
  const qint64 id = world.gifts.back().id;

  // Set after the conversation is on screen, so that just the opening of the card meets the
  // failure.
  overrides["^/api/mod/gift/\\d+$"] = core::HttpResponse::answer(500, R"({"error": "Сервис временно недоступен"})");
  ASSERT_TRUE(h->tap(last("Ты подарил «Звезда»")));
  settle(800);
  EXPECT_TRUE(shows("Сервис временно недоступен"));
  EXPECT_TRUE(h->find("Повторить"));
  EXPECT_FALSE(vm->profilePub().has_value()) << "a failed load is not a gift that is gone";
  shot("gift-card-open-failed");
  // Esc closes it over the conversation; the next open asks again.
  ASSERT_TRUE(h->dismiss());
  settle(600);
  EXPECT_FALSE(h->find("Повторить"));
  overrides.clear();
  ASSERT_TRUE(h->tap(last("Ты подарил «Звезда»")));
  settle(800);
  EXPECT_TRUE(h->find("Стоимость"));
  ASSERT_TRUE(tapDown("OK"));
  settle(600);

  world.gifts.erase(std::remove_if(world.gifts.begin(), world.gifts.end(), [id](const auto& g) { return g.id == id; }),
                    world.gifts.end());
  ASSERT_TRUE(h->tap(last("Ты подарил «Звезда»")));
  settle(800);
  EXPECT_EQ(vm->profilePub().value_or(QString()), QStringLiteral("aN8xK2pQr5Lm"));
  EXPECT_FALSE(h->find("Повторить"));
  EXPECT_FALSE(h->find("Стоимость"));
}


// The owner's menu keeps each item on its one line, the sale to the state
// with its price included.
TEST_F(DetailTest, MenuItemsKeepToOneLine) {
  const core::Rec bear = [&] {
    for (const auto& x : standin::giftWorld(svc->state()).gifts)
      if (x.owner == svc->state().mePub && x.gid == u"bear") return giftDoc(x.id);
    // An empty record has no gid, so a world without such a bear stops at the assertion below
    // instead of mounting an empty gift.
    return core::Rec();
  }();
  ASSERT_FALSE(bear.str(u"gid").isEmpty());
  mount(detail(bear, true));
  ASSERT_TRUE(h->tap(h->findId("gvMore")));
  settle();
  const QString item = "Сдать государству · " + core::Fmt::n(bear.i64(u"back")) + " ЦЮ";
  const auto f = h->find(item);
  ASSERT_TRUE(f) << h->dumpTree().toStdString();
  // The limit leaves room for one line of the item; a label folded onto a second line would be
  // taller.
  EXPECT_LT(f.frame.height(), 30) << "the item folds";
  EXPECT_LE(f.frame.right(), 390);
  h->png(shot("detail-menu"));
}

}  // namespace
}  // namespace giftstest
