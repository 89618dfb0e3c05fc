// Reports, blocking and the first-contact card of a new direct chat, against
// the stand-in.
#include <QClipboard>
#include <QGuiApplication>

#include "SettingsFixture.h"
#include "chats/Install.h"
#include "settings/IntroPlaque.h"
#include "settings/ReportSheet.h"
#include "shell/Screens.h"
#include "support/Rid.h"

namespace {

using namespace settingstest;
using settings::IntroPlaque;
using settings::ReportSheet;

// The tests drive the report sheet, the profile buttons, the first-contact card and a whole chat
// screen as a user would, by tapping labels, and then compare the toast and the screen with the
// posted bodies and the service's own state. Every report here is about kVika. The service lives
// for one test, so its reports pile up across the sheets mounted in it, while report() starts the
// close count again.
class Safety : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    signedIn();
  }
  // A reference into the live service state, so each call sees reports made since the last one.
  const QList<standin::SafetyWorld::Report>& reports() { return svc->state().safety.reports; }
  ui::Harness& report() {
    closed = 0;
    return mount(ReportSheet{kVika, [this] { ++closed; }});
  }
  void paste(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    h->key(Qt::Key_V, Qt::ControlModifier);
    settle();
  }
  // Finds the note field by its placeholder. It is called only on a freshly mounted sheet, before
  // anything is typed.
  bool focusField() {
    const auto f = h->find("Что случилось (необязательно)");
    return h->tap(f);
  }
  int closed = 0;
};

TEST_F(Safety, EachReasonGoesWithItsKeyAndTheTrimmedText) {
  struct Case {
    const char* label;  // empty: none tapped
    const char* key;
    const char* typed;
    const char* sent;
  };
  // With no reason tapped the sheet sends "spam", its preselected one. A note of nothing but
  // blanks goes out as empty text, and line breaks inside a note survive the trimming.
  const Case cases[] = {
      {"", "spam", "", ""},
      {"Мошенничество", "scam", "  просит деньги \n", "просит деньги"},
      {"Оскорбления", "abuse", " \n\n ", ""},
      {"Неприемлемое содержание", "porn", "фото\nи видео", "фото\nи видео"},
      {"Другое", "other", "x", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    report();
    if (*c.label) ASSERT_TRUE(h->tap(QString::fromUtf8(c.label)));
    if (*c.typed) {
      ASSERT_TRUE(focusField());
      paste(QString::fromUtf8(c.typed));
    }
    // Earlier cases left their reports in the same service, so the check is for one more, not for
    // one.
    const auto before = reports().size();
    ASSERT_TRUE(h->tap("Отправить"));
    settle();
    ASSERT_EQ(reports().size(), before + 1);
    EXPECT_EQ(reports().back().why, c.key);
    EXPECT_EQ(reports().back().text, QString::fromUtf8(c.sent));
    EXPECT_EQ(reports().back().pub, kVika);
    EXPECT_EQ(toast(), "Жалоба отправлена");
    EXPECT_EQ(closed, 1);
  }
  h->png(shot("report"));
}

TEST_F(Safety, TheNoteKeepsItsFirst600Characters) {
  report();
  ASSERT_TRUE(focusField());
  // Unlike the bug sheet, which drops a paste that is too long, this field cuts it: 600 of the 700
  // letters stay.
  paste(QString(700, u'ж'));
  ASSERT_TRUE(h->tap("Отправить"));
  settle();
  ASSERT_FALSE(reports().isEmpty());
  EXPECT_EQ(reports().back().text, QString(600, u'ж'));
  report();
  ASSERT_TRUE(focusField());
  // Emoji with joiners count as one character each.
  const QString family = QStringLiteral("👩‍👩‍👧");
  QString text;
  // One family is three emoji of two UTF-16 units and two joiners, 8 units, so the text is 4800
  // units long yet exactly 600 characters. A limit counted in units would cut it after 75
  // families; here only the three letters added below fall off.
  for (int i = 0; i < 600; ++i) text += family;
  paste(text + QStringLiteral("еще"));
  ASSERT_TRUE(h->tap("Отправить"));
  settle();
  EXPECT_EQ(reports().back().text, text);
}

TEST_F(Safety, AFailedReportKeepsTheSheetAndARetryAfterALostAnswerIsTheSameRequest) {
  int n = 0;
  script["/api/mod/report"] = [&n](const core::HttpRequest&) -> std::optional<core::HttpResponse> {
    ++n;
    if (n == 1) return core::HttpResponse::answer(500, R"({"error":"Сервер занят"})");
    return std::nullopt;
  };
  // The second request reaches the service, but its answer is lost.
  fake->delay = nullptr;
  report();
  ASSERT_TRUE(h->tap("Мошенничество"));
  ASSERT_TRUE(focusField());
  paste("пишет с чужого номера");
  ASSERT_TRUE(h->tap("Отправить"));
  settle();
  EXPECT_EQ(toast(), "Сервер занят");
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(reports().isEmpty());

  // Runs the real handler first, so the report is stored although the app never gets an answer.
  // That is the case in which a retry under a new id would make a second report.
  script["/api/mod/report"] = [this](const core::HttpRequest& q) -> std::optional<core::HttpResponse> {
    testsupport::standinRoute(*svc, q);  // served, then the answer is lost
    return core::HttpResponse::lost();
  };
  ASSERT_TRUE(h->tap("Отправить"));
  settle();
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(reports().size(), 1);
  script.erase("/api/mod/report");
  ASSERT_TRUE(h->tap("Отправить"));
  settle();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(reports().size(), 1) << "the retry carried the same request id: one report";
  const auto sent = posted("/api/mod/report");
  // The lost answer was settled by asking once more under its id (lost too).
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].value("text"), sent[1].value("text")) << "the reason and the text stay after a refusal";
  EXPECT_EQ(sent[0].value("why"), sent[1].value("why"));
  EXPECT_EQ(sent[1].value("rid"), sent[2].value("rid"));
  EXPECT_EQ(sent[1].value("rid"), sent[3].value("rid"));
  EXPECT_EQ(testsupport::withoutRid(sent[3]),
            (QJsonObject{{"pub", kVika}, {"why", "scam"}, {"text", "пишет с чужого номера"}}));
}

