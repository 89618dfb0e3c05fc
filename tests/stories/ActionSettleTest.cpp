// Actions that change something, each with its answer spoilt once on the way
// back (lost, cut short, or a gateway's 502 after the service acted), against
// the stand-in over real loopback HTTP. Whatever came back, the service acts
// once, what the app shows afterwards is what the service holds, and the user
// hears the action's own success text or the one lost-answer text: never "no
// connection", an unreadable answer or a server error for something that was
// done.
#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "bots/BotsVm.h"
#include "core/Intent.h"
#include "market/Stores.h"
#include "settings/PrivacyScreen.h"
#include "standin/MarketWorld.h"
#include "standin/ScreenFixture.h"
#include "stories/StoryComposer.h"
#include "support/FakeMedia.h"

namespace {

enum class Act { Privacy, BotDelete, OwnPhoto, BotPhoto, Story, NumberPurchase, UsernameClaim };
constexpr Act kActs[] = {Act::Privacy,  Act::BotDelete,      Act::OwnPhoto,     Act::BotPhoto,
                         Act::Story,    Act::NumberPurchase, Act::UsernameClaim};
const char* nameOf(Act a) {
  switch (a) {
    case Act::Privacy: return "Privacy";
    case Act::BotDelete: return "BotDelete";
    case Act::OwnPhoto: return "OwnPhoto";
    case Act::BotPhoto: return "BotPhoto";
    case Act::Story: return "Story";
    case Act::NumberPurchase: return "NumberPurchase";
    case Act::UsernameClaim: return "UsernameClaim";
  }
  return "?";
}

enum class Spoil { Lost, CutShort, Gateway502 };
const char* nameOf(Spoil s) {
  switch (s) {
    case Spoil::Lost: return "Lost";
    case Spoil::CutShort: return "CutShort";
    case Spoil::Gateway502: return "Gateway502";
  }
  return "?";
}

QByteArray jpeg(QColor c) {
  QImage img(64, 48, QImage::Format_RGB32);
  img.fill(c);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "JPEG");
  return out;
}

// One action as the user makes it: `go` starts it (again, for the user's
// retry), `effects` counts what the service did, `done` says the app shows
// it done, `shown` that what the app shows is what the service holds.
struct Row {
  QString path;  // the POST, as a pattern of the stand-in's log
  QString success;
  std::function<void()> open;
  std::function<void()> go;
  std::function<int()> effects;
  std::function<bool()> shown;
  // For an action that says nothing when it is done: whether it is over.
  std::function<bool()> quiet = nullptr;
};

class ActionSettle : public standin::testing::ScreenTest, public ::testing::WithParamInterface<std::tuple<Act, Spoil>> {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    signInAndBoot();
    ASSERT_FALSE(HasFatalFailure());
    vm->say(QString());
    show(ui::View(ui::Rectangle()));  // actions without a screen of their own
  }
  standin::State& st() { return svc->state(); }
  standin::Person& me() { return *st().person(st().mePub); }
  QString toast() { return vm->toast().value_or(QString()); }
  // Runs a task of the test to its end.
  void await(std::function<async::Task<void>()> fn) {
    auto t = async::spawn(std::move(fn));
    ASSERT_TRUE(until([&] { return t.done(); }, 20000));
  }
  // The request ids the stand-in saw at `pattern` (in the query of uploads).
  QSet<QString> ridsOf(const QString& pattern) {
    QSet<QString> out;
    for (const auto& l : svc->logged(pattern))
      if (l.method == u"POST") out.insert(QUrlQuery(l.path.section(u'?', 1)).queryItemValue("rid"));
    return out;
  }
  int posted(const QString& pattern) {
    int n = 0;
    for (const auto& l : svc->logged(pattern)) n += l.method == u"POST";
    return n;
  }
  Row row(Act a);
  // Loads the user's bots and picks the first one to act on.
  void openBots() {
    await([this]() -> async::Task<void> {
      auto t = bots->load(*vm);
      co_await t;
    });
    ASSERT_FALSE(bots->items().isEmpty());
    botId = bots->items().value(0).id;
  }

  std::shared_ptr<bots::BotsVm> bots = std::make_shared<bots::BotsVm>();
  QString botId;
  std::shared_ptr<market::AnonVm> nums = std::make_shared<market::AnonVm>();
  std::shared_ptr<market::UnameVm> names = std::make_shared<market::UnameVm>();
  QTemporaryDir dir;
  std::shared_ptr<platform::FakePicker> picker = std::make_shared<platform::FakePicker>();
  int published = 0;
  qint64 balanceBefore = 0;
};

