// Changes to a channel, a bot, a group or the own account that the service
// can be asked about afterwards, each with its answer spoilt once on the way
// back (lost, cut short, or a gateway's 502 after the service acted) or with
// the service out of reach on every try and then back for the user's next
// one, against the stand-in over real loopback HTTP. Whatever came back, the
// service acts once, what the app shows afterwards is what the service
// holds, and the user hears the action's own success or the one lost-answer
// text: never "no connection", an unavailable service or a refusal of what
// the first try already did.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "bots/BotDetail.h"
#include "bots/BotsVm.h"
#include "channels/AdCabinetSheet.h"
#include "channels/ChBots.h"
#include "channels/ChannelEditSheet.h"
#include "channels/ChannelScreen.h"
#include "channels/SubsSheet.h"
#include "channels/VerifySheet.h"
#include "core/Intent.h"
#include "standin/ScreenFixture.h"
#include "standin/Spoils.h"
#include "standin/State.h"
#include "support/FakeMedia.h"
#include "support/PngBytes.h"

namespace channels {
namespace {

enum class Act {
  AdminAdd, AdminRemove, BotAdd, BotRemove, PostEdit, ChannelEdit, Verify, BotSave, BotToken, BotPhotoDrop,
  GroupRename, GroupBotAdd, ProfileSave, AdPause, AdStop, ChannelPhoto
};
constexpr Act kActs[] = {Act::AdminAdd,  Act::AdminRemove, Act::BotAdd,       Act::BotRemove,   Act::PostEdit,
                         Act::ChannelEdit, Act::Verify,    Act::BotSave,      Act::BotToken,    Act::BotPhotoDrop,
                         Act::GroupRename, Act::GroupBotAdd, Act::ProfileSave, Act::AdPause, Act::AdStop,
                         Act::ChannelPhoto};
const char* nameOf(Act a) {
  switch (a) {
    case Act::AdminAdd: return "AdminAdd";
    case Act::AdminRemove: return "AdminRemove";
    case Act::BotAdd: return "BotAdd";
    case Act::BotRemove: return "BotRemove";
    case Act::PostEdit: return "PostEdit";
    case Act::ChannelEdit: return "ChannelEdit";
    case Act::Verify: return "Verify";
    case Act::BotSave: return "BotSave";
    case Act::BotToken: return "BotToken";
    case Act::BotPhotoDrop: return "BotPhotoDrop";
    case Act::GroupRename: return "GroupRename";
    case Act::GroupBotAdd: return "GroupBotAdd";
    case Act::ProfileSave: return "ProfileSave";
    case Act::AdPause: return "AdPause";
    case Act::AdStop: return "AdStop";
    case Act::ChannelPhoto: return "ChannelPhoto";
  }
  return "?";
}

using standin::testing::Spoil;

// One change as the user makes it: `go` starts it (again, for the user's
// retry), `effects` counts what the service did, `shown` says the app shows
// what the service holds with the change done, `unchanged` the same before
// it, with what the user gave still there to send.
struct Row {
  QString path;     // the POST, as a pattern of the stand-in's log
  QString success;  // the toast of a change done; empty when it says nothing
  std::function<void()> open;
  std::function<void()> go;
  std::function<int()> effects;
  std::function<bool()> shown;
  std::function<bool()> unchanged;
};

const QString kArtem = QStringLiteral("aR6tY9uI2oPz");
const QString kPogoda = QStringLiteral("bW4eR7tY0uIo");
const QString kNapomni = QStringLiteral("rM7nD2kP5sTq");
const QString kEdited = QStringLiteral("Обжарка дома: шаг за шагом");
const QString kAbout = QStringLiteral("Обжариваем и пробуем вместе");
const QString kGroupName = QStringLiteral("Проект «Юг»");

class ChangeSettle : public standin::testing::ScreenTest, public ::testing::WithParamInterface<std::tuple<Act, Spoil>> {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    signInAndBoot();
    ASSERT_FALSE(HasFatalFailure());
    // Every text the user was shown, also one that went again at once.
    heardSub = vm->toast.onChange.connect([this] {
      if (vm->toast() && !vm->toast()->isEmpty()) heard = *vm->toast(), heardAll << heard;
    });
    clearToast();
  }
  void clearToast() {
    vm->say(QString());
    heard.clear();
  }
  QString toast() const { return heard; }
  standin::State& st() { return svc->state(); }
  standin::ChData& chan(const char* id) { return *st().chan(QString::fromLatin1(id)); }
  std::vector<ui::Found> inputs() {
    return h->findAll([](const ui::Node& n) { return n.name() == "TextField"; });
  }
  QString field(std::size_t i) {
    const auto all = inputs();
    return i < all.size() ? all[i].text : QString();
  }
  void retype(const ui::Found& f, const QString& text) {
    ASSERT_TRUE(h->tap(f));
    h->key(Qt::Key_A, Qt::ControlModifier);
    h->key(Qt::Key_Backspace);
    h->type(text);
    h->settle();
  }
  // The button of the row whose name is given.
  ui::Found inRow(const QString& name, const QString& button) {
    const auto who = h->find(name);
    for (const auto& b : h->findAll(button))
      if (who && std::abs(b.frame.center().y() - who.frame.center().y()) < 24) return b;
    return {};
  }
  // Taps a button once it is there and enabled again: a try that just
  // ended may still be clearing its busy mark.
  int groupSays(const QString& text) {
    int n = 0;
    for (const auto& m : st().group("gSever0002")->msgs) n += m.text.contains(text);
    return n;
  }
  const standin::OwnBot* ownBot() { return st().bots.byId(botId); }
  // Opens the first bot of the user over a store loaded from the service.
  void openBot() {
    bool done = false;
    async::spawn([&]() -> async::Task<void> {
      auto l = bots->load(*vm);
      co_await l;
      done = true;
    });
    ASSERT_TRUE(spin([&] { return done; }));
    ASSERT_FALSE(bots->items().isEmpty());
    botId = bots->items().value(0).id;
    show(bots::BotDetail{bots, botId, [] {}, [](const QString&) {}});
    ASSERT_TRUE(until([&] { return shows("@zametki_dima_bot"); }));
  }
  // The running campaign of the user, in the cabinet.
  void openCabinet() {
    show(AdCabinetSheet{std::nullopt, [] {}});
    ASSERT_TRUE(until([&] { return shows("Кофе, который вы сварите сами") && shows("Пауза"); }));
  }
  const standin::AdCamp& campaign() {
    for (const auto& a : st().run.ads)
      if (a.owner == st().mePub && a.head == u"Кофе, который вы сварите сами") return a;
    return st().run.ads.front();
  }
  Row row(Act a);

