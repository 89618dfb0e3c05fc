// Screens whose document comes whole in form but with nulls or values of the
// wrong kind (the stand-in's `patch`): the wallet, the subscription's top-up,
// the rating, privacy, the shops of numbers and usernames and a
// conversation. A first load of such a document is an unreadable answer with
// another try, never an empty screen or a made-up amount; the own account,
// the market's balance chip and the chat list keep what they showed when a
// reload comes back so.
#include "chats/ChatList.h"
#include "chats/ConvScreen.h"
#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Net.h"
#include "economy/Levels.h"
#include "economy/Velto.h"
#include "economy/Wallet.h"
#include "market/Market.h"
#include "settings/PrivacyScreen.h"
#include "settings/SettingsScreen.h"
#include "standin/ScreenFixture.h"
#include "standin/Troubles.h"

namespace {

// Serves both as the sign that a failure is shown and as the button the tests tap, so it has to
// match the screens' label exactly.
const QString kRetry = QStringLiteral("Повторить");

enum class Doc { Conversation, Wallet, TopUp, Rating, Privacy, NumberShop, UsernameShop };
// The suite takes its cases from this array, not from the enum: a Doc added above but left out
// here compiles and is never run.
constexpr Doc kDocs[] = {Doc::Conversation, Doc::Wallet,     Doc::TopUp,       Doc::Rating,
                               Doc::Privacy,      Doc::NumberShop, Doc::UsernameShop};
// The result becomes part of a test's name and names the screenshot, so it must be unique for each
// Doc and use only letters, digits or underscores. The "?" below would not be a valid test name.
const char* nameOf(Doc s) {
  switch (s) {
    case Doc::Conversation: return "Conversation";
    case Doc::Wallet: return "Wallet";
    case Doc::TopUp: return "TopUp";
    case Doc::Rating: return "Rating";
    case Doc::Privacy: return "Privacy";
    case Doc::NumberShop: return "NumberShop";
    case Doc::UsernameShop: return "UsernameShop";
  }
  return "?";
}

enum class Patch { Nulls, WrongTypes };
const char* nameOf(Patch p) { return p == Patch::Nulls ? "Nulls" : "WrongTypes"; }

// One screen's case. row() fills it by position, so the order of the fields matters; a case that
// leaves out the last one gets a null open, which the test checks before calling.
struct Row {
  QString path;  // the GET the screen loads by, as a pattern of the stand-in's log
  ui::View view;
  QJsonObject nulls, wrong;  // what the document's needed fields are set to
  QStringList asData;        // what would pass the document off as data, or as nothing there
  std::function<bool()> loaded;
  std::function<void()> open = nullptr;
};

class PatchedDocs : public standin::testing::LoadTest,
                    public ::testing::WithParamInterface<std::tuple<Doc, Patch>> {
 protected:
  Row row(Doc s) {
    // What a balance would read as if a missing or unreadable one were taken for zero.
    const QString none = QStringLiteral("0 ЦЮ");
    switch (s) {
      case Doc::Conversation: {
        // The view and the loaded check share the state that vm->st(c) gives for this
        // conversation, so loaded asks the model for messages instead of looking for a text on the
        // screen.
        const core::Conv c = core::Conv::dm(anna);
        return {"^/api/mod/dm/" + anna + "$",
                chats::ConvScreen{c, vm->st(c)},
                {{"items", QJsonValue::Null}, {"seq", QJsonValue::Null}},
                {{"items", "нет"}, {"seq", "дальше"}},
                {"Начни диалог"},
                [this, c] { return vm->st(c)->loaded && !vm->st(c)->msgs().isEmpty(); },
                [this, c] {
                  // The view model opens the conversation, not the view alone; it is told that it
                  // is visible first.
                  vm->onVisible(true);
                  vm->open(c);
                }};
      }
      // The currency sign counts as data here, so an amount of any size drawn with it fails the
      // test, not just a zero.
      case Doc::Wallet:
        return {"^/api/econ/me$",
                economy::MoneyScreen{[] {}},
                {{"balance", QJsonValue::Null}, {"log", QJsonValue::Null}, {"cur", QJsonValue::Null}},
                {{"balance", "много"}, {"cur", 12345}, {"card", 12345}, {"log", "нет"}},
                {"Операций пока нет", "₪"},
                [this] { return shows("Получить"); }};
      case Doc::TopUp:
        return {"^/api/mod/velto$",
                economy::TsyuBuyScreen{[] {}},
                {{"balance", QJsonValue::Null}, {"packs", QJsonValue::Null}},
                {{"balance", "много"}, {"packs", "нет"}, {"cur", 12345}},
                {none},
                [this] { return shows(core::Fmt::n(svc->state().person(svc->state().mePub)->balance) + " ЦЮ"); }};
      case Doc::Rating:
        return {"^/api/mod/rating$",
                economy::RatingSheet{[] {}},
                {{"lvl", QJsonValue::Null}, {"pts", QJsonValue::Null}, {"to", QJsonValue::Null}},
                {{"lvl", "седьмой"}, {"pts", QJsonArray{1}}, {"rules", "нет"}},
                {"Без уровня", "Уровень 0", "Уровень 1"},
                [this] { return shows("Уровень 7"); }};
      case Doc::Privacy:
        // The same heading is in asData and in loaded: it must be absent while the answer is
        // unreadable and present after the retry.
        return {"^/api/mod/privacy$",
                settings::PrivacyScreen{[] {}},
                {{"seen", QJsonValue::Null},
                 {"write", QJsonValue::Null},
                 {"pf", QJsonValue::Null},
                 {"stories", QJsonValue::Null},
                 {"blk", QJsonValue::Null}},
                {{"seen", 5}, {"blk", "нет"}},
                {"Кто видит, когда я был(а) в сети", "Пока никого"},
                [this] { return shows("Кто видит, когда я был(а) в сети"); }};
      // Loaded needs the heading and also neither the loading text nor the retry button, as the
      // heading alone would not tell a loaded shop from a failed one.
      case Doc::NumberShop:
        return {"^/api/mod/anum$",
                market::AnonShop{[] {}},
                {{"items", QJsonValue::Null}, {"balance", QJsonValue::Null}},
                {{"items", "нет"}, {"balance", "много"}},
                {none, QStringLiteral("На счёте: ") + none},
                [this] { return shows("Маркет номеров") && !shows("Загрузка…") && !shows(kRetry); }};
      case Doc::UsernameShop: {
        const QString handle = svc->state().person(svc->state().mePub)->handle;
        return {"^/api/mod/uname$",
                market::UnameShop{[] {}},
                {{"items", QJsonValue::Null}, {"balance", QJsonValue::Null}},
                {{"items", "нет"}, {"balance", "много"}},
                {none},
                [this, handle] { return shows(QStringLiteral("Юзернейм (твой сейчас: @") + handle + u')'); }};
      }
    }
    return {};
  }
  bool showsAny(const QStringList& texts) {
    return std::any_of(texts.begin(), texts.end(), [this](const QString& t) { return shows(t); });
  }
};

TEST_P(PatchedDocs, AFirstLoadIsAnUnreadableAnswerNeverAnEmptyScreenOrAMadeUpAmount) {
  const auto [screen, patch] = GetParam();
  Row r = row(screen);
  // A fatal failure inside a called function returns only from that function, so the test has to
  // stop itself before it uses the row.
  ASSERT_FALSE(HasFatalFailure());
  // Set before the view is shown, so that the very first GET meets it. For Wallet with Nulls,
  // /api/econ/me answers with balance, log and cur all null.
  svc->addFault({.path = r.path, .method = "GET", .patch = patch == Patch::Nulls ? r.nulls : r.wrong});
  show(r.view);
  if (r.open) r.open();

  bool sawData = false;
  // The forbidden texts are looked for during the whole wait, so an amount that flashes up and is
  // then replaced by the failure is still caught in sawData.
  ASSERT_TRUE(watching(r.asData, sawData, [&] { return shows(core::unreadableText()); }, 20000));
  EXPECT_TRUE(quiet());
  EXPECT_TRUE(shows(core::unreadableText()));
  EXPECT_FALSE(sawData || showsAny(r.asData)) << "nothing of the document is drawn as data";
  EXPECT_TRUE(shows(kRetry));
  // The picture's name holds only the screen, so taking one for both patches would use the same
  // name twice.
  if (patch == Patch::WrongTypes) shotIn("patched", nameOf(screen));

  // The document is whole again: another try shows it.
  svc->clearFaults();
  // The fault is cleared before the tap; otherwise the retry's own GET would be spoilt too.
  ASSERT_TRUE(h->tap(kRetry));
  ASSERT_TRUE(until([&] { return r.loaded(); }, 20000));
  EXPECT_FALSE(shows(core::unreadableText()));
}

INSTANTIATE_TEST_SUITE_P(Screens, PatchedDocs,
                         ::testing::Combine(::testing::ValuesIn(kDocs),
                                            ::testing::Values(Patch::Nulls, Patch::WrongTypes)),
                         [](const ::testing::TestParamInfo<std::tuple<Doc, Patch>>& i) {
                           // The enum type picks the nameOf overload: Doc::Wallet with
                           // Patch::Nulls gives "Wallet_Nulls". Seven documents by two patches
                           // make 14 cases.
                           return std::string(nameOf(std::get<0>(i.param))) + "_" + nameOf(std::get<1>(i.param));
                         });

// What is shown from a document that is read again and again (the own
// account, the chat list) stays as it was when a reload cannot be read.
class PatchedReloads : public standin::testing::LoadTest {
 protected:
  const QJsonObject patches[2] = {
      {{"name", QJsonValue::Null}, {"nick", QJsonValue::Null}, {"balance", QJsonValue::Null}},
      {{"name", 12345}, {"nick", 12345}, {"balance", "много"}},
  };
};

TEST_F(PatchedReloads, TheAccountShownInSettingsAndTheMarketStays) {
  ASSERT_TRUE(vm->me());
  // A copy taken before any fault. Both rounds compare with it, so the second also shows that the
  // first left nothing changed.
  const core::Me good = *vm->me();
  // The settings show the balance with the account's own currency, the market's chip with a fixed
  // one; both come from the same number.
  const QString money = core::Fmt::n(good.balance) + u' ' + good.cur;
  const QString chip = core::Fmt::n(good.balance) + QStringLiteral(" ЦЮ");
  for (const QJsonObject& patch : patches) {
    SCOPED_TRACE(QJsonDocument(patch).toJson().toStdString());
    show(settings::SettingsScreen{});
    ASSERT_TRUE(until([&] { return shows(good.display()) && shows(money); }, 20000));
    svc->addFault({.path = "^/api/mod/me$", .method = "GET", .patch = patch});
    // Counted before the reload, so the wait below ends only on a new request. Without it the
    // checks could pass on the old state before anything was asked.
    const int before = int(svc->logged("^/api/mod/me$").size());
    vm->reloadMe();
    ASSERT_TRUE(until([&] { return int(svc->logged("^/api/mod/me$").size()) > before; }, 20000));
    // A logged request does not mean that its answer has been handled, so the traffic and the
    // drawing are let settle before the account is compared.
    ASSERT_TRUE(quiet());
    h->settle();
    EXPECT_EQ(*vm->me(), good);
    EXPECT_TRUE(shows(good.display()));
    EXPECT_TRUE(shows(money));
    EXPECT_FALSE(shows("Я"));
    EXPECT_FALSE(shows("0 ЦЮ"));

    // The fault is still on while the market opens, so its chip has to come from the account that
    // was kept.
    show(market::MarketScreen{false});
    ASSERT_TRUE(until([&] { return shows("Маркет"); }, 20000));
    ASSERT_TRUE(quiet());
    h->settle();
    EXPECT_TRUE(shows(chip));
    EXPECT_FALSE(shows("0 ЦЮ"));
    svc->clearFaults();
  }
}

TEST_F(PatchedReloads, TheChatListKeepsItsChats) {
  const QString name = svc->state().person(anna)->display();
  show(chats::ChatsScreen{});
  ASSERT_TRUE(until([&] { return shows(name); }, 20000));
  const QJsonObject lists[] = {{{"items", QJsonValue::Null}}, {{"items", "нет"}}};
  for (const QJsonObject& patch : lists) {
    SCOPED_TRACE(QJsonDocument(patch).toJson().toStdString());
    // One pattern spoils both the direct chats and the groups; the $ keeps out longer paths, such
    // as that of a single conversation.
    svc->addFault({.path = "^/api/mod/(dm|grp)$", .method = "GET", .patch = patch});
    // The test body is no coroutine, so the load is awaited in a spawned task and the loop is spun
    // until that task is done.
    auto t = async::spawn([&]() -> async::Task<void> {
      auto l = vm->loadThreads();
      co_await l;
    });
    ASSERT_TRUE(spin([&] { return t.done(); }));
    h->settle();
    EXPECT_TRUE(shows(name)) << "every direct chat stays";
    EXPECT_FALSE(vm->threads().isEmpty());
    EXPECT_FALSE(vm->groups().isEmpty());
    EXPECT_TRUE(shows(core::unreadableText())) << "and the list says it is not current";
    svc->clearFaults();
    // The retry must clear the message before the next patch, or the next round would find it
    // already there and prove nothing.
    ASSERT_TRUE(h->tap(kRetry));
    ASSERT_TRUE(until([&] { return !shows(core::unreadableText()); }, 20000));
    EXPECT_TRUE(shows(name));
  }
}

}  // namespace