Row ActionSettle::row(Act a) {
  switch (a) {
    case Act::Privacy:
      return {"^/api/mod/privacy$", QString(),
              [this] {
                show(settings::PrivacyScreen{[] {}});
                ASSERT_TRUE(until([&] { return shows("Кто видит, когда я был(а) в сети"); }));
              },
              [this] { h->tap(h->findAll("Никто").at(0)); },
              [this] { return int(st().safety.privacy.value(st().mePub).seen == u"none"); },
              [this] {
                // The mark is on what the service holds: tapping it sends nothing.
                const int before = posted("^/api/mod/privacy$");
                h->tap(h->findAll("Никто").at(0));
                quiet();
                h->settle();
                return posted("^/api/mod/privacy$") == before;
              },
              [this] {
                return st().safety.privacy.value(st().mePub).seen == u"none" &&
                       !vm->intents.flying("/api/mod/privacy", QJsonObject{{"seen", "none"}});
              }};
    case Act::BotDelete:
      return {"^/api/mod/bot/del$", QString(),
              [this] { openBots(); },
              [this] {
                await([this]() -> async::Task<void> {
                  auto t = bots->remove(*vm, botId);
                  if (co_await t) vm->say(QStringLiteral("Бот удалён"));
                });
              },
              [this] {
                for (const auto& b : st().bots.bots)
                  if (b.id == botId) return 0;
                return 1;
              },
              [this] { return !bots->find(botId); }};
    case Act::BotPhoto:
      return {"^/api/mod/bot/avatar$", QString(),
              [this] { openBots(); },
              [this] {
                await([this]() -> async::Task<void> {
                  auto t = bots->avatar(*vm, botId, jpeg(Qt::darkCyan));
                  co_await t;
                  const auto* b = bots->find(botId);
                  if (b && !b->avatar.isEmpty() && toast().isEmpty()) vm->say(QStringLiteral("Фото бота обновлено"));
                });
              },
              [this] { return int(ridsOf("^/api/mod/bot/avatar$").size()); },
              [this] {
                const auto* b = bots->find(botId);
                for (const auto& o : st().bots.bots)
                  if (o.id == botId) return b && b->avatar == st().person(o.pub)->ava;
                return false;
              }};
    case Act::OwnPhoto:
      return {"^/api/mod/avatar$", QStringLiteral("Фото обновлено"), [] {},
              [this] { vm->uploadAvatar(jpeg(Qt::darkMagenta)); },
              [this] { return int(ridsOf("^/api/mod/avatar$").size()); },
              [this] { return vm->me() && !me().ava.isEmpty() && vm->me()->avatar.contains(me().ava); }};
    case Act::Story:
      return {"^/api/mod/att$", QStringLiteral("История опубликована"),
              [this] {
                const QString photo = dir.filePath("story.jpg");
                QImage img(320, 240, QImage::Format_RGB32);
                img.fill(Qt::darkGreen);
                ASSERT_TRUE(img.save(photo, "JPEG"));
                picker->answers << QStringList{photo};
                registry.services.picker = picker;
                show(stories::StoryComposer{std::nullopt, [] {}, [this] { ++published; }});
                ASSERT_TRUE(h->tap("Выбрать фото или видео"));
                ASSERT_TRUE(until([&] { return shows("Опубликовать"); }));
              },
              [this] { h->tap("Опубликовать"); },
              [this] { return int(ridsOf("^/api/mod/att$").size()); },
              [this] { return published == 1; }};
    case Act::NumberPurchase:
      return {"^/api/mod/anmarket/buy$", QStringLiteral("Номер +888 0101 куплен"),
              [this] {
                auto& w = standin::marketWorld(st());
                standin::MarketWorld::Num n;
                n.num = "8880101";
                n.fmt = "+888 0101";
                n.tier = "common";
                n.owner = anna;
                n.price = 100;
                n.sale = 120;
                w.nums.push_back(n);
                balanceBefore = me().balance;
                await([this]() -> async::Task<void> {
                  auto t = nums->load(*vm);
                  co_await t;
                });
              },
              [this] {
                await([this]() -> async::Task<void> {
                  auto t = nums->post(*vm, "/api/mod/anmarket/buy", QJsonObject{{"num", "8880101"}, {"price", 120}},
                                      [this] { return nums->item("8880101").has_value(); });
                  if (co_await t) vm->say(QStringLiteral("Номер +888 0101 куплен"));
                });
              },
              [this] { return int((balanceBefore - me().balance) / 120); },
              [this] {
                // The store holds it, and the balance in the header is the service's.
                return nums->item("8880101").has_value() &&
                       until([&] { return vm->me() && vm->me()->balance == me().balance; }, 4000);
              }};
    case Act::UsernameClaim:
      return {"^/api/mod/uname/claim$", QStringLiteral("@zvezda_77 теперь NFT"),
              [this] {
                balanceBefore = me().balance;
                await([this]() -> async::Task<void> {
                  auto t = names->load(*vm);
                  co_await t;
                });
              },
              [this] {
                await([this]() -> async::Task<void> {
                  auto t = names->post(*vm, "/api/mod/uname/claim", QJsonObject{{"name", "zvezda_77"}},
                                       [this] { return names->item("zvezda_77").has_value(); });
                  if (co_await t) vm->say(QStringLiteral("@zvezda_77 теперь NFT"));
                });
              },
              [this] { return int((balanceBefore - me().balance) / standin::marketWorld(st()).claimPrice); },
              [this] {
                return names->item("zvezda_77").has_value() &&
                       until([&] { return vm->me() && vm->me()->balance == me().balance; }, 4000);
              }};
  }
  return {};
}

