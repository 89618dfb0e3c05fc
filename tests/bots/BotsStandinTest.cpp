// The bots screens against the stand-in service: the list, creating a bot
// (with the username check, the server's refusals and a lost answer), the
// details page with the token (reveal, copy, renewal and its failures), the
// form, the photo, deletion and the chats. Leaves pictures for people to
// look at.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "bots/BotDetail.h"
#include "bots/BotNewSheet.h"
#include "bots/BotsScreen.h"
#include "standin/ScreenFixture.h"
#include "support/Images.h"

namespace bots {
namespace {

class BotsFlow : public standin::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    QDir().mkpath(out(""));
    signInAndBoot();
    vm->say(QString());  // no toast of the boot left over
    QGuiApplication::clipboard()->clear();
  }
  static QString out(const QString& name) { return QStringLiteral(KELVO_TEST_OUT) + "/bots/" + name; }
  QString toast() { return vm->toast.get().value_or(QString()); }
  bool toastIs(const QString& t) {
    return until([&] { return toast() == t; });
  }
  std::vector<ui::Found> inputs() {
    return h->findAll([](const ui::Node& n) { return n.name() == "TextField"; });
  }
  QString field(std::size_t i) {
    const auto all = inputs();
    return i < all.size() ? all[i].text : QString();
  }
  void typeInto(std::size_t i, const QString& text) {
    auto all = inputs();
    ASSERT_LT(i, all.size());
    ASSERT_TRUE(h->tap(all[i]));
    h->type(text);
    h->settle();
  }
  // Brings a text into view and lets the scroll come to rest.
  void reach(const QString& text) {
    ASSERT_TRUE(h->scrollTo(text, {195, 500}));
    pictures();
  }
  // The topmost of several equal texts: a cover's over the screen's.
  ui::Found top(const QString& text) {
    auto all = h->findAll(text);
    return all.empty() ? ui::Found() : all.back();
  }
  // Both scales of what is on screen now.
  void shots(const QString& name) {
    pictures();
    EXPECT_TRUE(h->png(out(name.contains(u'@') ? name + ".png" : name + "@2x.png")));
  }
  // A screen at scale 1 (the other tests draw at 2).
  void showAt1(ui::View v) {
    ui::Harness::Options o = testsupport::phone({.scale = 1, .safeArea = {}});
    o.virtualClock = false;
    o.env.setObject<core::AppVm>(vm.get());
    registry.putInto(o.env);
    mountWith(std::move(v), std::move(o));
  }
  standin::BotWorld& world() { return svc->state().bots; }
  const standin::OwnBot* botNamed(const QString& user) {
    for (const auto& b : world().bots)
      if (const auto* p = svc->state().person(b.pub); p && p->handle == user) return &b;
    return nullptr;
  }
  int mine() {
    int n = 0;
    for (const auto& b : world().bots) n += b.owner == vm->me.get()->pub;
    return n;
  }
  // The bots screen with its closing counted.
  void showScreen() {
    show(BotsScreen{[this] { ++closed; }});
    ASSERT_TRUE(until([&] { return shows("Заметки"); }));
  }
  // The details of the demo bot, over a store loaded from the service.
  // A store loaded from the service; null when the load never ended.
  std::shared_ptr<BotsVm> loadedBots() {
    auto b = std::make_shared<BotsVm>();
    bool done = false;
    async::spawn([&]() -> async::Task<void> {
      auto l = b->load(*vm);
      co_await l;
      done = true;
    });
    return spin([&] { return done; }) ? b : nullptr;
  }
  std::shared_ptr<BotsVm> showDemo() {
    auto b = loadedBots();
    EXPECT_TRUE(b);
    if (!b) return std::make_shared<BotsVm>();
    EXPECT_FALSE(b->items().isEmpty());
    demoId = b->items().value(0).id;
    show(BotDetail{b, demoId, [this] { ++closed; }, [this](const QString& pub) { chatWith = pub; }});
    EXPECT_TRUE(until([&] { return shows("@zametki_dima_bot"); }));
    return b;
  }
  QString serverToken() { return world().byId(demoId)->token; }
  int closed = 0;
  QString chatWith, demoId;
};

