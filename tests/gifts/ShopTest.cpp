// The gift shop, a profile's gifts block and the transfer picker's search
// over the in-process stand-in: the main paths, each refusal, one request
// per purchase however often it is tapped, and a lost answer.
#include <QDir>
#include <gtest/gtest.h>

#include "chats/ConvScreen.h"
#include "chats/Install.h"
#include "core/Fmt.h"
#include "core/Intent.h"
#include "gifts/Block.h"
#include "gifts/Detail.h"
#include "gifts/Install.h"
#include "gifts/Picker.h"
#include "gifts/Shop.h"
#include "people/Install.h"
#include "shell/SvgView.h"
#include "standin/GiftWorld.h"
#include "standin/ScreenFixture.h"
#include "support/FakeWeb.h"

using namespace gifts;

namespace {

// Fixture for the shop, the block and the picker over the in-process service. The tests mount a
// screen on the shared `g`, act on it by touch or keyboard, then check both sides: the texts on
// screen and the service's own state, read straight from `world()` and `svc->state()`. Request
// counts come from the service's log, so they include requests that were refused or whose answer
// was lost. `closed` and `done` count the shop's two callbacks.
class GiftShopFlow : public standin::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    g->store.load();
    signInAndBoot();
    // The live model's pages: made, never loaded, unless a test says otherwise.
    registry.services.webView = platform::FakeWebView::factory(web);
    // The registry gets the same `g` that the tests pass to the screens they build by hand, so a
    // shop opened by the app and one mounted here share one store.
    gifts::install(registry, g);
    people::install(registry);
    me = vm->me.get()->pub;
  }
  // Shared with the factory given to the registry: the fake pages write here how many were made
  // and which scripts they ran, and a test can set `answer` to reply to scripts.
  std::shared_ptr<platform::FakeWebView::Log> web = std::make_shared<platform::FakeWebView::Log>();
  standin::GiftWorld& world() { return standin::giftWorld(svc->state()); }
  // The person is dereferenced unchecked, so `pub` must be one the service knows.
  qint64 balanceOf(const QString& pub) { return svc->state().person(pub)->balance; }
  int sent() { return requests("/api/mod/gift/send"); }
  // People searches (the people list itself is the same path without a query).
  int searches() {
    int n = 0;
    // The comparison adds 0 or 1. Asking for `q=` as well leaves out loads of the plain people
    // list, which use the same path.
    for (const auto& l : svc->log()) n += l.path.startsWith("/api/mod/dm/people?") && l.path.contains("q=");
    return n;
  }
  int requests(const QString& path) {
    int n = 0;
    // The query is cut off and the rest must match exactly, so counting `/api/mod/gifts` does not
    // take in `/api/mod/gifts/` followed by somebody's key.
    for (const auto& l : svc->log()) n += l.path.section(u'?', 0, 0) == path;
    return n;
  }
  // Gives pointers into `world().gifts`, in that list's order, so `back()` is the one added last.
  // A change to the list can leave them dangling: across a purchase the tests keep the size alone
  // and call this again.
  std::vector<const standin::GiftWorld::Owned*> giftsOf(const QString& pub) {
    std::vector<const standin::GiftWorld::Owned*> out;
    for (const auto& x : world().gifts)
      if (x.owner == pub) out.push_back(&x);
    return out;
  }
  // No toast reads as an empty string, so a test can compare the text without checking first.
  QString toast() { return vm->toast.get().value_or(QString()); }
  // Mounts a shop whose callbacks feed `closed` and `done`, and waits until the catalogue is
  // there, told by the star's name. The counters are not reset here, so a test that shows several
  // shops and checks them must zero them itself. A failed assertion leaves this helper but does
  // not stop the test that called it.
  void showShop(const QString& to, const QString& name, const QString& initial = {}) {
    show(GiftShop{g, to, name, initial, [this] { ++closed; }, [this] { ++done; }});
    ASSERT_TRUE(until([&] { return shows("Звезда") || h->find("Звезда"); })) << h->dumpTree().toStdString();
  }
  void shot(const QString& name) {
    const QString dir = QStringLiteral(KELVO_TEST_OUT) + QStringLiteral("/gifts");
    QDir().mkpath(dir);
    // Settles first, so the picture is not taken halfway through an animation.
    h->settle();
    EXPECT_TRUE(h->png(dir + u'/' + name + QStringLiteral("@2x.png")));
  }
  // Mounts the view again at scale 1 with no safe area, for a picture without the 2x scaling. The
  // new mount takes the place of what was shown, so a test that needs its own callbacks has to
  // show its screen again afterwards.
  void shotAt1(ui::View v, const QString& name, const std::function<bool()>& ready) {
    ui::Harness::Options o = testsupport::phone({.scale = 1, .safeArea = {}});
    o.virtualClock = false;
    // These options are built by hand, so the app's model and the registry's screens have to be
    // put into the environment here before mounting.
    o.env.setObject<core::AppVm>(vm.get());
    registry.putInto(o.env);
    mountWith(std::move(v), std::move(o));
    ASSERT_TRUE(until(ready));
    const QString dir = QStringLiteral(KELVO_TEST_OUT) + QStringLiteral("/gifts");
    EXPECT_TRUE(h->png(dir + u'/' + name + QStringLiteral("@1x.png")));
  }
  // Chooses a gift in the shop's grid by its name.
  void choose(const QString& name) {
    // A positive distance moves towards the top and a negative one towards the end. Starting from
    // the top makes the search for the tile independent of where the last step left the sheet.
    h->scroll(QPointF(195, 500), 3000);  // from the top
    ASSERT_TRUE(h->scrollTo(name, {195, 500}));
    auto all = h->findAll(name);
    ASSERT_FALSE(all.empty());
    h->tap(all.back());  // the grid's tile (the name above the grid comes first)
    h->settle();
  }
  // Turns a switch row's switch (at the row's trailing edge).
  void flip(const QString& label) {
    ASSERT_TRUE(h->scrollTo(label, {195, 500}));
    auto f = h->find(label);
    ASSERT_TRUE(f);
    // The tap lands at x = 390 - 48 = 342, level with the middle of the label, because the label
    // is what can be found by text while the switch stands at the other end of the row.
    h->tap(QPointF(390 - 14 - 14 - 20, f.frame.center().y()));
    h->settle();
  }
  // Finds the first node whose text begins with `prefix`, so a test may leave out the price. With
  // no match it returns an empty result, which tests as false.
  ui::Found button(const QString& prefix) {
    for (const auto& f : h->findAll([&](const ui::Node&) { return true; }))
      if (f.text.startsWith(prefix)) return f;
    return {};
  }
  // The buy button is at the end of the sheet, so it is brought into sight before it is looked up:
  // a frame taken before the scroll would be out of date. Returns false when there is no such
  // button or the tap did not land.
  bool tapButton(const QString& prefix) {
    h->scroll(QPointF(195, 500), -2000);
    h->settle();
    auto f = button(prefix);
    return f && h->tap(f);
  }

  // The test framework builds the fixture anew for every test, so the store and the counters below
  // start fresh.
  GiftsRef g = std::make_shared<Gifts>();
  QString me;
  const QString anna = QStringLiteral("aN8xK2pQr5Lm");
  int closed = 0, done = 0;
};

}  // namespace

