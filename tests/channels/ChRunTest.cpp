// Running a channel against the stand-in service: subscribers and
// administrators, the verification request, the channel information with
// its links and bots, and an ad campaign from the form to its statistics,
// pause, resume, top-up and refusals. Leaves pictures for people to look at.
#include <QDir>

#include "channels/AdCabinetSheet.h"
#include "channels/AdFormSheet.h"
#include "channels/AdParts.h"
#include "channels/ChannelInfoSheet.h"
#include "channels/SubsSheet.h"
#include "channels/VerifySheet.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "channels/Install.h"
#include "settings/SettingsScreen.h"
#include "shell/Screens.h"
#include "standin/ScreenFixture.h"

namespace channels {
namespace {

class ChRun : public standin::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    QDir().mkpath(out(""));
    signInAndBoot();
  }
  static QString out(const QString& name) { return QStringLiteral(KELVO_TEST_OUT) + "/channels-run/" + name; }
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
  // The button of the row whose name is given.
  ui::Found inRow(const QString& name, const QString& button) {
    const auto who = h->find(name);
    for (const auto& b : h->findAll(button))
      if (who && std::abs(b.frame.center().y() - who.frame.center().y()) < 24) return b;
    return {};
  }
  // The topmost of several equal texts (the newest campaign's button).
  ui::Found first(const QString& text) {
    auto all = h->findAll(text);
    std::sort(all.begin(), all.end(), [](const ui::Found& a, const ui::Found& b) { return a.frame.top() < b.frame.top(); });
    return all.empty() ? ui::Found() : all.front();
  }
  standin::ChData& chan(const char* id) { return *svc->state().chan(QString::fromLatin1(id)); }
  int requests(const QString& pattern) { return int(svc->logged(pattern).size()); }
};

// ---- subscribers and administrators

TEST_F(ChRun, OwnerAppointsAndRemovesAnAdministrator) {
  bool closed = false;
  show(SubsSheet{channelDoc("chCoffee10"), [&] { closed = true; }});
  ASSERT_TRUE(until([&] { return shows("Подписчики · 423"); }));
  EXPECT_TRUE(shows("владелец"));
  EXPECT_TRUE(shows("Михаил Орлов"));
  EXPECT_TRUE(shows("админ канала"));
  EXPECT_TRUE(shows("@anya_kuz"));  // a reader shows the handle
  EXPECT_EQ(h->findAll("Снять админа").size(), 1u);
  pictures();
  h->png(out("subs-owner.png"));

  // Appoint a reader; the list comes again with the same search.
  ASSERT_TRUE(h->tap(inRow("Артём Лебедев", "Сделать админом")));
  ASSERT_TRUE(until([&] { return h->findAll("Снять админа").size() == 2; }));
  EXPECT_TRUE(chan("chCoffee10").admins.contains("aR6tY9uI2oPz"));

  // Remove Михаил.
  ASSERT_TRUE(h->tap(inRow("Михаил Орлов", "Снять админа")));
  ASSERT_TRUE(until([&] { return h->findAll("Снять админа").size() == 1; }));
  EXPECT_FALSE(chan("chCoffee10").admins.contains(misha));

  // A search waits for quiet and asks once, for the whole text.
  svc->clearLog();
  ASSERT_TRUE(h->tap(inputs().front()));
  h->type("Ан");
  ASSERT_TRUE(until([&] { return h->findAll("владелец").empty() && shows("Анна Кузнецова"); }));
  const auto asked = svc->logged(QStringLiteral("^/api/mod/ch/chCoffee10/subs$"));
  ASSERT_EQ(asked.size(), 1u);

  // The server's refusal is said and nothing changes.
  chan("chCoffee10").readers.remove(anna);
  ASSERT_TRUE(h->tap(inRow("Анна Кузнецова", "Сделать админом")));
  EXPECT_TRUE(toastIs("Админом можно сделать только подписчика"));
  EXPECT_FALSE(chan("chCoffee10").admins.contains(anna));
  h->dismiss();
}

TEST_F(ChRun, AnAdministratorSeesNoAppointButtons) {
  show(SubsSheet{channelDoc("chSpbPh02"), [] {}});
  ASSERT_TRUE(until([&] { return shows("владелец"); }));
  EXPECT_TRUE(h->findAll("Сделать админом").empty());
  EXPECT_TRUE(h->findAll("Снять админа").empty());
}