  QString heard;
  QStringList heardAll;  // every text shown, the last one included
  async::Subscription heardSub;
  std::shared_ptr<bots::BotsVm> bots = std::make_shared<bots::BotsVm>();
  QString botId;
  QSet<QString> tokens;  // every token of the bot seen on the service
  QTemporaryDir dir;
  QString avaBefore, savedAva;
  int sent = 0, done = 0;
  bool closed = false;
};

Row ChangeSettle::row(Act a) {
  switch (a) {
    case Act::AdminAdd:
      // Tapped twice in a hurry: the second tap sends nothing.
      return {"^/api/mod/ch/chCoffee10/act$", QString(),
              [this] {
                show(SubsSheet{channelDoc("chCoffee10"), [] {}});
                ASSERT_TRUE(until([&] { return shows("Подписчики · 423"); }));
              },
              [this] {
                ASSERT_TRUE(until([&] { return bool(inRow("Артём Лебедев", "Сделать админом")); }));
                h->tap(inRow("Артём Лебедев", "Сделать админом"));
                h->tap(inRow("Артём Лебедев", "Сделать админом"));
              },
              [this] { return int(chan("chCoffee10").admins.contains(kArtem)); },
              [this] { return bool(inRow("Артём Лебедев", "Снять админа")); },
              [this] {
                return !chan("chCoffee10").admins.contains(kArtem) && bool(inRow("Артём Лебедев", "Сделать админом"));
              }};
    case Act::AdminRemove:
      return {"^/api/mod/ch/chCoffee10/act$", QString(),
              [this] {
                show(SubsSheet{channelDoc("chCoffee10"), [] {}});
                ASSERT_TRUE(until([&] { return bool(inRow("Михаил Орлов", "Снять админа")); }));
              },
              [this] {
                ASSERT_TRUE(until([&] { return bool(inRow("Михаил Орлов", "Снять админа")); }));
                h->tap(inRow("Михаил Орлов", "Снять админа"));
                h->tap(inRow("Михаил Орлов", "Снять админа"));
              },
              [this] { return int(!chan("chCoffee10").admins.contains(misha)); },
              [this] { return bool(inRow("Михаил Орлов", "Сделать админом")); },
              [this] {
                return chan("chCoffee10").admins.contains(misha) && bool(inRow("Михаил Орлов", "Снять админа"));
              }};
    case Act::BotAdd:
      return {"^/api/mod/ch/chCoffee10/bots$", QStringLiteral("Бот добавлен в канал"),
              [this] {
                show(ui::View(ChBotsSection{channelDoc("chCoffee10")}));
                ASSERT_TRUE(until([&] { return shows("Погодный бот"); }));
                ASSERT_TRUE(h->tap(h->find("@username бота")));
                h->type("napomni_bot");
              },
              [this] { press("Добавить"); },
              [this] { return int(st().run.bots["chCoffee10"].count(kNapomni)); },
              [this] { return shows("Напоминалка") && field(0).isEmpty(); },
              [this] {
                // The name typed is still there to add.
                return !st().run.bots["chCoffee10"].contains(kNapomni) && !shows("Напоминалка") &&
                       field(0) == u"napomni_bot";
              }};
    case Act::BotRemove:
      return {"^/api/mod/ch/chCoffee10/bots$", QStringLiteral("Бот убран из канала"),
              [this] {
                show(ui::View(ChBotsSection{channelDoc("chCoffee10")}));
                ASSERT_TRUE(until([&] { return shows("Погодный бот"); }));
              },
              [this] {
                ASSERT_TRUE(until([&] { return bool(inRow("Погодный бот", "Убрать")); }));
                h->tap(inRow("Погодный бот", "Убрать"));
              },
              [this] { return int(!st().run.bots["chCoffee10"].contains(kPogoda)); },
              [this] { return !shows("Погодный бот"); },
              [this] { return st().run.bots["chCoffee10"].contains(kPogoda) && shows("Погодный бот"); }};
    case Act::PostEdit:
      return {"^/api/mod/ch/chCoffee10/act$", QString(),
              [this] {
                show(ChannelScreen{"chCoffee10", [] {}});
                ASSERT_TRUE(until([&] { return bool(h->find("Как я обжариваю зерно дома")); }));
                ASSERT_TRUE(h->tap(below("Как я обжариваю зерно дома", "edit")));
                ASSERT_TRUE(until([&] { return shows("Изменить пост"); }));
                retype(inputs().back(), kEdited);
              },
              [this] { press("Сохранить"); },
              [this] {
                int n = 0;
                for (const auto& p : chan("chCoffee10").posts) n += p.text == kEdited;
                return n;
              },
              [this] { return !shows("Изменить пост") && bool(h->find(kEdited)); },
              [this] {
                // The editor is still open with the text typed.
                return shows("Изменить пост") && inputs().back().text == kEdited && enabled("Сохранить");
              }};
    case Act::ChannelEdit:
      return {"^/api/mod/ch/chCoffee10/act$", QStringLiteral("Сохранено"),
              [this] {
                show(ChannelEditSheet{channelDoc("chCoffee10"), [this] { closed = true; }, nullptr});
                ASSERT_TRUE(until([&] { return inputs().size() == 3 && !field(0).isEmpty(); }));
                retype(inputs()[2], kAbout);
              },
              [this] { press("Сохранить"); },
              [this] { return int(chan("chCoffee10").about == kAbout); },
              [this] { return closed; },
              [this] { return !closed && chan("chCoffee10").about != kAbout && field(2) == kAbout; }};
    case Act::Verify:
      return {"^/api/mod/ch/chTrips03/act$", QStringLiteral("Заявка отправлена"),
              [this] {
                show(VerifySheet{channelDoc("chTrips03"), [] {}, [this] { ++sent; }});
                ASSERT_TRUE(until([&] { return inputs().size() == 3; }));
                retype(inputs()[0], "Алексей Смирнов");
                retype(inputs()[1], "Пишем о походах по Карелии уже пять лет");
              },
              [this] { press("Отправить заявку"); },
              [this] { return int(chan("chTrips03").vst == u"pending"); },
              [this] { return sent == 1; },
              [this] { return sent == 0 && chan("chTrips03").vst != u"pending" && field(0) == u"Алексей Смирнов"; }};
    case Act::BotSave:
      return {"^/api/mod/bot/edit$", QStringLiteral("Сохранено"),
              [this] {
                openBot();
                ASSERT_FALSE(HasFatalFailure());
                retype(inputs()[0], "Заметки 2");
                ASSERT_TRUE(h->scrollTo("Сохранить", {195, 500}));
                pictures();
              },
              [this] { press("Сохранить"); },
              [this] { return int(st().person(ownBot()->pub)->name == u"Заметки 2"); },
              [this] { return bots->find(botId) && bots->find(botId)->name == u"Заметки 2"; },
              [this] {
                return st().person(ownBot()->pub)->name != u"Заметки 2" && bots->find(botId)->name != u"Заметки 2" &&
                       field(0) == u"Заметки 2";
              }};
    case Act::BotToken:
      // Each renewal makes a token: a second one acted on would be a third.
      return {"^/api/mod/bot/token$", QString(),
              [this] {
                openBot();
                tokens.insert(ownBot()->token);
              },
              [this] {
                ASSERT_TRUE(h->tap("Новый"));
                h->settle();
                ASSERT_TRUE(h->tap("Выпустить"));
              },
              [this] {
                tokens.insert(ownBot()->token);
                return int(tokens.size()) - 1;
              },
              [this] {
                return !bots->busy() && shows(ownBot()->token) && bots->find(botId)->token == ownBot()->token;
              },
              [this] {
                return !bots->busy() && shows(bots::maskedToken()) && bots->find(botId)->token == ownBot()->token;
              }};
    case Act::BotPhotoDrop:
      return {"^/api/mod/bot/avatar/del$", QString(),
              [this] {
                openBot();
                ASSERT_FALSE(HasFatalFailure());
                standin::Person* p = st().person(ownBot()->pub);
                p->ava = QStringLiteral("7");
                // The details show the photo the list says the bot has.
                bool loaded = false;
                async::spawn([&]() -> async::Task<void> {
                  auto l = bots->load(*vm);
                  co_await l;
                  loaded = true;
                });
                ASSERT_TRUE(until([&] { return loaded && shows("Убрать"); }));
              },
              [this] { press("Убрать"); },
              [this] { return int(st().person(ownBot()->pub)->ava.isEmpty()); },
              [this] { return shows("Поставить фото"); },
              [this] { return !st().person(ownBot()->pub)->ava.isEmpty() && shows("Убрать"); }};
    case Act::GroupRename:
      return {"^/api/mod/grpact$", QString(), [this] { show(ui::View(ui::Rectangle())); },
              [this] { vm->groupAct("gSever0002", "rename", QJsonObject{{"name", kGroupName}}, [this] { ++done; }); },
              [this] { return groupSays(QStringLiteral("переименовал(а) группу в «") + kGroupName); },
              [this] { return done == 1; },
              [this] { return done == 0 && st().group("gSever0002")->name != kGroupName; }};
    case Act::GroupBotAdd:
      return {"^/api/mod/grpbot$", QStringLiteral("Бот добавлен"), [this] { show(ui::View(ui::Rectangle())); },
              [this] { vm->groupBot("gSever0002", "add", "napomni_bot", [this] { ++done; }); },
              [this] { return groupSays(QStringLiteral("добавил(а) бота Напоминалка")); },
              [this] { return done == 1; },
              [this] { return done == 0 && !st().group("gSever0002")->bots.contains(kNapomni); }};
    case Act::ProfileSave:
      return {"^/api/mod/profile$", QStringLiteral("Сохранено"), [this] { show(ui::View(ui::Rectangle())); },
              [this] { vm->saveProfile(QStringLiteral("Дима"), kAbout, [this] { ++done; }); },
              [this] { return int(st().person(st().mePub)->about == kAbout); },
              [this] { return done == 1 && vm->me() && vm->me()->about == kAbout; },
              [this] { return done == 0 && vm->me() && vm->me()->about != kAbout; }};
    case Act::AdPause:
      return {"^/api/mod/ads$", QString(), [this] { openCabinet(); },
              [this] {
                ASSERT_TRUE(until([&] { return shows("Пауза") && enabled("Пауза"); }));
                h->tap("Пауза");
              },
              [this] { return int(campaign().st == u"pause"); },
              [this] { return shows("На паузе") && !shows("Пауза"); },
              [this] { return campaign().st == u"on" && shows("Пауза") && !shows("На паузе"); }};
    case Act::AdStop:
      // The rest of the budget comes back once: a second stop acted on would
      // be a second refund.
      return {"^/api/mod/ads$", QStringLiteral("Остановлено, остаток возвращён"), [this] { openCabinet(); },
              [this] {
                ASSERT_TRUE(until([&] { return shows("Остановить") && enabled("Остановить"); }));
                h->tap("Остановить");
              },
              [this] {
                int n = 0;
                for (const auto& l : st().ledger) n += l.to == st().mePub && l.note == u"Остаток рекламного бюджета";
                return n;
              },
              [this] {
                return shows("Остановлена") && vm->me() && vm->me()->balance == st().person(st().mePub)->balance;
              },
              [this] { return campaign().st == u"on" && shows("Остановить"); }};
    case Act::ChannelPhoto:
      // Each upload is a new photo: one acted on twice would count two.
      return {"^/api/mod/ch/chCoffee10/ava$", QStringLiteral("Фото канала обновлено"),
              [this] {
                const QString pic = dir.filePath("ava.png");
                QFile f(pic);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(testsupport::pngBytes(400, 300, QColor(40, 140, 90)));
                f.close();
                auto picker = std::make_shared<platform::FakePicker>();
                picker->answers = {{pic}, {pic}};
                registry.services.picker = picker;
                avaBefore = chan("chCoffee10").ava;
                show(ChannelEditSheet{channelDoc("chCoffee10"), [] {},
                                      [this](const core::Rec& ch) { savedAva = ch.str(u"ava"); }});
                ASSERT_TRUE(until([&] { return shows("Изменить фото"); }));
              },
              [this] { press("Изменить фото"); },
              [this] { return int(chan("chCoffee10").ava.toLongLong() - avaBefore.toLongLong()); },
              [this] { return savedAva == chan("chCoffee10").ava; },
              [this] { return savedAva.isEmpty() && chan("chCoffee10").ava == avaBefore; }};
  }
  return {};
}

TEST_P(ChangeSettle, ActsOnceAndShowsWhatTheServiceHolds) {
  const auto [act, spoil] = GetParam();
  Row r = row(act);
  r.open();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(r.effects(), 0);
  clearToast();

  const bool unavailable = spoil == Spoil::Refused;
  svc->addFault(standin::testing::spoilt(r.path, spoil));

  // Over when the user heard something, or when the change shows done.
  auto over = [&] { return !toast().isEmpty() || (r.success.isEmpty() && r.shown()); };
  auto noWrongWords = [](const QString& t) {
    for (const char* wrong : {"Нет связи", "недоступен", "Ошибка сервера", "Не получилось", "Это не админ", "Уже админ",
                              "Бот уже", "Этого бота нет", "уже на проверке"})
      EXPECT_FALSE(t.contains(QString::fromUtf8(wrong))) << t.toStdString();
  };
  r.go();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(until(over, 20000)) << "the user is told what came of it";
  const QString first = toast();
  noWrongWords(first);

  if (unavailable) {
    EXPECT_EQ(first, core::lostAnswerText());
    quiet();
    EXPECT_EQ(r.effects(), 0) << "nothing was passed on";
    svc->clearFaults();
    EXPECT_TRUE(until(r.unchanged, 4000)) << "the app shows what the service holds, and keeps what the user gave";
    // The service is back: the user's next try goes through.
    clearToast();
    r.go();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(until(over, 20000));
    EXPECT_NE(toast(), core::lostAnswerText());
    noWrongWords(toast());
    if (!r.success.isEmpty()) EXPECT_EQ(toast(), r.success);
  } else {
    EXPECT_TRUE(first.isEmpty() || first == r.success) << "read back, the change is done: " << first.toStdString();
  }
  quiet();  // a second send would be on its way by now
  for (const QString& t : heardAll) noWrongWords(t);  // not even for a moment
  EXPECT_EQ(r.effects(), 1) << "done exactly once";
  EXPECT_TRUE(until(r.shown, 4000)) << "the app shows what the service holds";
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Act, Spoil>>& i) {
  return std::string(nameOf(std::get<0>(i.param))) + "_" + nameOf(std::get<1>(i.param));
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangeSettle,
                         ::testing::Combine(::testing::ValuesIn(kActs),
                                            ::testing::Values(Spoil::Lost, Spoil::CutShort, Spoil::Gateway502,
                                                              Spoil::Refused)),
                         caseName);

// A refused post edit says why and keeps the editor open with the text;
// once the cause is gone, the same text saves.
class PostEditRefused : public ChangeSettle {};

TEST_F(PostEditRefused, SaysWhyAndKeepsTheText) {
  struct Case {
    const char* what;
    standin::Fault fault;  // none: the post is deleted before the save
    const char* told;
  };
  const Case cases[] = {
      {"refused", {.path = "^/api/mod/ch/chCoffee10/act$", .method = "POST", .status = 403,
                   .error = "Нет прав на этот пост", .times = 1},
       "Нет прав на этот пост"},
      {"the post is gone", {}, "Пост не найден"},
  };
  for (const Case& c : cases) {
    Row r = row(Act::PostEdit);
    r.open();
    ASSERT_FALSE(HasFatalFailure()) << c.what;
    clearToast();
    const bool gone = c.fault.path.isEmpty();
    if (gone) {
      auto& posts = chan("chCoffee10").posts;
      for (qsizetype i = 0; i < posts.size(); ++i)
        if (posts[i].text == u"Как я обжариваю зерно дома") posts.removeAt(i--);
    } else {
      svc->addFault(c.fault);
    }
    r.go();
    ASSERT_TRUE(until([&] { return toast() == QString::fromUtf8(c.told); })) << c.what << ": " << toast().toStdString();
    quiet();
    EXPECT_TRUE(until(r.unchanged, 4000)) << c.what;
    if (gone) continue;
    // Tried again, the same text is saved and the editor closes.
    clearToast();
    r.go();
    EXPECT_TRUE(until(r.shown)) << c.what;
    quiet();
    EXPECT_EQ(r.effects(), 1) << c.what;
    // The next case finds the post as it was.
    for (auto& p : chan("chCoffee10").posts)
      if (p.text == kEdited) p.text = QStringLiteral("Как я обжариваю зерно дома");
  }
}

// What the user asks for is already so on the service (done elsewhere, or
// by a try whose answer was lost and whose request id is gone): the refusal
// that says so is read back, and the change is done, without a refusal.
class AlreadySo : public ChangeSettle {};

TEST_F(AlreadySo, TheRefusalIsReadBackAndTheChangeIsDone) {
  struct Case {
    Act act;
    std::function<void()> makeItSo;  // on the service, behind the app's back
    const char* refusal;             // what the service answers
  };
  const Case cases[] = {
      {Act::AdminAdd, [this] { chan("chCoffee10").admins << kArtem; }, "Уже админ канала"},
      {Act::AdminRemove, [this] { chan("chCoffee10").admins.remove(misha); }, "Это не админ канала"},
      {Act::BotAdd, [this] { st().run.bots["chCoffee10"] << kNapomni; }, "Бот уже в канале"},
      {Act::BotRemove, [this] { st().run.bots["chCoffee10"].removeAll(kPogoda); }, "Этого бота нет в канале"},
      {Act::GroupBotAdd, [this] { st().group("gSever0002")->bots << kNapomni; }, "Бот уже в группе"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nameOf(c.act));
    Row r = row(c.act);
    r.open();
    ASSERT_FALSE(HasFatalFailure());
    c.makeItSo();
    clearToast();
    svc->clearLog();
    r.go();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(until(r.shown)) << "the app shows what the service holds";
    quiet();
    EXPECT_EQ(toast(), r.success);
    ASSERT_FALSE(svc->logged(r.path).empty());
    EXPECT_EQ(svc->logged(r.path).front().status / 100, 4) << "the service refused: " << c.refusal;
  }
}

}  // namespace
}  // namespace channels