TEST_F(GiftShopFlow, BuysALimitedGiftWithItsUpgradeAndAMessage) {
  const qint64 before = balanceOf(me);
  // The service's world already holds gifts, so the test checks the growth by one, not a fixed
  // number.
  const auto had = giftsOf(anna).size();
  showShop(anna, QStringLiteral("Анна"));
  EXPECT_TRUE(shows("Подарок для Анна"));
  EXPECT_TRUE(h->find("без ограничения по тиражу"));
  EXPECT_TRUE(h->find("Скрыть отправителя"));
  EXPECT_TRUE(h->find("Подпись (до 60 символов)"));
  EXPECT_TRUE(button("Подарить за 50 ЦЮ"));
  shot("shop");
  shotAt1(GiftShop{g, anna, QStringLiteral("Анна"), QStringLiteral("crown"), [] {}, [] {}}, "shop",
          [&] { return bool(h->find("осталось 1 из 20")); });
  // The shop mounted for the 1x picture has empty callbacks and the crown chosen. Showing it again
  // brings back the counted callbacks and the default gift.
  showShop(anna, QStringLiteral("Анна"));

  choose(QStringLiteral("Роза"));
  EXPECT_TRUE(h->find("осталось 760 из 2000")) << h->dumpTree().toStdString();
  EXPECT_TRUE(h->find("Редкий"));
  EXPECT_TRUE(h->find("Сразу оплатить улучшение · +150 ЦЮ"));
  // The rose costs 100 by itself, and 100 + 150 for the upgrade gives the 250 on the button.
  flip("Сразу оплатить улучшение · +150 ЦЮ");
  EXPECT_TRUE(button("Подарить за 250 ЦЮ")) << h->dumpTree().toStdString();

  // An unlimited gift drops the upgrade from the total but keeps the switch for the next limited one.
  choose(QStringLiteral("Торт"));
  EXPECT_FALSE(h->find("Сразу оплатить улучшение · +150 ЦЮ"));
  // 150 is the cake's own price. Were the upgrade still counted, the button would say 300.
  EXPECT_TRUE(button("Подарить за 150 ЦЮ"));
  choose(QStringLiteral("Роза"));
  EXPECT_TRUE(button("Подарить за 250 ЦЮ")) << h->dumpTree().toStdString();

  ASSERT_TRUE(h->scrollTo("Подпись (до 60 символов)", {195, 500}));
  h->tap(h->find("Подпись (до 60 символов)"));
  // Typed with blanks in front and a tab behind. The gift must reach the service without them, as
  // the check of `msg` at the end shows.
  h->type(QStringLiteral("  Это тебе!\t"));
  h->settle();
  shot("shop-limited");
  ASSERT_TRUE(tapButton("Подарить за 250 ЦЮ"));
  ASSERT_TRUE(until([&] { return closed == 1; }));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(toast(), QStringLiteral("Подарок отправлен"));
  EXPECT_EQ(sent(), 1);
  EXPECT_EQ(balanceOf(me), before - 250);
  const auto now = giftsOf(anna);
  // Must hold before `back()` is read: without a new gift, `back()` would be an older one, or
  // nothing at all in an empty list.
  ASSERT_EQ(now.size(), had + 1);
  const auto* x = now.back();
  EXPECT_EQ(x->gid, QStringLiteral("rose"));
  EXPECT_TRUE(x->prepaid);
  EXPECT_FALSE(x->anon);
  EXPECT_EQ(x->msg, QStringLiteral("Это тебе!"));
}