// ---- verification

TEST_F(ChRun, VerificationIsSentThenRefusedWhileOnReview) {
  int sent = 0;
  const core::Rec trips = channelDoc("chTrips03");
  show(VerifySheet{trips, [] {}, [&] { ++sent; }});
  ASSERT_TRUE(until([&] { return shows("Галочка канала"); }));
  EXPECT_FALSE(h->find("Прошлая заявка отклонена."));
  auto btn = [&] { return h->find("Отправить заявку"); };
  ASSERT_EQ(inputs().size(), 3u);
  ASSERT_TRUE(h->tap(inputs()[0]));
  h->type("   ");
  ASSERT_TRUE(h->tap(inputs()[1]));
  h->type("Походы по Карелии 1      ");  // 19 characters and blanks
  h->settle();
  EXPECT_FALSE(btn().enabled);
  h->type("2");  // now 20 with the blank inside
  h->settle();
  EXPECT_FALSE(btn().enabled);  // nobody named yet
  ASSERT_TRUE(h->tap(inputs()[0]));
  h->type("Алексей Смирнов");
  h->settle();
  ASSERT_TRUE(btn().enabled);
  pictures();
  h->png(out("verify-form.png"));
  svc->clearLog();
  ASSERT_TRUE(h->tap(btn()));
  ASSERT_TRUE(toastIs("Заявка отправлена"));
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(chan("chTrips03").vst, QStringLiteral("pending"));
  const QJsonObject body = svc->state().run.vreqs["chTrips03"];
  EXPECT_EQ(body.value("who").toString(), QStringLiteral("Алексей Смирнов"));
  EXPECT_EQ(body.value("why").toString(), QStringLiteral("Походы по Карелии 1      2"));
  EXPECT_TRUE(body.value("link").isString());

  // The same form sent again while the first is on review is refused; the
  // texts stay.
  ASSERT_TRUE(h->tap(btn()));
  ASSERT_TRUE(toastIs("Заявка уже на проверке"));
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(field(0), QStringLiteral("   Алексей Смирнов"));

  // Opened anew, the sheet says the request is on review and offers nothing.
  show(VerifySheet{channelDoc("chTrips03"), [] {}, [] {}});
  ASSERT_TRUE(until([&] { return shows("Заявка уже на проверке. Ответ придёт, когда её рассмотрят."); }));
  EXPECT_FALSE(h->find("Отправить заявку"));
}

TEST_F(ChRun, ARefusedRequestIsToldAboveTheForm) {
  show(VerifySheet{channelDoc("chCoffee10"), [] {}, [] {}});
  ASSERT_TRUE(until([&] { return shows("Прошлая заявка отклонена: Мало подписчиков для галочки."); }));
  // Pasting past the caps keeps the first 80 and 500 characters.
  ASSERT_TRUE(h->tap(inputs()[0]));
  h->type(QString(100, u'к'));
  ASSERT_TRUE(h->tap(inputs()[1]));
  h->type(QString(600, u'ж'));
  h->settle();
  EXPECT_EQ(field(0), QString(80, u'к'));
  EXPECT_EQ(field(1), QString(500, u'ж'));
  pictures();
  h->png(out("verify-rejected.png"));
}

// ---- channel information

core::Rec post(const QString& text, QJsonArray atts = {}) {
  return core::Rec(QJsonObject{{"text", text}, {"atts", atts}});
}

TEST(ChInfo, LinksEndWhereMessageLinksEndAndComeNewestFirst) {
  const QList<core::Rec> posts{
      post("Старый пост: https://old.example/a и снова https://dup.example/x."),
      post("Смотри https://news.example/2024/итоги. А ещё (https://dup.example/x), http://plain.example/p?q=1!"),
      post("без ссылок, только mailto:help@kelvo.example"),
  };
  EXPECT_EQ(ChannelInfoSheet::links(posts),
            QStringList({"https://news.example/2024/итоги", "https://dup.example/x", "http://plain.example/p?q=1",
                         "https://old.example/a"}));
  EXPECT_TRUE(ChannelInfoSheet::links({post("")}).isEmpty());
}