TEST_F(BotsFlow, ScreenListsBotsWithTheAllowance) {
  showScreen();
  EXPECT_TRUE(shows("Свои боты и API"));
  EXPECT_TRUE(h->find("Создай бота, получи токен и пиши для него код по простому REST API. Можно до 3 ботов на человека."));
  EXPECT_TRUE(shows("@zametki_dima_bot"));
  EXPECT_TRUE(shows("2 в очереди"));
  EXPECT_TRUE(h->find("Создать бота").enabled);
  EXPECT_TRUE(shows("Чат с @BotFather"));
  EXPECT_TRUE(shows("Документация по API"));
  EXPECT_FALSE(h->find("Ботов пока нет"));
  shots("bots-screen");

  world().max = 1;  // the allowance used up
  show(BotsScreen{[] {}});
  ASSERT_TRUE(until([&] { return shows("Лимит — 1 бота"); }));
  EXPECT_FALSE(h->find("Лимит — 1 бота").enabled);
  EXPECT_TRUE(h->find("Создай бота, получи токен и пиши для него код по простому REST API. Можно до 1 ботов на человека."));
  h->tap("Лимит — 1 бота");  // disabled: nothing to tap
  h->settle();
  EXPECT_FALSE(h->find("Новый бот"));
  shots("bots-limit");
}

TEST_F(BotsFlow, EmptyListSaysSoOnlyAfterLoading) {
  world().bots.clear();
  svc->addFault(standin::Fault{.path = "^/api/mod/bots$", .delayMs = 600, .times = 1});
  show(BotsScreen{[] {}});
  h->settle();
  EXPECT_FALSE(h->find("Ботов пока нет"));
  EXPECT_TRUE(shows("Загрузка…"));
  // Not before the list is there: a tap meant for the first bot would land on it.
  EXPECT_FALSE(h->find("Создать бота").enabled);
  ASSERT_TRUE(until([&] { return shows("Ботов пока нет"); }));
  EXPECT_TRUE(h->find("Создать бота").enabled);
}

TEST_F(BotsFlow, AFailedLoadSaysSoAndTriesAgain) {
  svc->addFault(standin::Fault{.path = "^/api/mod/bots$", .status = 500, .error = "Сервис занят", .times = 1});
  show(BotsScreen{[] {}});
  ASSERT_TRUE(until([&] { return shows("Повторить"); }));
  EXPECT_TRUE(shows("Сервис занят"));
  EXPECT_FALSE(h->find("Ботов пока нет"));
  EXPECT_FALSE(h->find("Создать бота").enabled);
  ASSERT_TRUE(h->tap("Повторить"));
  ASSERT_TRUE(until([&] { return shows("@zametki_dima_bot"); }));
  EXPECT_FALSE(h->find("Повторить"));
}