// Tab in the shop: from the caption through the switch and the buy button
// (brought into sight), round to the close button and the catalogue and
// back to the caption; Shift+Tab goes back. The ring is drawn round the
// control the keyboard is on; Space on the switch flips it, Return on a
// tile chooses it.
TEST_F(GiftShopFlow, TabGoesFromTheCaptionThroughTheButtonsAndRound) {
  showShop(anna, QStringLiteral("Анна"));
  ASSERT_TRUE(h->scrollTo("Подпись (до 60 символов)", {195, 500}));
  h->tap(h->find("Подпись (до 60 символов)"));
  h->settle();
  // What the keyboard is on: the text of the control (or "field").
  auto on = [&]() -> QString {
    h->settle();
    // The text field and the other controls keep their focus in two places, so both are asked, the
    // field first.
    if (h->tree().focused()) return QStringLiteral("field");
    ui::Node* n = h->tree().controlFocus();
    if (!n) return {};
    const QRectF r = n->globalRect();
    // Takes the first non-empty text lying wholly inside the control's frame. The close button
    // holds no text and so comes out as "(no text)".
    for (const auto& t : h->findAll([](const ui::Node& x) { return x.name() == "Text"; }))
      if (r.contains(t.frame) && !t.text.isEmpty()) return t.text;
    return QStringLiteral("(no text)");
  };
  // The order starts after the caption: the switch, the buy button, the close button, then the
  // first two tiles of the catalogue.
  const QStringList forward = {"Скрыть отправителя", "Подарить за 50 ЦЮ", "(no text)", "Звезда", "Сердце"};
  for (const QString& want : forward) {
    h->key(Qt::Key_Tab);
    EXPECT_EQ(on().toStdString(), want.toStdString());
    ASSERT_TRUE(h->tree().ring()) << "a ring is drawn round " << want.toStdString();
    const QRectF ring = h->tree().ring()->rect;
    // Tab has to scroll the control into sight, not just focus it, so the ring must lie within the
    // 844 points of the screen's height.
    EXPECT_GE(ring.top(), 0) << "in sight: " << want.toStdString();
    EXPECT_LE(ring.bottom(), 844) << "in sight: " << want.toStdString();
  }
  // Back from the second tile to the caption, round the start.
  const QStringList back = {"Звезда", "(no text)", "Подарить за 50 ЦЮ", "Скрыть отправителя", "field"};
  for (const QString& want : back) {
    h->key(Qt::Key_Backtab);
    EXPECT_EQ(on().toStdString(), want.toStdString());
  }
  h->key(Qt::Key_Tab);
  ASSERT_EQ(on().toStdString(), "Скрыть отправителя");
  shot("shop-tab-ring");
  h->key(Qt::Key_Space);
  h->settle();
  EXPECT_EQ(on().toStdString(), "Скрыть отправителя") << "the keyboard stays on the switch";
  // At most 12 steps, so a rose the keyboard cannot reach fails the next assertion and does not
  // loop for ever.
  for (int i = 0; i < 12 && on() != QStringLiteral("Роза"); ++i) h->key(Qt::Key_Tab);
  ASSERT_EQ(on().toStdString(), "Роза");
  h->key(Qt::Key_Return);
  h->settle();
  EXPECT_TRUE(h->find("Сразу оплатить улучшение · +150 ЦЮ")) << "Return chose the tile";
  // Space on the switch and Return on the tile must act on those controls alone and not set off
  // the purchase.
  EXPECT_EQ(sent(), 0);
}

TEST_F(GiftShopFlow, HeroTurnsLiveAndKeepsTheStillPictureOnceTheModelFailed) {
  showShop(me, "Я");
  ASSERT_EQ(web->made, 1);  // one page for the sheet, made once it shows
  EXPECT_TRUE(h->findId("gift3d"));
  choose("Роза");
  // Another gift is drawn by the page already there. A second page here would mean one per gift
  // chosen.
  EXPECT_EQ(web->made, 1);
  // No WebGL: the page answers 0 and the still picture takes the hero's place.
  web->answer = [](const QString& js) -> std::optional<QVariant> {
    return js.startsWith("(typeof g3ok") ? QVariant(0) : QVariant();
  };
  web->view->finishLoad(true);
  // Nothing was sent to the page before it had loaded, so its first script names the rose, chosen
  // meanwhile, and not the star the sheet opened with.
  EXPECT_EQ(web->scripts.at(0), R"(setGift("rose","none"))");  // the gift chosen while it loaded
  EXPECT_TRUE(until([&] { return !h->findId("gift3d"); }));
  // The page itself is gone, not merely hidden behind the still picture.
  EXPECT_EQ(web->view, nullptr);
  // For the life of the sheet: another gift makes no new page.
  choose("Торт");
  EXPECT_FALSE(h->findId("gift3d"));
  EXPECT_EQ(web->made, 1);
}

TEST_F(GiftShopFlow, GiftToOneselfKeysInAnyCase) {
  // The recipient's key in capitals must still be known as the user's own: the title says so, and
  // the switch that hides the sender is not offered.
  showShop(me.toUpper(), QStringLiteral("Я"));
  EXPECT_TRUE(shows("Подарок себе"));
  EXPECT_FALSE(h->find("Скрыть отправителя"));
  showShop(me, QStringLiteral("Я"));
  EXPECT_TRUE(shows("Подарок себе"));
  const auto had = giftsOf(me).size();
  ASSERT_TRUE(tapButton("Подарить за 50 ЦЮ"));
  ASSERT_TRUE(until([&] { return closed == 1; }));
  EXPECT_EQ(toast(), QStringLiteral("Подарок у тебя в профиле"));
  // Guards the `back()` below, and shows that a gift to oneself lands in one's own list.
  ASSERT_EQ(giftsOf(me).size(), had + 1);
  EXPECT_FALSE(giftsOf(me).back()->anon);
}

TEST_F(GiftShopFlow, SendsTheGiftItShowsWhenTheChosenOneIsNotForSale) {
  showShop(anna, QStringLiteral("Анна"), QStringLiteral("no_such_gift"));
  // The first gift of the list is shown, outlined and sent.
  EXPECT_TRUE(button("Подарить за 50 ЦЮ"));
  ASSERT_TRUE(tapButton("Подарить за 50 ЦЮ"));
  ASSERT_TRUE(until([&] { return closed == 1; }));
  // The unknown id falls back to the star, first in the catalogue. Checking the gift the service
  // holds proves that the request carried what was shown and not the id passed in.
  EXPECT_EQ(giftsOf(anna).back()->gid, QStringLiteral("star"));
}

