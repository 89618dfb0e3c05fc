// The bug report sheet: when it may send, its limit, what it sends, and the
// stand-in keeping the report.
#include <QClipboard>
#include <QGuiApplication>
#include <QSysInfo>

#include "SettingsFixture.h"
#include "settings/BugSheet.h"
#include "support/Rid.h"

namespace {

using namespace settingstest;
using settings::BugSheet;

// Each test mounts a BugSheet for the signed-in demo account, fills its field through the
// clipboard, then checks what is on screen, what was posted and what the service stored. The
// request log and the stored reports last for the whole test, while open() gives a new sheet and a
// zeroed close count.
class Bug : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    signedIn();
  }
  // Taps the field by its placeholder to give it the focus. paste() names no target for its keys,
  // so open() must come first.
  ui::Harness& open() {
    closed = 0;
    mount(BugSheet{[this] { ++closed; }});
    h->tap(h->find("Что сломалось?"));
    return *h;
  }
  void paste(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    h->key(Qt::Key_V, Qt::ControlModifier);
    settle();
  }
  // A button that is not found counts as disabled.
  bool sendEnabled() {
    const auto f = h->find("Отправить");
    return f && f.enabled;
  }
  int closed = 0;
};

TEST_F(Bug, SendsOnlyFromFiveCharactersAndCountsWhatWasTyped) {
  struct Case {
    const char* text;
    const char* counter;
    bool ok;
  };
  // The counter takes the raw text, the button the trimmed one: the second case counts 4 + 4 + 4 =
  // 12, but trimming leaves four letters, one short of five. In the emoji case the family, the
  // thumb with its skin tone and the flag count one each, and two letters make 5.
  const Case cases[] = {
      {"", "0 / 1500", false},
      {"  \n абвг \n\n ", "12 / 1500", false},
      {"абвгд", "5 / 1500", true},
      {"  abc", "5 / 1500", false},
      {"👩‍👩‍👧👍🏽🇷🇺ab", "5 / 1500", true},
      {"\t\t\t\t\t", "5 / 1500", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    open();
    paste(QString::fromUtf8(c.text));
    EXPECT_TRUE(shows(QString::fromUtf8(c.counter)));
    EXPECT_EQ(sendEnabled(), c.ok);
    // The static rule must agree with the button on the same untrimmed text.
    EXPECT_EQ(BugSheet::ready(QString::fromUtf8(c.text)), c.ok);
  }
  h->png(shot("bug"));
}

TEST_F(Bug, APasteThatWouldPassTheLimitChangesNothing) {
  open();
  paste(QString(1499, u'я'));
  EXPECT_TRUE(shows("1499 / 1500"));
  paste("ab");  // would make 1501: dropped whole
  EXPECT_TRUE(shows("1499 / 1500"));
  // One more character still fits: 1499 + 1 is exactly the limit.
  paste("b");
  EXPECT_TRUE(shows("1500 / 1500"));
  h->type("c");
  settle();
  EXPECT_TRUE(shows("1500 / 1500"));
  open();
  paste(QString(1501, u'я'));
  EXPECT_TRUE(shows("0 / 1500"));
}

TEST_F(Bug, SendsTheTrimmedTextWithTheDesktopSystemAndTheServiceKeepsIt) {
  open();
  paste("  \nНе открывается чат\nпосле обновления  \n");
  ASSERT_TRUE(h->tap("Отправить"));
  settle();
  EXPECT_EQ(toast(), "Спасибо! Сообщение отправлено");
  EXPECT_EQ(closed, 1);
  const auto& bugs = svc->state().safety.bugs;
  ASSERT_EQ(bugs.size(), 1);
  EXPECT_EQ(bugs[0].text, "Не открывается чат\nпосле обновления");
  const auto sent = posted("/api/mod/bug");
  ASSERT_EQ(sent.size(), 1u);
  const QJsonObject body = testsupport::withoutRid(sent[0]);
  const QJsonObject ctx = body.value("ctx").toObject();
  EXPECT_EQ(ctx.value("p").toString(), QSysInfo::kernelType());
  EXPECT_EQ(ctx.value("v").toString(), QCoreApplication::applicationVersion().isEmpty()
                                           ? QStringLiteral("1.0")
                                           : QCoreApplication::applicationVersion());
  EXPECT_FALSE(ctx.value("os").toString().isEmpty());
  EXPECT_EQ(ctx.value("os").toString(), BugSheet::systemLine());
}

TEST_F(Bug, ARefusalKeepsTheTextAndTheButton) {
  script["/api/mod/bug"] = [](const core::HttpRequest&) -> std::optional<core::HttpResponse> {
    return core::HttpResponse::answer(429, R"({"error":"Слишком часто"})");
  };
  open();
  paste("Пропал звук в музыке");
  ASSERT_TRUE(h->tap("Отправить"));
  settle();
  EXPECT_EQ(toast(), "Слишком часто");
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(sendEnabled());
  EXPECT_TRUE(svc->state().safety.bugs.isEmpty());
  script.erase("/api/mod/bug");
  ASSERT_TRUE(h->tap("Отправить"));
  settle();
  ASSERT_EQ(svc->state().safety.bugs.size(), 1) << "the kept text goes with the next try";
  EXPECT_EQ(svc->state().safety.bugs[0].text, "Пропал звук в музыке");
}

}  // namespace