TEST_F(Safety, TheProfileButtonsReportAndBlockAfterAQuestion) {
  mount(settings::ProfileSafety{kVika});
  ASSERT_TRUE(h->tap("Заблокировать"));
  settle();
  ASSERT_TRUE(h->tap("Отмена"));
  settle();
  EXPECT_TRUE(posted("/api/mod/block").empty());
  ASSERT_TRUE(h->tap("Заблокировать"));
  settle();
  // The question repeats the label of the button beneath it, so two matches are expected. The last
  // is the one that confirms; the first would be the profile's own button.
  const auto buttons = h->findAll("Заблокировать");
  ASSERT_GE(buttons.size(), 2u);
  ASSERT_TRUE(h->tap(buttons.back()));
  settle();
  EXPECT_EQ(toast(), "Заблокирован");
  EXPECT_TRUE(svc->state().person(svc->state().mePub)->blocked.contains(kVika));
  ASSERT_TRUE(h->tap("Пожаловаться"));
  settle();
  EXPECT_TRUE(shows("Неприемлемое содержание"));
  h->dismiss();
  settle();
  EXPECT_FALSE(shows("Неприемлемое содержание"));
}

TEST(RegLabel, MonthAndYearInTheMachinesTimeZone) {
  struct Case {
    qint64 reg;
    const char* zone;
    const char* label;
  };
  // The zone decides the month: 01:00 UTC on 1 March is 20:00 on 29 February in New York. The
  // Moscow case is midnight UTC on 1 January 2025, already 03:00 there. Zero is formatted like any
  // other time; leaving it out is up to the card.
  const Case cases[] = {
      {1709251200 + 3600, "UTC", "март 2024"},            // 1 March 2024, 01:00 UTC
      {1709251200 + 3600, "America/New_York", "февраль 2024"},  // still February there
      {1735689600, "Europe/Moscow", "январь 2025"},
      {0, "UTC", "январь 1970"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(settings::regLabel(c.reg, QTimeZone(c.zone)), QString::fromUtf8(c.label)) << c.zone;
}

TEST_F(Safety, TheCardShowsWhatTheServiceSaysOfThePartner) {
  struct Case {
    core::Intro intro;
    std::vector<const char*> shown, hidden;
  };
  // The two cases are opposites, so each label of a pair is checked both present and absent. A
  // count of zero groups must leave its row out, not show a zero.
  const Case cases[] = {
      {{.official = true, .reg = 1709251200 + 86400 * 10, .country = "RU", .groups = 2},
       {"Официальный аккаунт", "Номер телефона: RU", "Общих групп: 2", "Заблокировать"},
       {"Не официальный аккаунт", "Разблокировать"}},
      {{.blocked = true, .reg = 0, .country = "", .groups = 0},
       {"Не официальный аккаунт", "Разблокировать"},
       {"Официальный аккаунт", "Общих групп: 0"}},
  };
  for (const Case& c : cases) {
    mount(IntroPlaque{kVika, c.intro});
    for (const char* t : c.shown) EXPECT_TRUE(shows(QString::fromUtf8(t))) << t;
    for (const char* t : c.hidden) EXPECT_FALSE(h->find(QString::fromUtf8(t))) << t;
    // A registration time of 0 means there is none to show, so the row must be absent and not read
    // as 1970.
    EXPECT_EQ(bool(h->find("Регистрация: " + settings::regLabel(c.intro.reg))), c.intro.reg >= 1);
  }
  // Blocked: the button unblocks.
  ASSERT_TRUE(h->tap("Разблокировать"));
  // The loop's last card, the blocked one, is still mounted, so this tap must post "on" as false.
  settle();
  ASSERT_FALSE(posted("/api/mod/block").empty());
  EXPECT_EQ(posted("/api/mod/block").back().value("on"), QJsonValue(false));
  EXPECT_EQ(toast(), "Разблокирован");
}

TEST_F(Safety, ANewDirectChatShowsTheCardAndBlockingHidesThePartnersMessages) {
  // Supplies the conversation screen that the registry is asked for below, so it has to run before
  // the mount.
  chats::install(registry);
  ASSERT_TRUE(svc->say(kVika, "d", QStringLiteral("Привет! Мы знакомы?")).ok());
  const core::Conv c{'d', kVika};
  vm->cur = c;
  auto s = vm->st(c);
  mount(registry.screens.conv(c, s), {390, 844});
  vm->open(c);
  settle(10);
  ASSERT_TRUE(shows("Не официальный аккаунт"));
  ASSERT_TRUE(shows("Привет! Мы знакомы?"));
  h->png(shot("first-contact"));
  ASSERT_TRUE(h->tap("Пожаловаться"));
  settle();
  ASSERT_TRUE(h->tap("Спам"));
  ASSERT_TRUE(h->tap("Отправить"));
  settle();
  ASSERT_EQ(reports().size(), 1);
  EXPECT_EQ(reports().back().pub, kVika);
  // The card blocks at once, without the question the profile button asks.
  ASSERT_TRUE(h->tap("Заблокировать"));
  settle();
  EXPECT_EQ(toast(), "Заблокирован");
  // The next poll brings the blocked state; the service leaves her
  // messages out of what the user sees.
  auto poll = [&] {
    // The task is held in a local until the virtual clock has moved on 200 ms, time for the poll
    // to finish.
    auto t = vm->pollConv(c);
    settle(10);
  };
  poll();
  EXPECT_TRUE(shows("Разблокировать"));
  // Asks the service directly with the user's token, so the check covers what it hands out and not
  // just what the screen draws.
  const auto doc = core::parseRec(get("/api/mod/dm/" + kVika + "?after=0"));
  ASSERT_TRUE(doc);
  for (const auto& m : doc->arr(u"items")) EXPECT_NE(m.str(u"apub"), kVika);
}

}  // namespace