TEST_F(GiftShopFlow, SoldOutAndShortOfMoneyKeepTheButtonOff) {
  showShop(anna, QStringLiteral("Анна"), QStringLiteral("rocket"));
  EXPECT_TRUE(h->find("распродан"));
  auto b = button("Распродан");
  ASSERT_TRUE(b);
  EXPECT_FALSE(b.enabled);

  // Set before the shop is shown, since the shop reads the balance as it loads. The crown costs 2
  // 500, so 2 500 - 30 leaves the 2 470 the button names.
  svc->state().person(me)->balance = 30;
  showShop(anna, QStringLiteral("Анна"), QStringLiteral("crown"));
  ASSERT_TRUE(until([&] { return bool(button("Не хватает 2 470 ЦЮ")); })) << h->dumpTree().toStdString();
  EXPECT_FALSE(button("Не хватает 2 470 ЦЮ").enabled);
  EXPECT_TRUE(h->find("На счёте: 30 ЦЮ"));
  // The result is ignored on purpose: whether or not the tap lands on the disabled button, what
  // counts is that no purchase was sent.
  tapButton("Не хватает");
  h->settle();
  EXPECT_EQ(sent(), 0);
}

TEST_F(GiftShopFlow, EachRefusalIsToldAndTheSheetStaysAsItWas) {
  struct Case {
    const char* name;
    QString to;
    std::function<void()> after;  // what changes on the service once the shop has loaded
    QString text;
  };
  // Each case changes the service behind the shop's back or names a recipient it does not know. In
  // the last one "Ура!" is 4 characters long, within the 60 the shop was told but over the new
  // limit of 3.
  const std::vector<Case> cases = {
      {"sold out meanwhile", anna, [this] { world().item("diamond")->sold = world().item("diamond")->limit; },
       QStringLiteral("Подарок распродан")},
      {"money spent meanwhile", anna, [this] { svc->state().person(me)->balance = 10; }, QStringLiteral("Не хватает ЦЮ")},
      {"no such person", QStringLiteral("nobody000000"), [] {}, QStringLiteral("Пользователь не найден")},
      {"message limit lowered", anna, [this] { world().msgLen = 3; }, QStringLiteral("Подпись длиннее 3 символов")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The cases share one service, so whatever an earlier one changed is put back before the shop
    // loads: the balance, the message limit and the number of diamonds sold.
    svc->state().person(me)->balance = 100000;
    world().msgLen = 60;
    world().item("diamond")->sold = 0;
    closed = done = 0;
    vm->toast = std::nullopt;
    showShop(k.to, QStringLiteral("Кто-то"), QStringLiteral("diamond"));
    ASSERT_TRUE(h->scrollTo("Подпись (до 60 символов)", {195, 500}));
    h->tap(h->find("Подпись (до 60 символов)"));
    h->type(QStringLiteral("Ура!"));
    // Runs after the shop has loaded, so the button is still on with the old figures and the
    // refusal has to come from the service.
    k.after();
    const int before = sent();
    ASSERT_TRUE(tapButton("Подарить за 1 000 ЦЮ")) << h->dumpTree().toStdString();
    ASSERT_TRUE(until([&] { return toast() == k.text; })) << toast().toStdString();
    // The button comes back on at the same price, so the user can try again without opening the
    // shop anew.
    ASSERT_TRUE(until([&] { return button("Подарить за 1 000 ЦЮ").enabled; }));
    EXPECT_EQ(sent(), before + 1);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(h->dumpTree().contains(QStringLiteral("TextField \"Ура!\"")));
  }
}

TEST_F(GiftShopFlow, TripleTapOnBuyMakesOneRequest) {
  // The answer is held back for 400 ms so that the purchase is still running while the later taps
  // arrive.
  svc->addFault(standin::Fault{.path = "^/api/mod/gift/send$", .delayMs = 400, .times = 1});
  const qint64 before = balanceOf(me);
  showShop(anna, QStringLiteral("Анна"));
  auto b = [&] {
    h->scroll(QPointF(195, 500), -2000);
    h->settle();
    return button("Подарить за 50 ЦЮ");
  }();
  ASSERT_TRUE(b);
  // The point is fixed once and tapped three times with no settling between, as a quick finger
  // would do. Looking the button up again would give the screen time to turn it off.
  const QPointF at = b.frame.center();
  h->tap(at);
  h->tap(at);
  h->tap(at);
  h->settle();
  EXPECT_FALSE(button("Подарить за 50 ЦЮ").enabled) << "off while the purchase runs";
  // A fourth tap, now on the button known to be off, must not send anything either.
  h->tap(at);
  ASSERT_TRUE(until([&] { return closed == 1; }));
  EXPECT_EQ(sent(), 1);
  EXPECT_EQ(balanceOf(me), before - 50);
}

// The purchase's answer spoilt on its way back after the service acted: lost,
// cut short, or a gateway's 502. Each is settled as an answer that did not
// arrive, and the user's retry is the same purchase.
class GiftShopSpoilt : public GiftShopFlow, public ::testing::WithParamInterface<const char*> {};

TEST_P(GiftShopSpoilt, TheShopReloadsAndTheRetryPaysOnce) {
  // `times = 1` spoils the first answer alone, so the retry gets through.
  standin::Fault f{.path = "^/api/mod/gift/send$", .times = 1};
  // Made a `std::string` because comparing two `const char*` with `==` would compare addresses,
  // not text.
  const std::string spoil = GetParam();
  if (spoil == "Lost") f.lose = true;
  if (spoil == "CutShort") f.truncate = true;
  // `serve` lets the service carry out the purchase although the answer is a 502 page. The balance
  // and gift checks below rely on that.
  if (spoil == "Gateway502") f.status = 502, f.html = true, f.serve = true;
  svc->addFault(f);
  const qint64 before = balanceOf(me);
  const auto had = giftsOf(anna).size();
  showShop(anna, QStringLiteral("Анна"));
  const int loads = requests("/api/mod/gifts");
  ASSERT_TRUE(tapButton("Подарить за 50 ЦЮ"));
  ASSERT_TRUE(until([&] { return toast() == core::lostAnswerText(); })) << toast().toStdString();
  // The shop read its document (and the balance) again before offering another try.
  EXPECT_GT(requests("/api/mod/gifts"), loads);
  // The money has already gone, which the shop can know only from the service. The balance on
  // screen drops by 50 even though the purchase looked failed.
  ASSERT_TRUE(until([&] { return bool(h->find(QStringLiteral("На счёте: ") + core::Fmt::n(before - 50) + " ЦЮ")); }));
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(giftsOf(anna).size(), had + 1);

  // The same purchase again carries the same request id: served once.
  ASSERT_TRUE(until([&] { return button("Подарить за 50 ЦЮ").enabled; }));
  ASSERT_TRUE(tapButton("Подарить за 50 ЦЮ"));
  ASSERT_TRUE(until([&] { return closed == 1; }));
  EXPECT_EQ(toast(), QStringLiteral("Подарок отправлен"));
  EXPECT_EQ(giftsOf(anna).size(), had + 1);
  EXPECT_EQ(balanceOf(me), before - 50);
  // Two requests reached the service, yet there is one new gift and one charge of 50.
  EXPECT_EQ(sent(), 2);
}

// The parameter doubles as the name of the test case, so a new one may hold letters, digits and
// underscores, and needs its own branch in the test.
INSTANTIATE_TEST_SUITE_P(Answers, GiftShopSpoilt, ::testing::Values("Lost", "CutShort", "Gateway502"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

TEST_F(GiftShopFlow, MessageLengthComesFromTheServiceAndNeverBelowZero) {
  struct Case {
    int len;
    QString hint, typed, kept;
  };
  // The limit counts characters as the reader sees them. In the second case "О", "к", a blank, the
  // thumb with its skin tone, the joined family, a blank and "у" make 7, so neither emoji is cut
  // apart. A limit of -4 acts as 0.
  const std::vector<Case> cases = {
      {5, "Подпись (до 5 символов)", QString::fromUtf8("Привет👍🏽!"), QString::fromUtf8("Приве")},
      {7, "Подпись (до 7 символов)", QString::fromUtf8("Ок 👍🏽👨‍👩‍👧 ура"), QString::fromUtf8("Ок 👍🏽👨‍👩‍👧 у")},
      {0, "Подпись (до 0 символов)", "текст", ""},
      {-4, "Подпись (до 0 символов)", "текст", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.len);
    world().msgLen = k.len;
    showShop(anna, QStringLiteral("Анна"));
    ASSERT_TRUE(until([&] { return bool(h->find(k.hint)); })) << h->dumpTree().toStdString();
    ASSERT_TRUE(h->scrollTo(k.hint, {195, 500}));
    h->tap(h->find(k.hint));
    h->type(k.typed);
    h->settle();
    // An empty field shows its hint again, so the hint proves that nothing typed was kept.
    // Otherwise the kept text is looked for in the field itself.
    if (k.kept.isEmpty())
      EXPECT_TRUE(h->find(k.hint));
    else
      EXPECT_TRUE(h->dumpTree().contains(QStringLiteral("TextField \"") + k.kept + u'"')) << h->dumpTree().toStdString();
  }
}

TEST_F(GiftShopFlow, TransferPickerSearchesOnceAfterTheLastKeystroke) {
  QStringList picked;
  show(TransferSheet{QStringLiteral("Звезда №42"), [] {}, [&](const QString& pub, const QString&) { picked << pub; }});
  ASSERT_TRUE(until([&] { return shows("Кому передать"); }));
  EXPECT_TRUE(h->find("Анна Кузнецова"));
  EXPECT_EQ(searches(), 0) << "an empty field asks nobody";
  shot("picker");
  shotAt1(TransferSheet{QStringLiteral("Звезда №42"), [] {}, [](const QString&, const QString&) {}}, "picker",
          [&] { return bool(h->find("Анна Кузнецова")); });
  // Shown again because the sheet mounted for the 1x picture throws the chosen person away, while
  // this one records them in `picked`.
  show(TransferSheet{QStringLiteral("Звезда №42"), [] {}, [&](const QString& pub, const QString&) { picked << pub; }});
  ASSERT_TRUE(until([&] { return shows("Кому передать"); }));
  // The field has the focus as the sheet opens: what is typed at once goes there.
  for (const QString& ch : {QStringLiteral(" "), QStringLiteral("А"), QStringLiteral("Н"), QStringLiteral("Н"), QStringLiteral("А ")}) {
    h->type(ch);
    h->settle();
  }
  // Five separate keystrokes, the first a lone blank, must end in a single search.
  ASSERT_TRUE(until([&] { return searches() == 1; }));
  const auto& l = svc->log();
  QString last;
  for (const auto& x : l)
    if (x.path.startsWith("/api/mod/dm/people?") && x.path.contains("q=")) last = x.path;
  EXPECT_TRUE(last.contains("q=%D0%B0%D0%BD%D0%BD%D0%B0")) << last.toStdString();
  EXPECT_TRUE(last.contains("lim=20"));
  // Lets the clock run on, so that a late search left over from an earlier keystroke would show up
  // in the count.
  pass(2000);
  EXPECT_EQ(searches(), 1);

  auto row = h->findAll(QStringLiteral("Анна Кузнецова"));
  ASSERT_FALSE(row.empty()) << h->dumpTree().toStdString();
  h->tap(row.front());
  h->settle();
  ASSERT_TRUE(h->find("Передать «Звезда №42» — Анна Кузнецова?"));
  shot("picker-confirm");
  // Cancelling closes the question alone: the list stays, `picked` is still empty, and the same
  // person can be tapped again.
  h->tap("Отмена");
  h->settle();
  EXPECT_FALSE(h->find("Передать «Звезда №42» — Анна Кузнецова?"));
  EXPECT_TRUE(picked.isEmpty());
  h->tap(h->findAll(QStringLiteral("Анна Кузнецова")).front());
  h->settle();
  // The last match is the button in the confirmation. `onPick` must run after this tap, not when
  // the row was tapped.
  h->tap(h->findAll(QStringLiteral("Передать")).back());
  h->settle();
  EXPECT_EQ(picked, QStringList{anna});
}

// A search the service could not answer is told with another try, never as
// nobody found; what was typed stays, and the try asks for the same text.
TEST_F(GiftShopFlow, TransferPickerSaysWhenTheSearchFailed) {
  // A server error, a gateway's page and a lost answer each have their own text, so the user can
  // tell a service in trouble from no connection.
  const struct {
    standin::Fault fault;
    QString why;
  } cases[] = {
      {{.path = "^/api/mod/dm/people$", .status = 500}, "Сервис временно недоступен"},
      {{.path = "^/api/mod/dm/people$", .status = 502, .html = true}, "Ошибка сервера (502)"},
      {{.path = "^/api/mod/dm/people$", .lose = true}, "Нет связи с сервером"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.why.toStdString());
    // Drops the fault of the case before, which would otherwise still match the same path.
    svc->clearFaults();
    svc->addFault(k.fault);
    show(TransferSheet{QStringLiteral("Звезда №42"), [] {}, [](const QString&, const QString&) {}});
    ASSERT_TRUE(until([&] { return shows("Кому передать"); }));
    h->type(QStringLiteral("кузнец"));
    ASSERT_TRUE(until([&] { return shows("Повторить"); }, 20000));
    EXPECT_TRUE(shows(k.why));
    EXPECT_TRUE(h->dumpTree().contains(QStringLiteral("TextField \"кузнец\"")));
    EXPECT_TRUE(h->find("Анна Кузнецова")) << "the people list's own matches stay";
    // Comparing addresses picks out the first case, which works because `k` is a reference into
    // the array and not a copy.
    if (&k == &cases[0]) shot("picker-search-failed");

    svc->clearFaults();
    // Counted after the failure, so however many requests the failed search took, the tap on the
    // retry must add exactly one.
    const int before = searches();
    ASSERT_TRUE(h->tap("Повторить"));
    ASSERT_TRUE(until([&] { return searches() == before + 1 && !shows("Повторить"); }));
    QString last;
    for (const auto& x : svc->log())
      if (x.path.startsWith("/api/mod/dm/people?")) last = x.path;
    EXPECT_TRUE(last.contains("q=%D0%BA%D1%83%D0%B7%D0%BD%D0%B5%D1%86")) << last.toStdString();
    EXPECT_TRUE(h->dumpTree().contains(QStringLiteral("TextField \"кузнец\"")));
  }
}

// ---- A profile's gifts block

namespace {

// Mounts the gifts block by itself, without the profile around it, and works out from the
// service's world what it should say. The world is changed directly, so a block already on screen
// does not know of it until it is shown or loaded again.
class GiftsBlockFlow : public GiftShopFlow {
 protected:
  void showBlock(const QString& pub, bool isMe, const QString& name) {
    show(ui::View(GiftsBlock{g, pub, isMe, name}).padding(14));
    // This tells that the block is up, not that its gifts have arrived, so the tests go on to wait
    // for the title or text they expect.
    ASSERT_TRUE(until([&] { return bool(h->find(QStringLiteral("Маркет"))); }));
  }
  // The block's title and count for `pub`'s gifts as `me` sees them.
  std::pair<QString, QString> header(const QString& pub) {
    int n = 0, up = 0;
    for (const auto& x : world().gifts)
      if (x.owner == pub && (!x.hidden || pub == me)) {
        ++n;
        up += x.upgraded();
      }
    // With no upgraded gift the title is the bare word. With two of them it would read "Подарки ·
    // улучшено 2". The count beside it covers all gifts visible to `me`, upgraded or not.
    return {QStringLiteral("Подарки") + (up ? QStringLiteral(" · улучшено ") + QString::number(up) : QString()),
            QString::number(n)};
  }
  // Hands `pub` another ordinary gift straight in the service's world.
  void hand(const QString& pub, const char* gid) {
    standin::GiftWorld::Owned x;
    // Takes the service's own next id, so the new gift cannot share one with a gift bought later.
    x.id = world().nextId++;
    x.gid = QString::fromLatin1(gid);
    x.name = x.gid;
    x.owner = pub;
    x.ts = svc->state().nowS();
    world().gifts.push_back(x);
  }
};

}  // namespace

TEST_F(GiftsBlockFlow, OwnProfileShowsHiddenGiftsAndGivesToOneself) {
  // Read before anything is bought: the expected count after the purchase is this one plus one.
  const auto hd = header(me);
  const QString title = hd.first, count = hd.second;
  showBlock(me, true, QStringLiteral("Я"));
  ASSERT_TRUE(until([&] { return bool(h->find(title)); })) << h->dumpTree().toStdString();
  EXPECT_TRUE(h->find(count));
  EXPECT_TRUE(h->find("скрыт"));
  EXPECT_TRUE(h->find("Маркет"));
  EXPECT_TRUE(h->find("Подарить себе"));
  EXPECT_FALSE(h->find("Показать все · 5"));
  shot("block-own");
  // The test goes on with the block mounted here. It uses the same `g` and registry, so the shop
  // opens from it as from the first.
  shotAt1(ui::View(GiftsBlock{g, me, true, QStringLiteral("Я")}).padding(14), "block-own",
          [&] { return bool(h->find(title)); });

  h->tap("Подарить себе");
  ASSERT_TRUE(until([&] { return shows("Подарок себе") && bool(h->find("Звезда")); }));
  ASSERT_TRUE(tapButton("Подарить за 50 ЦЮ"));
  // The shop closes and the block reads the gifts again.
  const QString more = QString::number(count.toInt() + 1);
  ASSERT_TRUE(until([&] { return bool(h->find(more)) && !h->find("Подарок себе"); })) << h->dumpTree().toStdString();
}

TEST_F(GiftsBlockFlow, OthersProfileHidesWhatTheOwnerHidAndOpensTheShopForThem) {
  // Hidden gifts are left out of the expected numbers here, because the owner is not `me`. A block
  // that showed them would have too high a count.
  const auto hd = header(anna);
  const QString title = hd.first, count = hd.second;
  showBlock(anna, false, QStringLiteral("Анна"));
  ASSERT_TRUE(until([&] { return bool(h->find(title)); })) << h->dumpTree().toStdString();
  EXPECT_TRUE(h->find(count));
  EXPECT_TRUE(h->find("надет"));
  EXPECT_TRUE(h->find("Подарить подарок"));
  shot("block-other");
  h->tap("Подарить подарок");
  ASSERT_TRUE(until([&] { return shows("Подарок для Анна"); }));
}

TEST_F(GiftsBlockFlow, EmptyTextsAndTheSevenGiftFold) {
  // Clears both people's gifts, as the two empty texts differ: one is for the owner and one for a
  // visitor.
  world().gifts.erase(std::remove_if(world().gifts.begin(), world().gifts.end(),
                                     [&](const auto& x) { return x.owner == me || x.owner == anna; }),
                      world().gifts.end());
  showBlock(me, true, QStringLiteral("Я"));
  ASSERT_TRUE(until([&] { return bool(h->find("Пока нет подарков. Коллеги могут подарить их из твоего профиля.")); }));
  EXPECT_FALSE(h->find("Подарки · улучшено 0"));
  showBlock(anna, false, QStringLiteral("Анна"));
  ASSERT_TRUE(until([&] { return bool(h->find("Подарков пока нет. Подари первым.")); }));

  // Six gifts are the most that show without folding. The seventh, added below, brings the button
  // with the full count while six tiles stay.
  for (const char* gid : {"star", "heart", "cake", "tulip", "cat", "balloon"}) hand(anna, gid);
  showBlock(anna, false, QStringLiteral("Анна"));
  ASSERT_TRUE(until([&] { return !h->find("Подарков пока нет. Подари первым."); }));
  EXPECT_FALSE(h->find("Показать все · 6")) << "six fit";
  hand(anna, "gift_box");
  showBlock(anna, false, QStringLiteral("Анна"));
  ASSERT_TRUE(until([&] { return bool(h->find("Показать все · 7")); }));
  shot("block-fold");
  // Searches afresh on each call, because the tiles change when the block unfolds.
  auto tiles = [&] {
    return h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("GiftTile"); });
  };
  EXPECT_EQ(tiles().size(), 6u);
  h->tap("Показать все · 7");
  h->settle();
  const auto all = tiles();
  ASSERT_EQ(all.size(), 7u);
  EXPECT_FALSE(h->find("Показать все · 7"));
  // The last row's single tile keeps the width of the ones above.
  EXPECT_DOUBLE_EQ(all.back().frame.width(), all.front().frame.width());
}

// The block presents the gift detail itself, for the gift tapped, as the
// owner's or not, and with what the detail needs to give the same again.
TEST_F(GiftsBlockFlow, TileOpensTheDetailAndAChangeThereReloads) {
  showBlock(me, true, QStringLiteral("Я"));
  ASSERT_TRUE(until([&] { return bool(h->find(header(me).first)); }));
  auto tiles = h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("GiftTile"); });
  ASSERT_FALSE(tiles.empty());
  // The element behind the node holds the `GiftTile` value it was built from, which gives the
  // gift's id without reading it off the screen.
  const auto* tile = dynamic_cast<const ui::Composite<GiftTile>*>(tiles.front().node->elem.get());
  ASSERT_TRUE(tile);
  const qint64 tapped = tile->value().x.id;
  h->tap(tiles.front());
  // Will point into the mounted tree, so it is good only while that detail stays mounted as it is.
  const GiftDetail* detail = nullptr;
  ASSERT_TRUE(until([&] {
    for (const auto& f : h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("GiftDetail"); }))
      if (auto* k = dynamic_cast<const ui::Composite<GiftDetail>*>(f.node->elem.get())) detail = &k->value();
    return detail != nullptr;
  }));
  EXPECT_EQ(detail->gift.i64(u"id"), tapped);
  EXPECT_TRUE(detail->own);
  EXPECT_EQ(detail->ownerPub, me);
  EXPECT_TRUE(bool(detail->onGiveAgain));
  const int before = requests(QStringLiteral("/api/mod/gifts/") + me);
  // Copied out first: the call can rebuild the tree, and with it the detail that owns the function
  // being run.
  auto changed = detail->onChanged;
  changed();
  ASSERT_TRUE(until([&] { return requests(QStringLiteral("/api/mod/gifts/") + me) == before + 1; }));
  EXPECT_FALSE(h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("GiftDetail"); }).empty())
      << "the detail stays open";
}