TEST_F(BotsFlow, CreatesABotAndOpensIt) {
  showScreen();
  ASSERT_TRUE(h->tap("Создать бота"));
  ASSERT_TRUE(until([&] { return shows("Новый бот"); }));
  shots("new-empty");
  auto go = [&] { return top("Создать бота"); };
  EXPECT_FALSE(go().enabled);

  typeInto(0, "Погода в Туле");
  typeInto(1, " @tula_weather_bot ");
  EXPECT_EQ(field(1), "tula_weather_bot");
  EXPECT_FALSE(go().enabled);  // not confirmed yet
  ASSERT_TRUE(until([&] { return shows("Свободно"); }));
  // Only the text that stayed put was asked about.
  const auto asked = svc->logged(QStringLiteral("^/api/mod/bot/check"));
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().path, "/api/mod/bot/check?u=tula_weather_bot");
  EXPECT_LE(asked.size(), 2u);
  typeInto(2, "Погода по городу");
  typeInto(3, "start - Начать\n/now: Сейчас");
  ASSERT_TRUE(go().enabled);
  shots("new-filled");

  // Return in the one-line name field creates the bot, as the button does.
  typeInto(0, "");
  h->key(Qt::Key_Return);
  ASSERT_TRUE(until([&] { return shows("@tula_weather_bot") && shows("Токен для API"); }));
  EXPECT_EQ(toast(), "Бот создан");
  const auto* made = botNamed("tula_weather_bot");
  ASSERT_TRUE(made);
  const auto* p = svc->state().person(made->pub);
  EXPECT_EQ(p->name, "Погода в Туле");
  ASSERT_EQ(p->cmds.size(), 2);
  EXPECT_EQ(p->cmds[1].toObject().value("c").toString(), "now");
  EXPECT_EQ(field(2), "start - Начать\nnow - Сейчас");  // the details form as the server keeps it
  EXPECT_EQ(mine(), 2);
  EXPECT_TRUE(shows(maskedToken()));
  EXPECT_FALSE(h->find(made->token));
  shots("detail-new");

  // Return again, a fresh press on the page just opened: its form is what
  // was just made, so nothing is sent.
  h->key(Qt::Key_Return);
  EXPECT_TRUE(toastIs("Сохранено"));
  EXPECT_TRUE(svc->logged(QStringLiteral("^/api/mod/bot/edit$")).empty());
  EXPECT_EQ(mine(), 2);
}

