// The own profile's forms over the stand-in: the nick and about text (their
// limits, trimming, saving and a refused save) and the handle (the local
// rule, the check after a pause, stale answers, claiming, a refused claim,
// removing), and the settings screen that opens both.
#include <QClipboard>
#include <QGuiApplication>

#include "PeopleFixture.h"
#include "people/Install.h"
#include "people/ProfileEdit.h"
#include "shell/App.h"
#include "settings/SettingsScreen.h"
#include "shell/Screens.h"

using namespace peopletest;
using people::HandleSheet;
using people::ProfileEditSheet;

namespace {

// Adds pasting, a colour check and a count of handle checks to the shared fixture, for the two
// forms of the own account.
class OwnForms : public PeopleTest {
 protected:
  // Replaces the whole text of the n-th field in one step, where retype goes through typing. The
  // clipboard belongs to the whole process, so it is filled right before the paste.
  void paste(std::size_t n, const QString& text) {
    auto fields = named("TextField");
    ASSERT_GT(fields.size(), n);
    ASSERT_TRUE(h->tap(fields[n]));
    h->key(Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(text);
    h->key(Qt::Key_V, Qt::ControlModifier);
    h->settle();
  }
  // Whether the dump line of the Text showing `text` names this colour.
  bool inColour(const QString& text, const QColor& c) {
    // The colour is compared as text: name() gives "#rrggbb" in lower case without alpha, and the
    // dump is searched for the upper-case form, so pure red is looked for as "#FF0000". A text
    // that is not on screen gives false.
    auto f = h->find(text);
    if (!f) return false;
    QString line;
    f.node->elem->describe(*f.node, line);
    return line.contains(c.name(QColor::HexRgb).toUpper());
  }
  // Counts from the start of the test and is never reset, so the expected numbers are running
  // totals.
  int checks() { return asked("/api/mod/handle/check"); }
};

}  // namespace

TEST_F(OwnForms, EditingStartsFromTheAccountAndCutsLongInput) {
  mount(ProfileEditSheet{closer()});
  settle();
  EXPECT_TRUE(shows("Профиль"));
  EXPECT_EQ(field(0), "Дмитрий Волков");
  EXPECT_EQ(field(1), "Люблю походы, кофе и хорошие книги");
  EXPECT_TRUE(enabled("Сохранить"));
  shot("profile-edit");

  // Both limits cut a long paste instead of refusing it: 24 characters of 30 stay in the nick and
  // 200 of 250 in the about text.
  paste(0, QString(30, u'н'));
  EXPECT_EQ(field(0), QString(24, u'н'));
  paste(1, QString(250, u'о'));
  EXPECT_EQ(field(1), QString(200, u'о'));

  // Trimming here also takes the no-break space and the em space, which leaves one letter. The
  // family is several code points held together by joiners yet counts as one character, so it
  // takes the thumbs-up to reach two.
  struct Case {
    QString nick;
    bool ok;
  } cases[] = {{"", false}, {" a ", false}, {QString::fromUtf8("\u00a0я\u2003"), false}, {"ab", true},
               {QString::fromUtf8("👨‍👩‍👧"), false}, {QString::fromUtf8("👨‍👩‍👧👍"), true}};
  for (const auto& c : cases) EXPECT_EQ(ProfileEditSheet::canSave(c.nick), c.ok) << c.nick.toStdString();
  // The same rule seen through the button: " a " stays in the field, but it trims to one
  // character.
  retype(0, " a ");
  EXPECT_FALSE(enabled("Сохранить"));
}

TEST_F(OwnForms, WithoutTheAccountBothFieldsStartEmpty) {
  // Cleared before mounting, so there is no account for the fields to start from. An empty nick is
  // too short, which keeps the button off.
  vm->me = std::nullopt;
  mount(ProfileEditSheet{closer()});
  settle();
  EXPECT_EQ(field(0), "");
  EXPECT_EQ(field(1), "");
  EXPECT_FALSE(enabled("Сохранить"));
}

TEST_F(OwnForms, SavingTrimsClosesAndConfirms) {
  mount(ProfileEditSheet{closer()});
  settle();
  retype(0, "  Дима  ");
  // Clearing leaves the focus in the about field, so the keys that follow go there. Shift with
  // Return adds a line break without leaving the field.
  retype(1, "");
  h->type("Первая строка");
  h->key(Qt::Key_Return, Qt::ShiftModifier);
  h->type("вторая");
  h->key(Qt::Key_Return, Qt::ShiftModifier);
  h->key(Qt::Key_Return, Qt::ShiftModifier);
  h->settle();
  ASSERT_TRUE(h->tap("Сохранить"));
  settle();
  auto sent = posted("/api/mod/profile");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("nick").toString(), "Дима");
  // The break between the two lines stays and the two at the end are trimmed away.
  EXPECT_EQ(sent[0].value("about").toString(), "Первая строка\nвторая");
  EXPECT_TRUE(closed);
  EXPECT_EQ(vm->toast(), std::optional<QString>("Сохранено"));
  EXPECT_EQ(vm->me()->nick, "Дима");