// Giving the same gift from a profile: the detail closes first, and the
// shop opens 0.4 s later with that gift chosen, not over the detail.
TEST_F(GiftsBlockFlow, GivingTheSameClosesTheDetailThenOpensTheShop) {
  showBlock(anna, false, QStringLiteral("Анна"));
  ASSERT_TRUE(until([&] { return bool(h->find(header(anna).first)); }));
  auto tiles = h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("GiftTile"); });
  ASSERT_FALSE(tiles.empty());
  const auto* tile = dynamic_cast<const ui::Composite<GiftTile>*>(tiles.front().node->elem.get());
  ASSERT_TRUE(tile);
  // Kept before the tap. The tile's value belongs to the tree and may not outlive the detail
  // opening and closing.
  const QString gid = tile->value().x.gid;
  h->tap(tiles.front());
  ASSERT_TRUE(until([&] { return bool(h->find("Подарить такой же")); }));
  auto details = [&] {
    return h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("GiftDetail"); }).size();
  };
  ASSERT_EQ(details(), 1u);
  ASSERT_TRUE(h->scrollTo("Подарить такой же", {195, 500}));
  ASSERT_TRUE(h->tap("Подарить такой же"));
  h->settle();
  EXPECT_EQ(details(), 0u) << "the detail is still open";
  EXPECT_FALSE(h->find("Подарок для Анна"));
  // Stops one millisecond short of the delay, then adds the last one. At 0.4 s that is 399 ms with
  // no shop and 400 ms with it, which pins the delay from both sides.
  clock->advance(GiftsBlock::kShopAfterDetailMs - 1);
  h->settle();
  EXPECT_FALSE(h->find("Подарок для Анна")) << "the shop came before the detail had gone";
  clock->advance(1);
  // The price is left out of the prefix, as it depends on which gift came first in the block.
  ASSERT_TRUE(until([&] { return shows("Подарок для Анна") && bool(button("Подарить за")); }))
      << h->dumpTree().toStdString();
  EXPECT_EQ(details(), 0u);
  const auto shops = h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("GiftShop"); });
  ASSERT_EQ(shops.size(), 1u);
  const auto* shop = dynamic_cast<const ui::Composite<GiftShop>*>(shops.front().node->elem.get());
  ASSERT_TRUE(shop);
  // Reads what the block handed to the shop: the tapped gift as the one chosen, and the profile's
  // owner as the recipient.
  EXPECT_EQ(shop->value().initial, gid);
  EXPECT_EQ(shop->value().to, anna);
}