TEST_P(ActionSettle, ActsOnceAndShowsWhatTheServiceHolds) {
  const auto [act, spoil] = GetParam();
  Row r = row(act);
  r.open();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(r.effects(), 0);

  standin::Fault f{.path = r.path, .method = "POST", .times = 1};
  if (spoil == Spoil::Lost) f.lose = true;
  if (spoil == Spoil::CutShort) f.truncate = true;
  if (spoil == Spoil::Gateway502) f.status = 502, f.html = true, f.serve = true;
  svc->addFault(f);

  const QString success = r.success;
  auto told = [&] {
    const QString t = toast();
    return !t.isEmpty() && (t == core::lostAnswerText() || success.isEmpty() || t == success);
  };
  auto over = [&] { return !toast().isEmpty() || (r.quiet && r.quiet()); };
  r.go();
  ASSERT_TRUE(until(over, 20000)) << "the user is told what came of it";
  const QString first = toast();  // a toast shows for a while only
  EXPECT_TRUE(told() || (first.isEmpty() && r.quiet)) << first.toStdString();
  for (const char* wrong : {"Нет связи", "Ошибка сервера", "Не получилось прочитать"})
    EXPECT_FALSE(first.contains(QString::fromUtf8(wrong))) << first.toStdString();
  EXPECT_EQ(r.effects(), 1) << "the service acted, although its answer was spoilt";

  if (first == core::lostAnswerText()) {
    // The user tries again: the kept request id makes it the same action.
    vm->say(QString());
    r.go();
    ASSERT_TRUE(until(over, 20000));
    EXPECT_NE(toast(), core::lostAnswerText()) << "the second try hears the answer";
  }
  quiet();  // a second send would be on its way by now
  EXPECT_EQ(r.effects(), 1) << "done exactly once";
  EXPECT_TRUE(r.shown()) << "the app shows what the service holds";
}

INSTANTIATE_TEST_SUITE_P(Actions, ActionSettle,
                         ::testing::Combine(::testing::ValuesIn(kActs),
                                            ::testing::Values(Spoil::Lost, Spoil::CutShort, Spoil::Gateway502)),
                         [](const ::testing::TestParamInfo<std::tuple<Act, Spoil>>& i) {
                           return std::string(nameOf(std::get<0>(i.param))) + "_" + nameOf(std::get<1>(i.param));
                         });

}  // namespace