TEST_F(BotsFlow, UsernameRefusalsShowUnderTheField) {
  show(BotNewSheet{std::make_shared<BotsVm>(), [] {}, [](const QString&) {}});
  typeInto(0, "Погода");
  struct Case {
    const char* typed;
    const char* said;
  };
  for (const Case& c : {Case{"pogoda_bot", "Этот юзернейм уже занят"},
                        Case{"weather", "Юзернейм должен заканчиваться на «bot»"},
                        Case{"ab", "Только латиница, цифры и _, от 5 до 32 символов"},
                        Case{"погода_bot", "Только латиница, цифры и _, от 5 до 32 символов"},
                        Case{"my weather bot", "Только латиница, цифры и _, от 5 до 32 символов"}}) {
    auto all = inputs();
    ASSERT_TRUE(h->tap(all[1]));
    h->key(Qt::Key_A, Qt::ControlModifier);
    // Pasted whole: typed key by key, a blank at the end is cut at once.
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.typed));
    h->key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(until([&] { return shows(QString::fromUtf8(c.said)); })) << c.typed;
    EXPECT_FALSE(h->find("Создать бота").enabled) << c.typed;
  }
  // The blank inside travelled encoded.
  EXPECT_TRUE(until([&] {
    for (const auto& l : svc->logged(QStringLiteral("^/api/mod/bot/check")))
      if (l.path == "/api/mod/bot/check?u=my%20weather%20bot") return true;
    return false;
  }));
  shots("new-refused-username");

  // Clearing the field clears the line.
  ASSERT_TRUE(h->tap(inputs()[1]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->key(Qt::Key_Backspace);
  ASSERT_TRUE(until([&] { return !h->find("Только латиница, цифры и _, от 5 до 32 символов"); }));
  EXPECT_FALSE(h->find("Создать бота").enabled);
}

TEST_F(BotsFlow, CreationRefusedKeepsTheForm) {
  auto b = std::make_shared<BotsVm>();
  QString created;
  show(BotNewSheet{b, [] {}, [&](const QString& id) { created = id; }});
  typeInto(0, "Ок");
  typeInto(1, "ok_test_bot");
  ASSERT_TRUE(until([&] { return shows("Свободно"); }));
  world().max = 1;  // the allowance ran out meanwhile
  ASSERT_TRUE(h->tap("Создать бота"));
  ASSERT_TRUE(until([&] { return shows("Можно создать не больше 1 ботов"); }));
  EXPECT_EQ(field(0), "Ок");
  EXPECT_EQ(field(1), "ok_test_bot");
  EXPECT_TRUE(created.isEmpty());
  EXPECT_FALSE(b->busy());
  shots("new-refused");
}

TEST_F(BotsFlow, LostCreationAnswerReloadsAndOpensTheBot) {
  auto b = std::make_shared<BotsVm>();
  QString created;
  show(BotNewSheet{b, [] {}, [&](const QString& id) { created = id; }});
  typeInto(0, "Курьер");
  typeInto(1, "kurier_bot");
  ASSERT_TRUE(until([&] { return shows("Свободно"); }));
  svc->addFault(standin::Fault{.path = "^/api/mod/bot/new$", .lose = true, .times = 1});
  ASSERT_TRUE(h->tap("Создать бота"));
  ASSERT_TRUE(until([&] { return !created.isEmpty(); }));
  const auto* made = botNamed("kurier_bot");
  ASSERT_TRUE(made);
  EXPECT_EQ(created, made->id);
  EXPECT_EQ(mine(), 2);  // one bot, however the answer went
  EXPECT_TRUE(b->find(created));
}

TEST_F(BotsFlow, LostCreationAnswerWithNothingMadeOffersAnotherTry) {
  auto b = std::make_shared<BotsVm>();
  QString created;
  show(BotNewSheet{b, [] {}, [&](const QString& id) { created = id; }});
  typeInto(0, "Курьер");
  typeInto(1, "kurier_bot");
  ASSERT_TRUE(until([&] { return shows("Свободно"); }));
  svc->addFault(standin::Fault{.path = "^/api/mod/bot/new$", .drop = true, .times = 1});
  svc->clearLog();
  ASSERT_TRUE(h->tap("Создать бота"));
  ASSERT_TRUE(until([&] { return shows(core::lostAnswerText()); }));
  EXPECT_FALSE(svc->logged(QStringLiteral("^/api/mod/bots$")).empty());  // reloaded before the next try
  EXPECT_EQ(mine(), 1);
  ASSERT_TRUE(h->tap("Создать бота"));
  ASSERT_TRUE(until([&] { return !created.isEmpty(); }));
  EXPECT_EQ(mine(), 2);
}

TEST_F(BotsFlow, TokenIsHiddenUntilAskedAndCopiedOnRequest) {
  auto b = showDemo();
  const QString token = serverToken();
  EXPECT_TRUE(shows(maskedToken()));
  EXPECT_FALSE(h->find(token));
  EXPECT_FALSE(h->dumpTree().contains(token));
  EXPECT_TRUE(shows("Получил сообщений: 12 · в очереди 2"));
  EXPECT_TRUE(shows("http://127.0.0.1:" + QString::number(svc->port()) + "/botapi/bot<токен>/метод"));
  shots("detail-hidden");

  ASSERT_TRUE(h->tap("Копировать"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), token);
  EXPECT_EQ(toast(), "Токен скопирован");
  EXPECT_FALSE(h->find(token));  // still hidden

  ASSERT_TRUE(h->tap(h->find(QStringLiteral("http://127.0.0.1:%1/botapi/bot<токен>/метод").arg(svc->port()))));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:%1/botapi/bot").arg(svc->port()) + token + "/");
  EXPECT_EQ(toast(), "Адрес скопирован");

  ASSERT_TRUE(h->tap("Показать"));
  h->settle();
  EXPECT_TRUE(shows(token));
  EXPECT_TRUE(shows("Скрыть"));
  shots("detail-shown");
  ASSERT_TRUE(h->tap("Скрыть"));
  h->settle();
  EXPECT_FALSE(h->find(token));
}

TEST_F(BotsFlow, TokenRenewalShowsTheNewToken) {
  auto b = showDemo();
  const QString old = serverToken();
  ASSERT_TRUE(h->tap("Новый"));
  h->settle();
  ASSERT_TRUE(shows("Выпустить новый токен? Старый перестанет работать сразу."));
  shots("detail-renew-confirm");
  ASSERT_TRUE(h->tap("Выпустить"));
  ASSERT_TRUE(until([&] { return serverToken() != old && shows(serverToken()); }));
  EXPECT_FALSE(h->find(old));
}

TEST_F(BotsFlow, FailedTokenRenewalNeverShowsTheOldToken) {
  struct Case {
    const char* what;
    standin::Fault fault;
    bool renewed;  // the service made a new token all the same
  };
  const std::vector<Case> cases{
      {"refused", standin::Fault{.path = "^/api/mod/bot/token$", .status = 500, .error = "Сервис занят", .times = 1}, false},
      {"no answer", standin::Fault{.path = "^/api/mod/bot/token$", .drop = true, .times = 1}, false},
      {"answer lost", standin::Fault{.path = "^/api/mod/bot/token$", .lose = true, .times = 1}, true},
  };
  for (const Case& c : cases) {
    auto b = showDemo();
    const QString old = serverToken();
    svc->addFault(c.fault);
    ASSERT_TRUE(h->tap("Новый"));
    h->settle();
    ASSERT_TRUE(h->tap("Выпустить"));
    ASSERT_TRUE(until([&] { return !b->busy() && (c.renewed ? shows(serverToken()) : !toast().isEmpty()); })) << c.what;
    pictures();
    EXPECT_FALSE(h->find(old)) << c.what;
    // Renewed after all, the list read back shows the token the service
    // holds; otherwise it stays hidden.
    EXPECT_EQ(shows(maskedToken()), !c.renewed) << c.what;
    EXPECT_EQ(serverToken() != old, c.renewed) << c.what;
    // The store holds what the service has now, so a copy gives the live token.
    ASSERT_TRUE(until([&] { return b->find(demoId) && b->find(demoId)->token == serverToken(); })) << c.what;
    svc->clearFaults();
    vm->say(QString());
  }
}

TEST_F(BotsFlow, SavesTheFormAndShowsRefusals) {
  auto b = showDemo();
  EXPECT_EQ(field(0), "Заметки");
  EXPECT_EQ(field(2), "start - Начать\nlist - Мои заметки");
  auto save = [&] { return h->find("Сохранить"); };
  ASSERT_TRUE(save().enabled);
  ASSERT_TRUE(h->tap(inputs()[0]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("З");
  h->settle();
  EXPECT_FALSE(save().enabled);  // one letter
  h->type("аметки 2");
  h->settle();
  reach("Сохранить");
  typeInto(3, "ftp://x.ru/hook");
  ASSERT_TRUE(h->tap(save()));
  EXPECT_TRUE(toastIs("Вебхук — адрес, начинающийся с https://"));
  EXPECT_EQ(field(0), "Заметки 2");  // what was typed stays

  ASSERT_TRUE(h->tap(inputs()[3]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("https://example.ru/hook");
  ASSERT_TRUE(h->tap(save()));
  EXPECT_TRUE(toastIs("Сохранено"));
  const auto* p = svc->state().person(world().byId(demoId)->pub);
  EXPECT_EQ(p->name, "Заметки 2");
  EXPECT_EQ(world().byId(demoId)->webhook, "https://example.ru/hook");
  EXPECT_TRUE(until([&] { return shows("@zametki_dima_bot"); }));
}

// A held Return is one press: each of its repeats comes after the last
// request was answered (the stand-in answers at once), and none sends
// another. On the form it saves once; on the dialog over the form it
// renews the token once and never reaches the form's "Сохранить".
TEST_F(BotsFlow, AHeldReturnSendsOneRequest) {
  auto b = showDemo();
  auto holdReturn = [&] {
    h->key(Qt::Key_Return, {}, "\r");
    for (int i = 0; i < 25; ++i) {
      ASSERT_TRUE(until([&] { return !b->busy(); }));
      h->input().key(Qt::Key_Return, {}, "\r", true);
      h->settle();
    }
    ASSERT_TRUE(until([&] { return !b->busy(); }));
  };
  auto sent = [&](const char* path) { return svc->logged(QString::fromLatin1(path)).size(); };
  ASSERT_TRUE(h->tap(inputs()[0]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("Заметки 2");
  holdReturn();
  EXPECT_TRUE(toastIs("Сохранено"));
  EXPECT_EQ(sent("^/api/mod/bot/edit$"), 1u);

  ASSERT_TRUE(h->tap(inputs()[0]));
  ASSERT_TRUE(h->tap("Новый"));
  h->settle();
  ASSERT_TRUE(shows("Выпустить новый токен? Старый перестанет работать сразу."));
  holdReturn();
  EXPECT_TRUE(until([&] { return sent("^/api/mod/bot/token$") == 1u; }));
  EXPECT_FALSE(shows("Выпустить новый токен? Старый перестанет работать сразу."));
  EXPECT_EQ(sent("^/api/mod/bot/token$"), 1u);
  EXPECT_EQ(sent("^/api/mod/bot/edit$"), 1u) << "the form under the dialog saved";
  EXPECT_EQ(field(0), "Заметки 2");
}

TEST_F(BotsFlow, PhotoIsSetAndRemoved) {
  const QString dir = out("pick");
  QDir().mkpath(dir);
  const QString good = dir + "/photo.png", bad = dir + "/broken.jpg";
  {
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testimg::png(1200, 800, QColor(40, 160, 220)));
    QFile g(bad);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("not a picture");
  }
  auto picker = std::make_shared<platform::FakePicker>();
  picker->answers = {{bad}, {good}};
  registry.services.picker = picker;
  auto b = showDemo();
  ASSERT_TRUE(shows("Поставить фото"));
  EXPECT_FALSE(h->find("Убрать"));
  ASSERT_TRUE(h->tap("Поставить фото"));
  EXPECT_TRUE(toastIs("Не удалось прочитать фото"));
  ASSERT_TRUE(h->tap("Поставить фото"));
  ASSERT_TRUE(until([&] { return shows("Сменить фото") && shows("Убрать"); }));
  const auto* p = svc->state().person(world().byId(demoId)->pub);
  EXPECT_FALSE(p->photo.isEmpty());
  QImage img;
  ASSERT_TRUE(img.loadFromData(p->photo));
  EXPECT_EQ(img.width(), img.height());
  // The photo went to the path of this bot's id.
  EXPECT_FALSE(svc->logged(QStringLiteral("^/api/mod/bot/avatar$")).empty());
  ASSERT_TRUE(h->tap("Убрать"));
  ASSERT_TRUE(until([&] { return shows("Поставить фото"); }));
  EXPECT_TRUE(svc->state().person(world().byId(demoId)->pub)->ava.isEmpty());
}

TEST_F(BotsFlow, DeletesAfterConfirmingAndKeepsThePageOnFailure) {
  auto b = showDemo();
  svc->addFault(standin::Fault{.path = "^/api/mod/bot/del$", .status = 500, .error = "Не вышло", .times = 1});
  ASSERT_TRUE(h->scrollTo("Удалить бота", {195, 500}));
  pictures();  // the scroll comes to rest
  ASSERT_TRUE(h->tap("Удалить бота"));
  h->settle();
  ASSERT_TRUE(shows("Удалить бота? Это нельзя отменить."));
  ASSERT_TRUE(h->tap("Удалить"));
  EXPECT_TRUE(toastIs("Не вышло"));
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(h->find("@zametki_dima_bot"));

  ASSERT_TRUE(h->tap("Удалить бота"));
  h->settle();
  ASSERT_TRUE(h->tap("Удалить"));
  EXPECT_TRUE(toastIs("Бот удалён"));
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(world().byId(demoId));
  EXPECT_TRUE(b->items().isEmpty());
}

// The delete card over the form closes with Esc, by mouse or from the
// keyboard: the name field that had the keyboard has it again, and what is
// typed next goes into it.
TEST_F(BotsFlow, TheNameFieldHasTheKeyboardAgainOnceTheDeleteCardCloses) {
  const std::function<void()> intoCard[] = {
      [] {},                                     // opened and closed by mouse and Esc
      [&] { h->key(Qt::Key_Tab); h->settle(); },  // the keyboard went to the card's buttons
  };
  for (const auto& then : intoCard) {
    auto b = showDemo();
    ASSERT_TRUE(h->tap(inputs()[0]));
    h->key(Qt::Key_End);
    h->type("1");
    ASSERT_TRUE(h->scrollTo("Удалить бота", {195, 500}));
    pictures();
    ASSERT_TRUE(h->tap("Удалить бота"));
    h->settle();
    ASSERT_TRUE(shows("Удалить бота? Это нельзя отменить."));
    then();
    h->key(Qt::Key_Escape);
    h->settle();
    ASSERT_FALSE(shows("Удалить бота? Это нельзя отменить."));
    h->type("2");
    h->settle();
    EXPECT_TRUE(field(0).endsWith("12")) << qPrintable(field(0));
    EXPECT_EQ(closed, 0);
  }
}

TEST_F(BotsFlow, PicturesAtScaleOne) {
  showAt1(BotsScreen{[] {}});
  ASSERT_TRUE(until([&] { return shows("Заметки"); }));
  shots("bots-screen@1x");
  showAt1(BotNewSheet{std::make_shared<BotsVm>(), [] {}, [](const QString&) {}});
  ASSERT_TRUE(until([&] { return shows("Новый бот"); }));
  shots("new-empty@1x");
  auto b = loadedBots();
  ASSERT_TRUE(b);
  showAt1(BotDetail{b, b->items().value(0).id, [] {}, [](const QString&) {}});
  ASSERT_TRUE(until([&] { return shows("@zametki_dima_bot"); }));
  shots("detail-hidden@1x");
}

// What people type, from one letter to the longest the fields keep: every
// text stays inside the screen and the fields keep what fits.
TEST_F(BotsFlow, InputsFromOneLetterToTheLongest) {
  const QString longWord = QString(70, u'Ж');  // past the 64 the name keeps
  const QString emoji = QStringLiteral("Погода 🌦️👨‍👩‍👧 бот");
  // Bots with such names, as another client may have made them.
  auto add = [&](const QString& name, const QString& user) {
    standin::OwnBot b;
    b.id = "sweep" + user;
    b.pub = "pub" + user;
    b.owner = vm->me.get()->pub;
    b.token = "1:" + QString(60, u'x');
    b.pending = 123456;
    auto& p = svc->state().people[b.pub];
    p.pub = b.pub;
    p.name = name;
    p.handle = user;
    p.bot = true;
    world().bots.push_back(b);
  };
  add(longWord, QString(32, u'w'));
  add(emoji, "emoji_bot");
  world().max = 5;
  show(BotsScreen{[] {}});
  ASSERT_TRUE(until([&] { return shows("emoji_bot") || h->find("@emoji_bot"); }));
  for (const QString& t : {longWord, emoji, QStringLiteral("@") + QString(32, u'w'), QStringLiteral("123456 в очереди")}) {
    const auto f = h->find(t);
    ASSERT_TRUE(f) << t.toStdString();
    EXPECT_GE(f.frame.left(), 0) << t.toStdString();
    EXPECT_LE(f.frame.right(), 390.5) << t.toStdString();
  }
  shots("sweep-list");

  show(BotNewSheet{std::make_shared<BotsVm>(), [] {}, [](const QString&) {}});
  typeInto(0, "Ж");
  typeInto(1, "a");
  ASSERT_TRUE(until([&] { return shows("Только латиница, цифры и _, от 5 до 32 символов"); }));
  EXPECT_FALSE(top("Создать бота").enabled);  // one letter
  ASSERT_TRUE(h->tap(inputs()[0]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type(longWord);
  typeInto(1, QString(40, u'b'));
  typeInto(2, emoji + "\n" + longWord);
  h->settle();
  EXPECT_EQ(field(0), longWord.left(64));
  EXPECT_EQ(field(1), QStringLiteral("a") + QString(31, u'b'));
  for (const auto& f : inputs()) EXPECT_LE(f.frame.right(), 390.5);
  shots("sweep-new");

  auto b = loadedBots();
  ASSERT_TRUE(b);
  show(BotDetail{b, "sweep" + QString(32, u'w'), [] {}, [](const QString&) {}});
  ASSERT_TRUE(until([&] { return shows("Показать"); }));
  EXPECT_TRUE(shows(maskedToken()));  // 28 bullets for a 62-character token
  ASSERT_TRUE(h->tap("Показать"));
  h->settle();
  const auto tok = h->find("1:" + QString(60, u'x'));
  ASSERT_TRUE(tok);
  EXPECT_LE(tok.frame.right(), 390.5);
  EXPECT_TRUE(shows("Получил сообщений: 0 · в очереди 123456"));
  shots("sweep-detail");
}

// A bot named with Arabic letters, an override and 500 emoji, or with an
// override that turns "exe.jpg" around: one line in the list and in the
// details' name field, and the page still reaches its last button.
TEST_F(BotsFlow, AHostileNameKeepsToOneLineInTheListAndTheDetails) {
  QString flood = QStringLiteral("محمد") + QChar(0x202E);
  for (int i = 0; i < 500; ++i) flood += QString::fromUcs4(U"😀", 1);
  const QString spoof = QString(QChar(0x202E)) + QStringLiteral("live gpj.exe");
  int n = 0;
  for (const QString& name : {flood, spoof}) {
    SCOPED_TRACE(name.left(8).toStdString());
    const QString user = QStringLiteral("hostile%1_bot").arg(++n);
    standin::OwnBot b;
    b.id = "h" + user;
    b.pub = "pub" + user;
    b.owner = vm->me.get()->pub;
    b.token = "1:" + QString(60, u'x');
    auto& p = svc->state().people[b.pub];
    p.pub = b.pub;
    p.name = name;
    p.handle = user;
    p.bot = true;
    world().bots.push_back(b);
    world().max = 9;

    show(BotsScreen{[] {}});
    ASSERT_TRUE(until([&] { return bool(h->find(name)); }));
    const auto plain = h->find("@" + user);
    const auto row = h->find(name);
    EXPECT_LT(row.frame.height(), 2 * plain.frame.height());
    EXPECT_LE(row.frame.right(), 390.5);

    auto bots = loadedBots();
    ASSERT_TRUE(bots);
    show(BotDetail{bots, b.id, [] {}, [](const QString&) {}});
    ASSERT_TRUE(until([&] { return shows("@" + user); }));
    // The details name the bot by its handle over the page, and hold the
    // name in its field: one line there too.
    const auto handle = h->find("@" + user);
    EXPECT_LT(handle.frame.height(), 40);
    const auto fields = inputs();
    ASSERT_FALSE(fields.empty());
    EXPECT_LT(fields[0].frame.height(), 60) << "the name's field keeps one line";
    EXPECT_LE(fields[0].frame.right(), 390.5);
    EXPECT_TRUE(h->scrollTo("Удалить бота", {195, 500}));
    shots(QStringLiteral("hostile-detail-%1").arg(n));
  }
}

TEST_F(BotsFlow, ChatsOpenAfterTheScreenCloses) {
  showScreen();
  ASSERT_TRUE(h->tap("Чат с @BotFather"));
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(vm->cur.get().has_value());  // not before the cover has gone
  ASSERT_TRUE(spin([&] { return vm->cur.get().has_value(); }));
  EXPECT_EQ(vm->cur.get()->id, kBotFather);
  EXPECT_EQ(vm->cur.get()->t, u'd');

  // From a bot's details: the bot's own chat.
  showScreen();
  ASSERT_TRUE(h->tap("@zametki_dima_bot"));
  ASSERT_TRUE(until([&] { return shows("Написать боту"); }));
  ASSERT_TRUE(h->tap("Написать боту"));
  ASSERT_TRUE(spin([&] { return vm->cur.get() && vm->cur.get()->id == "btDemoNotes01"; }));
  EXPECT_EQ(closed, 2);
}

}  // namespace
}  // namespace bots