// ---- The shop from a direct chat's composer

TEST_F(GiftShopFlow, DirectChatOpensTheShopForThePartner) {
  // The shared setup installs gifts and people only, so the chat part is added here, before its
  // screen is shown.
  chats::install(registry);
  const core::Conv c = core::Conv::dm(anna);
  auto s = openDm(anna);
  show(chats::ConvScreen{c, s});
  ASSERT_TRUE(until([&] { return !h->findAll(QStringLiteral("Анна Кузнецова")).empty(); }));
  // The composer's button has no text to search by, so it is found by the name of its icon.
  ui::Found gift;
  for (const auto& f : h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("Ico"); }))
    if (auto* k = dynamic_cast<const ui::Composite<shell::Ico>*>(f.node->elem.get()); k && k->value().name == u"gift")
      gift = f;
  ASSERT_TRUE(gift);
  ASSERT_TRUE(h->tap(gift));
  ASSERT_TRUE(until([&] { return shows("Подарок для Анна Кузнецова") && bool(button("Подарить за 50 ЦЮ")); }))
      << h->dumpTree().toStdString();
  const auto had = giftsOf(anna).size();
  ASSERT_TRUE(tapButton("Подарить за 50 ЦЮ"));
  // The shop closes by itself once the purchase is through, which uncovers the chat again.
  ASSERT_TRUE(until([&] { return !h->find("Подарок для Анна Кузнецова"); }));
  EXPECT_EQ(giftsOf(anna).size(), had + 1);
  EXPECT_EQ(toast(), QStringLiteral("Подарок отправлен"));
}