TEST(ChInfo, MediaSkipsVideosInWorkAndPicksThumbnails) {
  const QJsonObject photo{{"t", "photo"}, {"id", "p1"}, {"th", false}};
  const QJsonObject small{{"t", "photo"}, {"id", "p2"}, {"th", true}};
  const QJsonObject video{{"t", "video"}, {"id", "v1"}};
  const QJsonObject busy{{"t", "video"}, {"id", "v2"}, {"pr", 1}};
  const auto m = ChannelInfoSheet::media({post("", {photo, busy}), post("", {video, small})});
  ASSERT_EQ(m.size(), 3);
  EXPECT_EQ(m[0].str(u"id"), "v1");  // newest post first, its own order kept
  EXPECT_EQ(m[2].str(u"id"), "p1");
  struct Case {
    QJsonObject att;
    QString thumb, open;
  } cases[] = {
      {photo, "/api/mod/att/p1", "/api/mod/att/p1"},
      {small, "/api/mod/att/p2/th", "/api/mod/att/p2"},
      {video, "/api/mod/att/v1/th", "video:/api/mod/att/v1"},
      // The server's id is one path part, encoded as the feed encodes it.
      {{{"t", "photo"}, {"id", "zz?x=1&redirect=/a"}}, "/api/mod/att/zz%3Fx%3D1%26redirect%3D%2Fa",
       "/api/mod/att/zz%3Fx%3D1%26redirect%3D%2Fa"},
      {{{"t", "video"}, {"id", "../me"}}, "/api/mod/att/..%2Fme/th", "video:/api/mod/att/..%2Fme"},
      {{{"t", "photo"}, {"id", "фото 1"}, {"th", true}}, "/api/mod/att/фото%201/th", "/api/mod/att/фото%201"},
      {{{"t", "photo"}, {"id", ".."}}, "", ""},
      {{{"t", "video"}, {"id", ""}}, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChannelInfoSheet::thumbPath(core::Rec(c.att)), c.thumb);
    EXPECT_EQ(ChannelInfoSheet::viewerPath(core::Rec(c.att)), c.open);
  }
  EXPECT_TRUE(ChannelInfoSheet::media({post("", {busy})}).isEmpty());
}

