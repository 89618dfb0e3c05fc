// Screens that load one document or a polled list (a conversation, the
// wallet, a short-video author, the comments of a post and of a video, the
// gift shop, a channel, privacy), against the stand-in over real loopback
// HTTP. A load that fails is shown as a failure with "Повторить", never as
// an empty screen or as loading for ever; once the service is back, another
// try, the next poll or the next visit shows what it holds. A document that
// comes but lacks what it cannot be shown without is an unreadable answer,
// never data.
#include "channels/ChannelScreen.h"
#include "channels/CommentsSheet.h"
#include "channels/RevisionPoll.h"
#include "channels/SubsSheet.h"
#include "chats/ConvScreen.h"
#include <QJsonArray>
#include <QJsonDocument>

#include "core/AppVm.h"
#include "economy/Wallet.h"
#include "gifts/Shop.h"
#include "market/Market.h"
#include "people/ProfileSheet.h"
#include "settings/PrivacyScreen.h"
#include "standin/ScreenFixture.h"
#include "stories/DocLoadTest.h"
#include "standin/Troubles.h"
#include "stories/VorraComments.h"
#include "stories/VorraModels.h"
#include "stories/VorraProfile.h"

namespace {

using standin::testing::Trouble;

enum class Loads {
  Conversation, Wallet, VideoAuthor, PostComments, VideoComments, GiftShop, Channel, Privacy, NumberShop, UsernameShop,
  Subscribers
};
constexpr Loads kLoads[] = {Loads::Conversation,  Loads::Wallet,   Loads::VideoAuthor, Loads::PostComments,
                            Loads::VideoComments, Loads::GiftShop, Loads::Channel,     Loads::Privacy,
                            Loads::NumberShop,    Loads::UsernameShop, Loads::Subscribers};
const char* nameOf(Loads s) {
  switch (s) {
    case Loads::Conversation: return "Conversation";
    case Loads::Wallet: return "Wallet";
    case Loads::VideoAuthor: return "VideoAuthor";
    case Loads::PostComments: return "PostComments";
    case Loads::VideoComments: return "VideoComments";
    case Loads::GiftShop: return "GiftShop";
    case Loads::Channel: return "Channel";
    case Loads::Privacy: return "Privacy";
    case Loads::NumberShop: return "NumberShop";
    case Loads::UsernameShop: return "UsernameShop";
    case Loads::Subscribers: return "Subscribers";
  }
  return "?";
}

const QString kRetry = QStringLiteral("Повторить");
const QString kLoading = QStringLiteral("Загрузка…");

struct Row {
  QString path;                   // the GET the screen loads by, as a pattern of the stand-in's log
  ui::View view;
  QStringList empty;              // what the screen says of nothing there: never for a failure
  std::function<bool()> loaded;   // what it holds shows
  qint64 pollMs = 0;              // a screen that asks again on its own: how often
  std::function<void()> open = nullptr;  // what opens it besides its view (the view model's part)
};

class ScreenLoad : public standin::testing::DocLoadTest {
 protected:
  core::Rec chanDoc(const char* id) {
    auto& c = chan(id);
    return core::Rec(QJsonObject{{"id", c.id}, {"name", c.name}, {"cm_off", c.cmOff}});
  }
  Row row(Loads s);
};

Row ScreenLoad::row(Loads s) {
  switch (s) {
    case Loads::Conversation: {
      const core::Conv c = core::Conv::dm(anna);
      return {"^/api/mod/dm/" + anna + "$", chats::ConvScreen{c, vm->st(c)}, {"Начни диалог"},
              [this, c] { return vm->st(c)->loaded && !vm->st(c)->msgs().isEmpty(); }, 2500,
              [this, c] {
                vm->onVisible(true);
                vm->open(c);
              }};
    }
    case Loads::Wallet:
      return {"^/api/econ/me$", economy::MoneyScreen{[] {}}, {"Операций пока нет"}, [this] { return shows("Получить"); }};
    case Loads::VideoAuthor:
      return {"^/api/mod/vorra/user/", stories::VorraProfileSheet{commented().author, [] {}, nullptr},
              {"Роликов пока нет", "0"}, [this] { return shows("просмотров"); }};
    case Loads::PostComments:
      return {"^/api/mod/ch/chNews01/cm/", channels::CommentsSheet{chanDoc("chNews01"), chan("chNews01").posts.last().id, false, [] {}},
              {"Пока никто не писал"}, [this] { return shows("Комментарии · 7"); }, channels::kRevisionPollMs};
    case Loads::VideoComments: {
      const Video v = commented();
      return {"^/api/mod/vorra/" + QString::number(v.id) + "/cm$", stories::VorraCommentsSheet{v.id, [] {}, nullptr, nullptr},
              {"Пока нет комментариев. Будь первым."}, [this, text = v.comment] { return shows(text); }};
    }
    case Loads::GiftShop:
      return {"^/api/mod/gifts$", gifts::GiftShop{std::make_shared<gifts::Gifts>(), svc->state().mePub, "", "", [] {}, [] {}},
              {}, [this] { return shows("Подарок себе") && !shows(kLoading) && !shows(kRetry); }};
    case Loads::Channel:
      return {"^/api/mod/ch/chNews01$", channels::ChannelScreen{"chNews01", [] {}},
              {"В канале пока нет постов", "Напиши первый пост"}, [this] { return shows(chan("chNews01").name); },
              channels::kRevisionPollMs};
    case Loads::Privacy:
      return {"^/api/mod/privacy$", settings::PrivacyScreen{[] {}}, {"Пока никого"},
              [this] { return shows("Кто видит, когда я был(а) в сети"); }};
    // (Before their first answer the shops show an empty collection by
    // design; what matters is that a failure is no such collection for good.)
    case Loads::NumberShop:
      return {"^/api/mod/anum$", market::AnonShop{[] {}}, {},
              [this] { return shows("Маркет номеров") && !shows(kLoading) && !shows(kRetry); }};
    case Loads::Subscribers:
      return {"^/api/mod/ch/chNews01/subs$", channels::SubsSheet{chanDoc("chNews01"), [] {}}, {},
              [this] { return !named("LazyVStack").empty() && !shows(kRetry); }};
    case Loads::UsernameShop: {
      const QString handle = svc->state().person(svc->state().mePub)->handle;
      return {"^/api/mod/uname$", market::UnameShop{[] {}}, {},
              [this, handle] { return shows(QStringLiteral("Юзернейм (твой сейчас: @") + handle + u')'); }};
    }
  }
  return {};
}

class ScreenLoadFails : public ScreenLoad, public ::testing::WithParamInterface<std::tuple<Loads, Trouble>> {};

TEST_P(ScreenLoadFails, AFailureIsShownWithAnotherTryThatLoadsOnceTheServiceIsBack) {
  const auto [screen, trouble] = GetParam();
  Row r = row(screen);
  ASSERT_FALSE(HasFatalFailure());
  const int before = asked(r.path);  // what the test itself asked for
  svc->addFault(standin::testing::faultFor(trouble, r.path));
  const qint64 shownAt = clock->nowMs();
  show(r.view);
  if (r.open) r.open();
  // The polls that may have asked by now: the screen's own clock started
  // before it was shown, so a poll can fall in the part of a period begun.
  auto polls = [&] { return r.pollMs ? int((clock->nowMs() - shownAt) / r.pollMs) + 1 : 0; };

  // Whatever happens, nothing reads as "nothing here" while the service has
  // not answered.
  bool sawEmpty = false;
  if (trouble == Trouble::Slow) {
    ASSERT_TRUE(watching(r.empty, sawEmpty, r.loaded, 20000));
    EXPECT_FALSE(sawEmpty);
    EXPECT_FALSE(shows(kRetry)) << "a slow answer is no failure";
    return;
  }
  ASSERT_TRUE(watching(r.empty, sawEmpty, [&] { return shows(kRetry); }, 20000)) << "the failure is shown as one";
  watching(r.empty, sawEmpty, [] { return false; }, 1500);
  EXPECT_FALSE(sawEmpty);
  EXPECT_FALSE(r.loaded());
  EXPECT_FALSE(shows(kLoading)) << "a failure is not loading for ever";
  if (trouble == Trouble::E500) shotIn("load-failed", nameOf(screen));
  // A screen that asks again on its own tells the failure in its place, not
  // by a toast each time it asks.
  if (r.pollMs) EXPECT_FALSE(vm->toast().has_value()) << vm->toast().value_or("").toStdString();
  const int n = asked(r.path) - before;
  EXPECT_GE(n, 1);
  EXPECT_LE(n, standin::testing::asksPerLoad(trouble) * (1 + polls()));

  // The service is back: another try shows what it holds.
  svc->clearFaults();
  ASSERT_TRUE(h->tap(kRetry));
  ASSERT_TRUE(until([&] { return r.loaded(); }, 20000));
  EXPECT_FALSE(shows(kRetry));
}

std::string nameOfCase(const ::testing::TestParamInfo<std::tuple<Loads, Trouble>>& i) {
  return std::string(nameOf(std::get<0>(i.param))) + "_" + standin::testing::nameOf(std::get<1>(i.param));
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenLoadFails,
                         ::testing::Combine(::testing::ValuesIn(kLoads),
                                            ::testing::Values(Trouble::E500, Trouble::E429, Trouble::Gateway502,
                                                              Trouble::CutShort, Trouble::Lost, Trouble::Slow)),
                         nameOfCase);
// An author the service does not know is no author without videos.
INSTANTIATE_TEST_SUITE_P(Missing, ScreenLoadFails,
                         ::testing::Combine(::testing::Values(Loads::VideoAuthor, Loads::Channel),
                                            ::testing::Values(Trouble::E404)),
                         nameOfCase);

// Without a tap: a screen that polls takes the next answer, any other loads
// again at the next visit.
class ScreenLoadComesBack : public ScreenLoad, public ::testing::WithParamInterface<Loads> {};

TEST_P(ScreenLoadComesBack, AtTheNextPollOrVisit) {
  Row r = row(GetParam());
  ASSERT_FALSE(HasFatalFailure());
  svc->addFault(standin::testing::faultFor(Trouble::E500, r.path));
  show(r.view);
  if (r.open) r.open();
  ASSERT_TRUE(until([&] { return shows(kRetry); }, 20000));
  svc->clearFaults();
  if (!r.pollMs) {
    pass(10'000);
    EXPECT_TRUE(shows(kRetry)) << "a screen that does not poll waits for the user";
    show(row(GetParam()).view);
  }
  ASSERT_TRUE(until([&] { return r.loaded(); }, 20000));
  EXPECT_FALSE(shows(kRetry));
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenLoadComesBack, ::testing::ValuesIn(kLoads),
                         [](const ::testing::TestParamInfo<Loads>& i) { return std::string(nameOf(i.param)); });

// ---- records that cannot be read ---------------------------------------------

const QString kUnreadable = QStringLiteral("Не получилось прочитать ответ сервера");

// A document without what it cannot be shown without (the balance, a choice
// the screen offers) is an unreadable answer on the first load: said so, with
// another try that shows the document once it is whole again.
TEST_F(ScreenLoad, ADocumentMissingWhatItIsShownByIsUnreadableOnTheFirstLoad) {
  struct Case {
    const char* name;
    Loads screen;
    QJsonObject patch;
    QString asData;  // what would pass the record off as data
  } cases[] = {
      {"no balance", Loads::Wallet, {{"balance", QJsonValue::Null}}, "₪"},
      {"a balance of words", Loads::Wallet, {{"balance", "много"}}, "₪"},
      {"a balance in a record", Loads::Wallet, {{"balance", QJsonObject{{"v", 5}}}}, "₪"},
      {"presence as a number", Loads::Privacy, {{"seen", 5}}, "Кто видит, когда я был(а) в сети"},
      {"a choice not offered", Loads::Privacy, {{"write", "friends"}}, "Кто может мне писать"},
      {"a list for a choice", Loads::Privacy, {{"pf", QJsonArray{"all"}}}, "Кто видит моё фото и «о себе»"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Row r = row(c.screen);
    svc->addFault({.path = r.path, .method = "GET", .patch = c.patch});
    show(r.view);
    ASSERT_TRUE(until([&] { return shows(kUnreadable) || shows(c.asData); }, 20000));
    EXPECT_TRUE(shows(kUnreadable));
    EXPECT_FALSE(shows(c.asData));
    svc->clearFaults();
    ASSERT_TRUE(h->tap(kRetry));
    ASSERT_TRUE(until([&] { return r.loaded(); }, 20000));
    EXPECT_FALSE(shows(kUnreadable));
  }
}

// A profile without its key could be anyone's: the user's own would be shown
// as a stranger's. It is an unreadable answer, and a profile already shown
// stays as it was.
TEST_F(ScreenLoad, AProfileWithoutItsKeyIsNobodysProfile) {
  const QString me = svc->state().mePub;
  const QJsonObject patches[] = {{{"pub", QJsonValue::Null}}, {{"pub", 7}}, {{"pub", ""}}};
  show(people::ProfileSheet{});
  for (const auto& patch : patches) {
    SCOPED_TRACE(QJsonDocument(patch).toJson().toStdString());
    vm->say(QString());
    svc->addFault({.path = "^/api/mod/profile/", .method = "GET", .patch = patch});
    vm->openProfile(me);
    ASSERT_TRUE(until([&] { return !vm->profilePub(); }, 20000)) << "the sheet goes, with a toast";
    EXPECT_EQ(vm->toast().value_or(""), kUnreadable);
    EXPECT_FALSE(vm->profile());
    EXPECT_FALSE(shows("Написать сообщение"));
    svc->clearFaults();
  }

  vm->openProfile(me);
  ASSERT_TRUE(until([&] { return vm->profile().has_value(); }, 20000));
  const core::Profile good = *vm->profile();
  ASSERT_EQ(good.pub, me);
  EXPECT_FALSE(shows("Написать сообщение")) << "the user's own profile";
  svc->addFault({.path = "^/api/mod/profile/", .method = "GET", .patch = {{"pub", QJsonValue::Null}, {"nick", "Чужой"}}});
  vm->refreshProfile();
  ASSERT_TRUE(quiet());
  ASSERT_TRUE(vm->profile());
  EXPECT_EQ(vm->profile()->pub, me);
  EXPECT_EQ(vm->profile()->nick, good.nick);
}

// A reload that comes back unreadable is told; the settings shown stay.
TEST_F(ScreenLoad, AnUnreadableReloadKeepsThePrivacyShown) {
  svc->state().person(svc->state().mePub)->blocked.insert(anna);
  const QString name = svc->state().person(anna)->display();
  show(settings::PrivacyScreen{[] {}});
  ASSERT_TRUE(until([&] { return bool(h->find("Разблокировать")); }, 20000));
  ASSERT_TRUE(h->scrollTo("Разблокировать", QPointF(195, 500)));
  ASSERT_TRUE(shows(name));
  vm->say(QString());
  // The unblock goes through; the document reloaded after it cannot be read.
  svc->addFault({.path = "^/api/mod/privacy$", .method = "GET", .patch = {{"seen", QJsonArray{}}}});
  ASSERT_TRUE(h->tap("Разблокировать"));
  ASSERT_TRUE(until([&] { return vm->toast() == kUnreadable; }, 20000));
  EXPECT_TRUE(shows(name)) << "what was shown stays";
  EXPECT_TRUE(h->find("Кто видит, когда я был(а) в сети"));
  EXPECT_FALSE(shows(kRetry));
}

}  // namespace