// ---- Long texts keep to their one line

// A long recipient name does not fold the shop's title, and the upgrade
// switch's label with its price stays whole on one line beside its switch.
TEST_F(GiftShopFlow, TitleAndUpgradeSwitchKeepToOneLine) {
  const QString longName = QStringLiteral("Анна-Мария Константинопольская-Преображенская");
  show(GiftShop{g, anna, longName, QStringLiteral("rose"), [] {}, [] {}});
  const QString label = QStringLiteral("Сразу оплатить улучшение · +150 ЦЮ");
  ASSERT_TRUE(until([&] { return bool(h->find(label)); })) << h->dumpTree().toStdString();
  const QString title = QStringLiteral("Подарок для ") + longName;
  const auto t = h->find(title);
  ASSERT_TRUE(t);
  // One line of the title is under 30 high, and a second would take it past that. The height tells
  // folding apart without reading how the text was broken.
  EXPECT_LT(t.frame.height(), 30) << "the title folds";
  EXPECT_LE(t.frame.right(), 390);
  const auto buttons = h->findAll([](const ui::Node& n) { return n.name() == QStringLiteral("RoundBtn"); });
  ASSERT_FALSE(buttons.empty());
  // A title kept to one line could still spread sideways, so its frame must start after the close
  // button and end within the 390 of the screen's width.
  EXPECT_GE(t.frame.left(), buttons.front().frame.right()) << "the title runs under the close button";
  ASSERT_TRUE(h->scrollTo(label, {195, 500}));
  const auto l = h->find(label);
  ASSERT_TRUE(l);
  // The label has smaller text than the title, hence the lower bound for a single line.
  EXPECT_LT(l.frame.height(), 24) << "the label folds";
  shot("shop-long-name");
}