  // A new presentation starts from the saved account.
  closed = false;
  // remount reads the account from the service again, so the fields now show what was stored there
  // and not what the old form held.
  remount(ProfileEditSheet{closer()});
  settle();
  EXPECT_EQ(field(0), "Дима");
  EXPECT_EQ(field(1), "Первая строка\nвторая");
}

// The sheet may close only after a real success. In both cases the typed nick must stay and the
// button must stay on, so that another tap can repeat the save.
TEST_F(OwnForms, ARefusedOrLostSaveKeepsTheSheetAndItsText) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::optional<QString> toast;
  } cases[] = {
      {"2xx with an error", [this] { answer("^/api/mod/profile$", 200, {{"error", "Ник занят"}}); }, "Ник занят"},
      {"lost", [this] { lose("^/api/mod/profile$"); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    overrides.clear();
    c.arrange();
    closed = false;
    remount(ProfileEditSheet{closer()});
    settle();
    retype(0, "Новый ник");
    ASSERT_TRUE(h->tap("Сохранить"));
    settle();
    EXPECT_FALSE(closed);
    EXPECT_EQ(field(0), "Новый ник");
    EXPECT_TRUE(enabled("Сохранить"));
    EXPECT_NE(vm->toast(), std::optional<QString>("Сохранено"));
    if (c.toast) EXPECT_EQ(vm->toast(), c.toast);
    // Both arranged answers stand in front of the service, so its record of the account was never
    // written and the nick there is still empty.
    EXPECT_EQ(svc->state().person(kMe)->nick, "");
  }
}

// Four to twenty characters: Latin letters, digits and "_", with a letter first and no "_" at the
// end. "abc_" is long enough and fails on its last character alone; the name of 20 characters
// passes and the one of 21 fails.
TEST(HandleRule, LocalRuleAndNormalising) {
  struct Case {
    QString h;
    bool ok;
  } cases[] = {
      {"abc", false},         {"abcd", true},         {"abc_", false},   {"1abc", false},        {"_abc", false},
      {"abcд", false},        {"ab-cd", false},       {"a1_b", true},    {"Abcdefghij0123456789", true},
      {"Abcdefghij01234567890", false},               {"@abcd", false},  {"AbCd", true},
  };
  for (const auto& c : cases) EXPECT_EQ(HandleSheet::handleRe().match(c.h).hasMatch(), c.ok) << c.h.toStdString();
  // Strips outer spaces and tabs and cuts at 20, but keeps "@" and a line break, which the rule
  // then refuses.
  EXPECT_EQ(HandleSheet::normalise("  name \t"), "name");
  EXPECT_EQ(HandleSheet::normalise("@Name"), "@Name");
  EXPECT_EQ(HandleSheet::normalise(QString(25, u'a')), QString(20, u'a'));
  EXPECT_EQ(HandleSheet::normalise("\nname"), "\nname");
  // The scheme is dropped and a port is kept. With no handle the word "имя" stands in its place.
  EXPECT_EQ(HandleSheet::linkLine("https://kelvo.example", ""), "Ссылка на тебя: kelvo.example/#@имя");
  EXPECT_EQ(HandleSheet::linkLine("http://127.0.0.1:8080", "abcd"), "Ссылка на тебя: 127.0.0.1:8080/#@abcd");
}

TEST_F(OwnForms, TheHandleStartsAsTheOwnAndChecksAfterAPause) {
  mount(HandleSheet{closer()});
  settle();
  EXPECT_TRUE(shows("Имя пользователя"));
  EXPECT_EQ(field(), "dima_volkov");
  EXPECT_FALSE(enabled("Занять имя"));
  EXPECT_TRUE(shows("Убрать имя"));
  EXPECT_TRUE(h->find(HandleSheet::linkLine(shell::webBase(), "dima_volkov")));
  // The own handle needs no check, so opening the sheet asks nothing.
  EXPECT_EQ(checks(), 0);

  // Broken rule: the rule at once, nothing asked.
  retype(0, "ab");
  EXPECT_TRUE(shows("Латиница, цифры и _, от 4 до 20 символов, начинается с буквы"));
  h->advance(1000);
  EXPECT_EQ(checks(), 0);
  shot("handle-rule");

  // Typed quickly: one check for the last text only.
  retype(0, "");
  EXPECT_FALSE(h->find("Латиница, цифры и _, от 4 до 20 символов, начинается с буквы"));
  EXPECT_TRUE(h->find(HandleSheet::linkLine(shell::webBase(), "")));
  // Letters come 100 apart, and a new one starts the wait afresh. After all eight the status
  // already says it is checking, but no request has gone out.
  for (QChar ch : QString("anya_kuz")) {
    h->type(ch);
    h->advance(100);
  }
  EXPECT_TRUE(shows("Проверяю…"));
  EXPECT_EQ(checks(), 0);
  // Long enough for the pause after the last letter to run out, so one request goes out, for the
  // full text.
  h->advance(400);
  settle();
  EXPECT_EQ(checks(), 1);
  EXPECT_TRUE(shows("Это имя уже занято"));
  // A taken name is shown in the muted colour; red is for a claim the server refused.
  EXPECT_TRUE(inColour("Это имя уже занято", core::P::muted()));
  EXPECT_FALSE(enabled("Занять имя"));

  // Back to the own handle: hidden status, nothing asked.
  retype(0, "dima_volkov");
  h->advance(1000);
  // Still 1, the check for the previous text: the own handle is recognised locally.
  EXPECT_EQ(checks(), 1);
  EXPECT_FALSE(h->find("Проверяю…"));

  // Only the letter case differs from the own: a different name, asked.
  retype(0, "Dima_Volkov");
  h->advance(400);
  settle();
  EXPECT_EQ(checks(), 2);
  EXPECT_TRUE(shows("Свободно"));
  EXPECT_TRUE(inColour("Свободно", core::P::green()));
  EXPECT_TRUE(enabled("Занять имя"));
}

TEST_F(OwnForms, AStaleAnswerIsDropped) {
  mount(HandleSheet{closer()});
  settle();
  // Set before typing, so that the answer to the first check is still on its way when the second
  // text replaces it.
  fake->setDelayMs(300);
  retype(0, "free_name1");
  h->advance(400);  // asked, the answer on its way
  EXPECT_EQ(checks(), 1);
  retype(0, "anya_kuz");
  h->advance(200);  // the old answer arrives now
  // The first answer belongs to a text no longer in the field. If it were accepted, a taken name
  // would be shown as free and could be claimed.
  EXPECT_FALSE(h->find("Свободно"));
  EXPECT_TRUE(shows("Проверяю…"));
  EXPECT_FALSE(enabled("Занять имя"));
  h->advance(1000);
  settle();
  EXPECT_TRUE(shows("Это имя уже занято"));
}

// Claiming needs a positive answer. When the check is lost the status must stop saying it is
// checking, and the button stays off.
TEST_F(OwnForms, ANoAnswerCheckSaysSo) {
  lose("^/api/mod/handle/check$");
  mount(HandleSheet{closer()});
  settle();
  retype(0, "free_name1");
  h->advance(400);
  settle();
  EXPECT_FALSE(enabled("Занять имя"));
  EXPECT_FALSE(h->find("Свободно"));
  EXPECT_FALSE(h->find("Проверяю…"));
}

TEST_F(OwnForms, ClaimingAFreeNameClosesAndConfirms) {
  mount(HandleSheet{closer()});
  settle();
  retype(0, "  New_Name1 ");
  // The field itself already holds the normalised text, so the check, the claim and the toast use
  // the name without spaces.
  EXPECT_EQ(field(), "New_Name1");
  h->advance(400);
  settle();
  shot("handle-free");
  ASSERT_TRUE(h->tap("Занять имя"));
  settle();
  // posted compares the whole path, so requests to the check path are not among these.
  EXPECT_EQ(posted("/api/mod/handle").back().value("handle").toString(), "New_Name1");
  EXPECT_TRUE(closed);
  EXPECT_EQ(vm->toast(), std::optional<QString>("Имя @New_Name1 теперь твоё"));
  EXPECT_EQ(vm->me()->handle, "New_Name1");
}

TEST_F(OwnForms, ARefusedClaimStaysInTheErrorColour) {
  answer("^/api/mod/handle$", 200, {{"error", "Имя только что заняли"}});
  mount(HandleSheet{closer()});
  settle();
  retype(0, "free_name1");
  h->advance(400);
  settle();
  ASSERT_TRUE(h->tap("Занять имя"));
  settle();
  EXPECT_FALSE(closed);
  EXPECT_TRUE(shows("Имя только что заняли"));
  EXPECT_TRUE(inColour("Имя только что заняли", core::P::red()));
  EXPECT_TRUE(enabled("Занять имя")) << "another try";
  EXPECT_NE(vm->toast(), std::optional<QString>("Имя @free_name1 теперь твоё"));
  shot("handle-refused");
  // Typing again clears the refusal's colour with the new check.
  retype(0, "free_name2");
  h->advance(400);
  settle();
  EXPECT_TRUE(inColour("Свободно", core::P::green()));
}

TEST_F(OwnForms, RemovingClosesWhateverComesBack) {
  mount(HandleSheet{closer()});
  settle();
  ASSERT_TRUE(h->tap("Убрать имя"));
  settle();
  EXPECT_TRUE(closed);
  // Removal uses the same path as claiming, with an empty handle.
  EXPECT_EQ(posted("/api/mod/handle").back().value("handle").toString(), "");
  EXPECT_EQ(vm->toast(), std::optional<QString>("Имя убрано"));
  EXPECT_EQ(vm->me()->handle, "");

  // No handle: no remove button.
  closed = false;
  // The new view model reads the account again, which now has no handle to remove.
  remount(HandleSheet{closer()});
  settle();
  EXPECT_FALSE(h->find("Убрать имя"));
}

TEST_F(OwnForms, AFailedRemovalClosesWithoutAWord) {
  // Even a failure status closes the sheet; what must not appear is the toast that says the handle
  // was removed.
  answer("^/api/mod/handle$", 500, {{"error", "Сервис временно недоступен"}});
  mount(HandleSheet{closer()});
  settle();
  ASSERT_TRUE(h->tap("Убрать имя"));
  settle();
  EXPECT_TRUE(closed);
  EXPECT_NE(vm->toast(), std::optional<QString>("Имя убрано"));
}

TEST_F(OwnForms, TheSettingsScreenOpensBothForms) {
  // Installed before mount, since mount hands the registry to the environment the screen is built
  // in.
  people::install(registry);
  mount(settings::SettingsScreen{});
  settle();
  // Both forms open from the header's edit menu.
  ASSERT_TRUE(h->tap("Изм."));
  settle();
  // The menu entry is worded differently with and without a handle, so the label is picked from
  // the current account.
  ASSERT_TRUE(h->tap(vm->me()->handle.isEmpty() ? "Задать юзернейм" : "Сменить юзернейм"));
  settle();
  EXPECT_TRUE(shows("Занять имя"));
  // The first sheet has to go before the edit menu can be tapped a second time.
  ASSERT_TRUE(h->dismiss());
  settle();
  ASSERT_TRUE(h->tap("Изм."));
  settle();
  ASSERT_TRUE(h->tap("Ник и описание"));
  settle();
  EXPECT_TRUE(shows("Пара слов о себе") || shows("Сохранить"));
}