TEST(ChInfo, StatusNotes) {
  struct Case {
    QJsonObject c;
    QString note;
  } cases[] = {
      {{{"mine", true}, {"vst", "pending"}}, "Заявка на галочку на проверке"},
      {{{"mine", true}, {"vst", "rejected"}}, "Заявка на галочку отклонена"},
      {{{"mine", true}, {"vst", "rejected"}, {"vrsn", "мало"}}, "Заявка на галочку отклонена: мало"},
      {{{"mine", true}, {"ver", true}, {"vst", "rejected"}}, ""},
      {{{"mine", false}, {"vst", "pending"}}, ""},
      {{{"mine", true}, {"vst", "none"}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ChannelInfoSheet::statusNote(Channel::parse(core::Rec(c.c))), c.note);
}

TEST_F(ChRun, InformationOfAnOwnedChannelWithLinksAndBots) {
  core::Rec c = channelDoc("chCoffee10");
  const QList<core::Rec> posts{post("Рецепт: https://coffee.example/v60, подробности — на https://coffee.example/v60.")};
  int subs = 0;
  show(ChannelInfoSheet{c, posts, [] {}, [] {}, [] {}, [&] { ++subs; }, [] {}});
  std::vector<QUrl> opened;
  ASSERT_TRUE(until([&] { return shows("Погодный бот"); }));
  EXPECT_TRUE(shows("Изменить"));
  EXPECT_TRUE(shows("Заявка на галочку отклонена: Мало подписчиков для галочки"));
  EXPECT_TRUE(shows("Админы"));
  pictures();
  h->png(out("info-owner.png"));
  ASSERT_TRUE(h->scrollTo("Бот сможет публиковать посты и проводить розыгрыши.", QPointF(200, 500)));
  h->scroll(QPointF(200, 500), -100);
  h->settle();
  EXPECT_TRUE(shows("@pogoda_bot"));

  // A bot added by its username, a refused one, and one removed.
  auto botField = [&] { return h->find("@username бота"); };
  ASSERT_TRUE(h->tap(botField()));
  h->type("  @napomni_bot  ");
  ASSERT_TRUE(h->tap("Добавить"));
  ASSERT_TRUE(toastIs("Бот добавлен в канал"));
  ASSERT_TRUE(until([&] { return shows("Напоминалка"); }));
  EXPECT_TRUE(botField());  // the hint shows: the field is empty again

  ASSERT_TRUE(h->tap(botField()));
  h->type("nobody_bot");
  ASSERT_TRUE(h->tap("Добавить"));
  ASSERT_TRUE(toastIs("Бот не найден"));
  EXPECT_EQ(field(0), QStringLiteral("nobody_bot"));  // what was typed stays
  EXPECT_TRUE(h->find("Добавить").enabled);

  ASSERT_TRUE(h->tap(first("Убрать")));
  ASSERT_TRUE(toastIs("Бот убран из канала"));
  ASSERT_TRUE(until([&] { return !h->find("Погодный бот"); }));
  EXPECT_EQ(svc->state().run.bots["chCoffee10"].size(), 1);

  // The links tab: one link, without the full stop after it.
  ASSERT_TRUE(h->scrollTo("Ссылки", QPointF(200, 500)));
  ASSERT_TRUE(h->tap("Ссылки"));
  h->settle();
  EXPECT_EQ(h->findAll("https://coffee.example/v60").size(), 1u);
  pictures();
  h->png(out("info-links.png"));
}

TEST_F(ChRun, InformationOfAReadChannel) {
  show(ChannelInfoSheet{channelDoc("chNews01"), {}, [] {}, [] {}, [] {}, [] {}, [] {}});
  ASSERT_TRUE(until([&] { return shows("Отписаться"); }));
  EXPECT_FALSE(h->find("Подписчики"));  // a reader may not see them
  EXPECT_FALSE(h->find("Боты канала"));
  EXPECT_TRUE(shows("В загруженных постах нет фото и видео"));
  pictures();
  h->png(out("info-reader.png"));
}

TEST_F(ChRun, AnAdministratorSeesTheBotsButCannotChangeThem) {
  show(ChannelInfoSheet{channelDoc("chSpbPh02"), {}, [] {}, [] {}, [] {}, [] {}, [] {}});
  ASSERT_TRUE(h->scrollTo("Боты канала", QPointF(200, 500)));
  ASSERT_TRUE(until([&] { return shows("В канале пока нет ботов"); }));
  EXPECT_FALSE(h->find("@username бота"));
  EXPECT_FALSE(h->find("Бот сможет публиковать посты и проводить розыгрыши."));
}

// ---- advertising

TEST(AdParts, TopUpReadingsAndEstimates) {
  struct Case {
    QString typed;
    TopUp::Kind kind;
    qint64 amt;
  } cases[] = {
      {"10", TopUp::Amount, 10},       {"+10", TopUp::Amount, 10},   {"-5", TopUp::Amount, -5},
      {"10.5", TopUp::None, 0},        {" 10", TopUp::None, 0},      {"1 000", TopUp::None, 0},
      {"", TopUp::None, 0},            {"+", TopUp::None, 0},        {"١٠", TopUp::None, 0},
      {"9223372036854775807", TopUp::Amount, std::numeric_limits<qint64>::max()},
      {"9223372036854775808", TopUp::TooBig, 0},
      {"99999999999999999999", TopUp::TooBig, 0},
  };
  for (const auto& c : cases) {
    const TopUp t = readTopUp(c.typed);
    EXPECT_EQ(t.kind, c.kind) << c.typed.toStdString();
    EXPECT_EQ(t.amt, c.amt) << c.typed.toStdString();
  }
  EXPECT_EQ(adEstimate(100, 30), 3333);
  EXPECT_EQ(adEstimate(100, 0), 0);
  EXPECT_EQ(adEstimate(std::numeric_limits<qint64>::max(), 1000), std::numeric_limits<qint64>::max() / 1000 * 1000);
  EXPECT_EQ(adStColor("pause"), core::P::muted());
  EXPECT_EQ(adStColor("stop"), core::P::red());
  EXPECT_EQ(adStColor("Stop"), core::P::muted());
}

TEST_F(ChRun, ACampaignsWholeLife) {
  auto& run = svc->state().run;
  run.moderationMs = 0;
  const qint64 bal0 = svc->state().person(svc->state().mePub)->balance;
  show(AdCabinetSheet{std::nullopt, [] {}});
  ASSERT_TRUE(until([&] { return shows("Кофе, который вы сварите сами"); }));
  EXPECT_TRUE(shows("Причина: Азартные игры рекламировать нельзя"));
  pictures();
  h->png(out("cabinet.png"));

  // The form: defaults from the document's limits, the estimate, refusals.
  ASSERT_TRUE(h->tap("Новая кампания"));
  ASSERT_TRUE(until([&] { return shows("Новая кампания") && shows("Бюджет, ЦЮ (от 50)"); }));
  EXPECT_EQ(field(2), QStringLiteral("100"));
  EXPECT_EQ(field(3), QStringLiteral("20"));
  EXPECT_TRUE(shows("Примерно 5 000 показов. Баланс: " + core::Fmt::n(bal0) +
                    " ЦЮ. Бюджет списывается сразу и возвращается при отклонении или остановке."));
  auto send = [&] { return h->find("Отправить на проверку"); };
  EXPECT_FALSE(send().enabled);  // no headline yet
  auto fields = inputs();
  ASSERT_EQ(fields.size(), 4u);
  ASSERT_TRUE(h->tap(fields[0]));
  h->type("  Ко");
  h->settle();
  EXPECT_FALSE(send().enabled);
  h->type("фе дома  ");
  h->settle();
  EXPECT_TRUE(send().enabled);
  // Numerals of another script are no amount, and the form says so.
  ASSERT_TRUE(h->tap(inputs()[3]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("٣٠");
  h->settle();
  EXPECT_TRUE(shows("Нужно написать цифрами 0–9"));
  EXPECT_FALSE(send().enabled);
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("501");  // above the highest price
  h->settle();
  EXPECT_FALSE(send().enabled);
  h->key(Qt::Key_Backspace);
  h->key(Qt::Key_Backspace);
  h->type("0");  // 50
  h->settle();
  EXPECT_TRUE(shows("Примерно 2 000 показов. Баланс: " + core::Fmt::n(bal0) +
                    " ЦЮ. Бюджет списывается сразу и возвращается при отклонении или остановке."));
  ASSERT_TRUE(h->tap(inputs()[2]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("12345678abc");  // the eighth numeral and the letters go
  h->settle();
  EXPECT_EQ(field(2), QStringLiteral("1234567"));
  // More than the balance: the server refuses and the form keeps it all.
  ASSERT_TRUE(h->tap(send()));
  ASSERT_TRUE(toastIs("Не хватает ЦЮ на балансе"));
  EXPECT_EQ(field(0), QStringLiteral("  Кофе дома  "));
  EXPECT_TRUE(send().enabled);
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("200");
  pictures();
  h->png(out("campaign-form.png"));
  ASSERT_TRUE(h->tap(send()));
  ASSERT_TRUE(toastIs("Заявка отправлена на проверку"));
  EXPECT_EQ(run.ads.back().head, QStringLiteral("Кофе дома"));
  EXPECT_EQ(run.ads.back().bud, 200);
  EXPECT_EQ(run.ads.back().cpm, 50);
  EXPECT_EQ(run.ads.back().pid, 0);
  EXPECT_EQ(run.ads.back().cid, QStringLiteral("chCoffee10"));
  ASSERT_TRUE(until([&] { return shows("Кофе дома") && !shows("Отправить на проверку"); }));
  EXPECT_EQ(svc->state().person(svc->state().mePub)->balance, bal0 - 200);

  // Shows grow as the feed is read (the answers themselves do not matter).
  answer("/api/mod/ch/feed?off=0&lim=25");
  answer("/api/mod/ch/feed?off=0&lim=25");
  const standin::AdCamp& mine = run.ads.back();
  EXPECT_EQ(mine.st, QStringLiteral("on"));
  EXPECT_EQ(mine.shows, 2);
  // Pause (which reloads) shows the new figures and the resume button.
  ASSERT_TRUE(h->tap(first("Пауза")));
  ASSERT_TRUE(until([&] { return shows("На паузе"); }));
  EXPECT_TRUE(shows("Показов 2 · переходов 0 · подписок 0"));
  EXPECT_TRUE(shows("Потрачено 0 из 200 ЦЮ · 50 ЦЮ за 1000"));
  ASSERT_TRUE(h->tap(first("Продолжить")));
  ASSERT_TRUE(until([&] { return run.ads.back().st == u"on" && !shows("На паузе"); }));

  // Top-ups: below 10 and oversized amounts send nothing; the second says why.
  auto topUp = [&](const QString& amt) {
    ASSERT_TRUE(h->tap(first("Пополнить")));
    ASSERT_TRUE(until([&] { return shows("Пополнить бюджет"); }));
    h->type(amt);
    // The dialog lies over the cards: its button comes last.
    ASSERT_TRUE(h->tap(h->findAll("Пополнить").back()));
    h->settle();
  };
  svc->clearLog();
  topUp("9");
  topUp("99999999999999999999");
  EXPECT_EQ(toast(), QStringLiteral("Слишком большая сумма"));
  EXPECT_EQ(requests(QStringLiteral("^/api/mod/ads$")), 0);
  topUp("+50");
  ASSERT_TRUE(toastIs("Бюджет пополнен"));
  ASSERT_TRUE(until([&] { return shows("Потрачено 0 из 250 ЦЮ · 50 ЦЮ за 1000"); }));
  EXPECT_EQ(svc->state().person(svc->state().mePub)->balance, bal0 - 250);
  // A top-up the balance does not cover is the server's refusal.
  topUp(QString::number(bal0));
  ASSERT_TRUE(toastIs("Не хватает ЦЮ на балансе"));
  pictures();
  h->png(out("cabinet-after.png"));

  // Stopped at once, the rest goes back.
  ASSERT_TRUE(h->tap(first("Остановить")));
  ASSERT_TRUE(toastIs("Остановлено, остаток возвращён"));
  ASSERT_TRUE(until([&] { return shows("Остановлена"); }));
  EXPECT_EQ(svc->state().person(svc->state().mePub)->balance, bal0 - 1);  // 0.1 spent, rounded up
}

TEST_F(ChRun, FromAChannelTheFormOpensByItselfOnce) {
  show(AdCabinetSheet{QStringLiteral("chTrips03"), [] {}});
  ASSERT_TRUE(until([&] { return shows("Что показывать в ленте"); }));
  EXPECT_TRUE(shows("Только канал"));
  ASSERT_TRUE(h->tap(h->findAll([](const ui::Node& n) { return n.name() == "RoundBtn"; }).back()));
  ASSERT_TRUE(until([&] { return !shows("Что показывать в ленте"); }));
  ASSERT_TRUE(h->tap(first("Пауза")));  // reloads the cabinet
  pictures();
  EXPECT_FALSE(shows("Что показывать в ленте"));
}

// The settings screen opens the cabinet without a channel: the form waits
// for "Новая кампания".
TEST_F(ChRun, TheSettingsEntryOpensTheCabinetWithoutAChannel) {
  channels::install(registry);
  show(settings::SettingsScreen{});
  ASSERT_TRUE(until([&] { return shows("Рекламный кабинет"); }));
  ASSERT_TRUE(h->tap("Рекламный кабинет"));
  ASSERT_TRUE(until([&] { return shows("Кофе, который вы сварите сами"); }));
  pictures();
  EXPECT_FALSE(shows("Что показывать в ленте"));
}

TEST_F(ChRun, TheFormsChoicesAndLimits) {
  const QJsonObject d{{"chs", QJsonArray{QJsonObject{{"id", "a"}, {"name", "Канал А"},
                                                    {"posts", QJsonArray{QJsonObject{{"id", 7}, {"t", ""}},
                                                                         QJsonObject{{"id", 8}, {"t", QString(30, u'п')}}}}},
                                        QJsonObject{{"id", "b"}, {"name", "Канал Б"}}}},
                      {"min_bud", 250}, {"min_cpm", 35}, {"max_cpm", 60}, {"bal", 1000}};
  auto chipOn = [&](const QString& text) {
    // A chosen chip lies on the accent colour, just left of its text.
    const auto f = h->find(text);
    const QImage img = h->image();
    return f && QColor(img.pixel(int((f.frame.left() - 7) * 2), int(f.frame.center().y() * 2))) == core::P::blue();
  };

  // A channel asked for that is not among the user's: nothing chosen, no posts.
  show(AdFormSheet{core::Rec(d), QStringLiteral("zzz"), [] {}, [] {}});
  h->settle();
  EXPECT_EQ(field(2), QStringLiteral("250"));  // the larger of min_bud and 100
  EXPECT_EQ(field(3), QStringLiteral("35"));
  EXPECT_FALSE(h->find("Пост 7"));
  ASSERT_TRUE(h->tap(inputs()[0]));
  h->type("Три");
  h->settle();
  EXPECT_FALSE(h->find("Отправить на проверку").enabled);
  ASSERT_TRUE(h->tap("Канал А"));
  h->settle();
  EXPECT_TRUE(h->find("Отправить на проверку").enabled);
  EXPECT_TRUE(h->find("Пост 7"));
  EXPECT_TRUE(h->find(QString(24, u'п')));  // a post's title is cut at 24
  ASSERT_TRUE(h->tap("Пост 7"));
  h->settle();
  EXPECT_TRUE(chipOn("Пост 7"));
  EXPECT_FALSE(chipOn("Только канал"));
  // Another channel turns "Только канал" back on.
  ASSERT_TRUE(h->tap("Канал Б"));
  h->settle();
  EXPECT_TRUE(chipOn("Только канал"));
  EXPECT_FALSE(h->find("Пост 7"));
  // The highest price is accepted, one above it is not.
  ASSERT_TRUE(h->tap(inputs()[3]));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("60");
  h->settle();
  EXPECT_TRUE(h->find("Отправить на проверку").enabled);
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("61");
  h->settle();
  EXPECT_FALSE(h->find("Отправить на проверку").enabled);

  // Without channels only the explanation shows.
  show(AdFormSheet{core::Rec(QJsonObject{}), std::nullopt, [] {}, [] {}});
  h->settle();
  EXPECT_TRUE(h->find("У тебя нет каналов. Создай канал и опубликуй хотя бы один пост."));
  EXPECT_FALSE(h->find("Отправить на проверку"));
}

// Opened for a channel far down the user's list, the row of channel chips
// shows that channel's chip, not only the first few.
TEST_F(ChRun, TheChannelTheFormWasOpenedForIsInView) {
  QJsonArray chs;
  for (int i = 0; i < 8; ++i)
    chs.append(QJsonObject{{"id", QStringLiteral("c%1").arg(i)}, {"name", QStringLiteral("Длинное название канала %1").arg(i)}});
  show(AdFormSheet{core::Rec(QJsonObject{{"chs", chs}, {"bal", 1000}}), QStringLiteral("c7"), [] {}, [] {}});
  h->settle();
  const auto chip = h->find("Длинное название канала 7");
  ASSERT_TRUE(chip);
  EXPECT_GE(chip.frame.left(), 0);
  EXPECT_LE(chip.frame.right(), 390);
  EXPECT_TRUE(chip.visible);
}

TEST_F(ChRun, TheServerRefusesAmountsThatAreNoWholeNumbers) {
  svc->state().person(svc->state().mePub)->balance = 1000000;
  struct Case {
    QJsonValue bud, cpm;
    const char* error;
  } cases[] = {
      {1e20, 20, "Бюджет и цену нужно указать целыми числами"},
      {100.5, 20, "Бюджет и цену нужно указать целыми числами"},
      {100, "99999999999999999999", "Бюджет и цену нужно указать целыми числами"},
      {49, 20, "Бюджет — от 50 ЦЮ"},
      {100, 501, "Цена за 1000 показов — от 10 до 500 ЦЮ"},
  };
  for (const auto& c : cases) {
    QString error;
    bool done = false;
    async::spawn([&]() -> async::Task<void> {
      auto call = vm->call(QStringLiteral("/api/mod/ads"),
                           QJsonObject{{"act", "new"}, {"cid", "chTrips03"}, {"pid", 0}, {"head", "Походы"},
                                       {"text", ""}, {"bud", c.bud}, {"cpm", c.cpm}},
                           [&](const QString& e) { error = e; });
      co_await call;
      done = true;
    });
    ASSERT_TRUE(spin([&] { return done; }));
    EXPECT_EQ(error, QString::fromUtf8(c.error));
  }
  EXPECT_EQ(svc->state().person(svc->state().mePub)->balance, 1000000);
}

// ---- failures and odd inputs

TEST_F(ChRun, FailuresLeaveWhatWasShownAndTyped) {
  // A 5xx on the first load says why in the cabinet's place, with another
  // try that loads it once the service is back.
  standin::Fault down;
  down.path = QStringLiteral("^/api/mod/ads$");
  down.status = 503;
  down.error = QStringLiteral("Сервис рекламы недоступен");
  svc->addFault(down);
  vm->say(QString());
  show(AdCabinetSheet{std::nullopt, [] {}});
  ASSERT_TRUE(until([&] { return shows("Сервис рекламы недоступен"); }));
  EXPECT_FALSE(shows("Загрузка…"));
  EXPECT_TRUE(toast().isEmpty()) << "told in place, not besides";
  svc->clearFaults();
  ASSERT_TRUE(h->tap("Повторить"));
  ASSERT_TRUE(until([&] { return shows("Новая кампания"); }));

  // A slow subscriber list answers after the sheet has gone: nothing breaks.
  standin::Fault slow;
  slow.path = QStringLiteral("/subs$");
  slow.delayMs = 600;
  svc->addFault(slow);
  show(SubsSheet{channelDoc("chCoffee10"), [] {}});
  ASSERT_TRUE(until([&] { return net.inFlight() > 0; }));
  h.reset();
  quiet();
  svc->clearFaults();

  // A lost answer to a bot's addition: the field keeps the name, the button
  // comes back.
  show(ChannelInfoSheet{channelDoc("chCoffee10"), {}, [] {}, [] {}, [] {}, [] {}, [] {}});
  ASSERT_TRUE(h->scrollTo("Бот сможет публиковать посты и проводить розыгрыши.", QPointF(200, 500)));
  ASSERT_TRUE(until([&] { return shows("Погодный бот"); }));
  standin::Fault lost;
  lost.path = QStringLiteral("/bots$");
  lost.method = QStringLiteral("POST");
  lost.drop = true;
  lost.times = 1;
  svc->addFault(lost);
  ASSERT_TRUE(h->tap(h->find("@username бота")));
  h->type("napomni_bot");
  ASSERT_TRUE(h->tap("Добавить"));
  ASSERT_TRUE(until([&] { return !toast().isEmpty() && h->find("Добавить").enabled; }));
  EXPECT_EQ(field(0), QStringLiteral("napomni_bot"));

  // A 401 ends the session.
  standin::Fault gone;
  gone.path = QStringLiteral("/subs$");
  gone.status = 401;
  svc->addFault(gone);
  show(SubsSheet{channelDoc("chCoffee10"), [] {}});
  ASSERT_TRUE(until([&] { return !vm->authed.get(); }));
}

TEST_F(ChRun, OddTextsStayInsideTheSheets) {
  const QStringList texts = {"а", "Коротко", QString(200, u'щ'), "🎄🎉☕", QString("Очень длинное описание ").repeated(12)};
  auto& ch = chan("chCoffee10");
  for (int i = 0; i < texts.size(); ++i) {
    ch.name = texts[i].left(60);
    ch.about = texts[i];
    ch.handle = texts[i].left(32);
    svc->state().run.ads.back().head = texts[i].left(60);
    svc->state().run.ads.back().text = texts[i].left(160);
    const QList<core::Rec> posts{post(texts[i] + " https://example.org/" + texts[i])};
    for (int sheet = 0; sheet < 2; ++sheet) {
      if (sheet == 0)
        show(ChannelInfoSheet{channelDoc("chCoffee10"), posts, [] {}, [] {}, [] {}, [] {}, [] {}});
      else
        show(AdCabinetSheet{std::nullopt, [] {}});
      ASSERT_TRUE(until([&] { return shows(sheet == 0 ? "Поделиться" : "Новая кампания"); }));
      pictures();
      for (const auto& f : h->findAll([](const ui::Node& n) { return n.name() == "Text"; }))
        if (f.visible) EXPECT_LE(f.frame.right(), 390.5) << f.text.left(40).toStdString();
      if (i == 2) h->png(out(sheet == 0 ? "info-sweep.png" : "cabinet-sweep.png"));
    }
  }
}

}  // namespace
}  // namespace channels
