// The profile sheet over the stand-in's people: loading, a person with a
// channel, a staff member on shift with a rating, the own profile and its
// level badge, bots with and without everything, the actions that leave the
// sheet, and the rules behind the colours and the report buttons.
#include "PeopleFixture.h"
#include "core/Color.h"
#include "core/Fmt.h"
#include "core/Tabs.h"
#include "economy/Install.h"
#include "market/Install.h"
#include "settings/Install.h"
#include "shell/Screens.h"
#include "people/ProfileSheet.h"

using namespace peopletest;
using people::ProfileSheet;

namespace {

// kLev is a person with a team rating and collectibles; kEcho is a bot with no description,
// commands or creator.
const QString kLev = QStringLiteral("lV5bN2mQ8wEr");
const QString kEcho = QStringLiteral("eC3hO8bT1xYz");

class Profiles : public PeopleTest {
 protected:
  // The level badge and the rating screen are the wallet part's; the
  // identifiers and badge the market's; report and block the settings'.
  void SetUp() override {
    PeopleTest::SetUp();
    economy::install(registry);
    market::install(registry);
    settings::install(registry);
  }
  // Mounts the sheet before any profile is open and opens one afterwards, so a test goes through
  // the sheet's own reaction to the key. The settle does not wait out a 500 ms answer, which the
  // loading test relies on.
  ui::Harness& show(const QString& pub) {
    mount(ProfileSheet{});
    vm->openProfile(pub);
    settle();
    return *h;
  }
  bool has(const QString& text) { return bool(h->find(text)); }
};

// Only the key is set. The defaults make an offline person with no shift, leave or role, which the
// rule checks below start from.
core::Profile prof(const QString& pub) {
  core::Profile p;
  p.pub = pub;
  return p;
}

}  // namespace

TEST(ProfileRules, RatingColourFillPresenceAndReport) {
  // Red runs up to 39, the warning colour from 40 to 69, green from 70; the pairs 39/40 and 69/70
  // pin both edges. The fill is the rating over 100 held between 0 and 1, so 39 gives 0.39, -5
  // gives 0 and 250 gives 1.
  struct Rating {
    qint64 r;
    QColor color;
    double fill;
  } ratings[] = {{-5, core::P::red(), 0},   {0, core::P::red(), 0},     {39, core::P::red(), 0.39},
                 {40, core::P::warn(), 0.4}, {69, core::P::warn(), 0.69}, {70, core::P::green(), 0.7},
                 {100, core::P::green(), 1}, {250, core::P::green(), 1}};
  for (const auto& c : ratings) {
    EXPECT_EQ(ProfileSheet::ratingColor(c.r), c.color) << c.r;
    EXPECT_DOUBLE_EQ(ProfileSheet::ratingFill(c.r), c.fill) << c.r;
  }

  // The same profile gathers one field after another and none is reset, so each step shows which
  // text wins: a shift over plain online, and leave over both.
  auto p = prof("x");
  EXPECT_EQ(ProfileSheet::presence(p), "не в сети");
  p.online = true;
  EXPECT_EQ(ProfileSheet::presence(p), "в сети");
  p.shift = 1700000000;
  EXPECT_EQ(ProfileSheet::presence(p), "на смене с " + core::Fmt::hm(1700000000));
  p.vac = "в отпуске до 28 декабря";
  EXPECT_EQ(ProfileSheet::presence(p), "в отпуске до 28 декабря");

  core::Me me;
  me.pub = "AbC";
  EXPECT_TRUE(ProfileSheet::own(prof("abc"), me)) << "keys compare in any letter case";
  // An empty key counts as the own profile even when no account is given.
  EXPECT_TRUE(ProfileSheet::own(prof(""), std::nullopt));
  EXPECT_FALSE(ProfileSheet::own(prof("abd"), me));

  auto staff = prof("s");
  staff.role = core::Role{};
  // The account's key is "AbC", so the "abc" row is the own profile and stays without the button
  // even for a lite account. The two staff rows with an account differ only in the lite flag,
  // which alone turns the button on.
  struct Report {
    core::Profile p;
    std::optional<core::Me> me;
    bool lite;
    bool shown;
  } reports[] = {
      {prof("abc"), me, true, false},  // never on the own profile
      {staff, me, false, false},       // a role tag hides it from ordinary accounts
      {prof("o"), me, false, true},
      {staff, me, true, true},         // a lite account sees it everywhere else
      {staff, std::nullopt, false, false},
      {prof("o"), std::nullopt, false, true},
  };
  // Each row is taken by copy, because the lite flag is written into its account before the call.
  // Rows without an account have nowhere to put the flag.
  for (auto c : reports) {
    if (c.me) c.me->lite = c.lite;
    EXPECT_EQ(ProfileSheet::reportShown(c.p, c.me), c.shown) << c.p.pub.toStdString() << c.lite;
  }
}

TEST_F(Profiles, LoadingShowsOnlyTheLineAndClosingThenClearsBoth) {
  // The delay has to be set before the profile is opened, or the answer would already be in when
  // the loading line is looked for.
  fake->setDelayMs(500);
  show(kAnna);
  EXPECT_TRUE(shows("Загрузка…"));
  EXPECT_FALSE(has("Анна Кузнецова"));
  shot("profile-loading");
  ASSERT_TRUE(h->tap(named("RoundBtn").front()));  // the sheet's close control
  // A further 1000 ms goes past the 500 ms delay, so the answer falls due after the sheet was
  // closed and must not fill the profile again.
  h->advance(1000);
  EXPECT_FALSE(vm->profilePub());
  EXPECT_FALSE(vm->profile()) << "the late answer is for nobody";
}

TEST_F(Profiles, APersonWithAChannelAndTheButtonsToWrite) {
  show(kAnna);
  EXPECT_TRUE(shows("Профиль"));
  EXPECT_TRUE(shows("@anya_kuz"));
  auto presence = h->find("в сети");
  ASSERT_TRUE(presence);
  EXPECT_TRUE(shows("О себе"));
  EXPECT_TRUE(shows("Фотографирую Петербург 📷"));
  EXPECT_TRUE(shows("Фото Петербурга"));
  EXPECT_TRUE(shows("Утренний туман над Невой"));
  EXPECT_TRUE(shows("3120 подп."));
  EXPECT_FALSE(has("рейтинг модератора")) << "no role tag, no rating card";
  // The lower rows are looked for only after scrolling to them; the number, city and key are
  // checked together at this position.
  EXPECT_TRUE(h->scrollTo("Номер", {200, 500}));
  EXPECT_TRUE(has("Город"));
  EXPECT_TRUE(has("Санкт-Петербург"));
  EXPECT_TRUE(has(kAnna));
  EXPECT_FALSE(has("В команде с"));
  EXPECT_TRUE(h->scrollTo("Заблокировать", {200, 500}));
  EXPECT_TRUE(has("Написать сообщение"));
  shot("profile-person");

  ASSERT_TRUE(h->tap("Написать сообщение"));
  settle();
  // Writing to someone clears both the open key and the loaded profile before the chat is checked,
  // so the sheet does not stay over the conversation.
  EXPECT_FALSE(vm->profilePub());
  EXPECT_FALSE(vm->profile());
  EXPECT_EQ(vm->cur(), std::optional<core::Conv>(core::Conv::dm(kAnna)));
}

TEST_F(Profiles, TheChannelCardLeavesForTheChannelsFeed) {
  // A group chat is open beforehand so that the empty cur below proves something: the card has to
  // close the chat as well as the sheet.
  vm->cur = core::Conv::grp(kKarelia);
  show(kAnna);
  ASSERT_TRUE(h->tap("Фото Петербурга"));
  settle();
  EXPECT_FALSE(vm->cur());
  EXPECT_FALSE(vm->profilePub());
  EXPECT_FALSE(vm->profile());
  EXPECT_EQ(vm->tab(), core::tabs::channels);
  EXPECT_EQ(vm->openChannel(), std::optional<QString>("chSpbPh02"));
}

TEST_F(Profiles, AChannelWithoutALastPostShowsItsHandle) {
  // This channel has no post to quote, so its handle is expected on the card, where Anna's card
  // shows the post's text.
  show(QStringLiteral("aR6tY9uI2oPz"));
  EXPECT_TRUE(shows("Походы и путешествия"));
  EXPECT_TRUE(shows("@pohody"));
}

TEST_F(Profiles, AStaffMemberOnShiftWithARating) {
  show(kOlga);
  const auto p = vm->profile();
  ASSERT_TRUE(p);
  EXPECT_TRUE(shows("на смене с " + core::Fmt::hm(p->shift)));
  EXPECT_TRUE(shows("86"));
  EXPECT_TRUE(shows("рейтинг модератора"));
  EXPECT_TRUE(h->scrollTo("В команде с", {200, 500}));
  EXPECT_TRUE(has(core::Fmt::ddMMyyyy(p->since)));
  EXPECT_FALSE(has("Заблокировать")) << "a role tag hides the report buttons";
  shot("profile-staff");
}

TEST_F(Profiles, TeamRatingAndCollectibles) {
  show(kLev);
  EXPECT_TRUE(shows("55"));
  // The card's label depends on the person: here it names the team, while the staff member in the
  // test above gets the moderator's label.
  EXPECT_TRUE(shows("рейтинг команды"));
  // His handle (lev_sol) is not the collectible he owns: no badge after it.
  EXPECT_FALSE(h->find("NFT"));
  EXPECT_TRUE(h->scrollTo("@lev", {200, 500}));
  EXPECT_TRUE(has("+888 0001 2345"));
  shot("profile-collectibles");
}

TEST_F(Profiles, TheOwnProfileOpensTheRatingFromItsBadge) {
  auto me = *vm->me();
  // The account's key is upper-cased while the profile opens under kMe. If the sheet compared keys
  // exactly, it would take this for another person and show the write and block buttons.
  me.pub = me.pub.toUpper();
  vm->me = me;
  show(kMe);
  EXPECT_TRUE(shows("Дмитрий Волков"));
  EXPECT_TRUE(h->scrollTo("Номер", {200, 500}));
  EXPECT_FALSE(has("Написать сообщение"));
  EXPECT_FALSE(has("Заблокировать"));
  // The sheet was scrolled down to the number, so it goes back up to the name before the badge is
  // tapped.
  h->scrollTo("Дмитрий Волков", {200, 400}, 200);
  shot("profile-own");
  // The badge is found by its text, the level 7.
  ASSERT_TRUE(h->tap("7"));
  settle();
  EXPECT_TRUE(shows("Рейтинг"));
  ASSERT_TRUE(h->dismiss());
  settle();
  EXPECT_FALSE(has("Рейтинг"));
  EXPECT_TRUE(vm->profilePub()) << "closing the rating leaves the profile";
}

TEST_F(Profiles, AnotherPersonsBadgeDoesNothing) {
  show(kAnna);
  // The badge must be there first, otherwise the missing rating screen would prove nothing. The
  // result of the tap is left unchecked, since nothing has to take it.
  ASSERT_TRUE(h->find("12"));
  h->tap("12");
  settle();
  EXPECT_FALSE(has("Рейтинг"));
}

TEST_F(Profiles, ABotWithEverythingAndABotWithNothing) {
  show(QStringLiteral("rM7nD2kP5sTq"));
  EXPECT_TRUE(shows("Напоминалка"));
  EXPECT_TRUE(shows("@napomni_bot"));
  EXPECT_FALSE(has("в сети"));
  EXPECT_TRUE(shows("О боте"));
  EXPECT_TRUE(shows("Команды"));
  EXPECT_TRUE(shows("/remind"));
  EXPECT_TRUE(shows("Новое напоминание"));
  EXPECT_TRUE(h->scrollTo("Написать боту", {200, 500}));
  EXPECT_TRUE(has("Создатель"));
  EXPECT_TRUE(has("Создан"));
  EXPECT_FALSE(has("Номер"));
  shot("profile-bot");

  // The first bot's profile is closed before the second opens, so the absent rows below are
  // checked on a fresh opening.
  vm->profilePub = std::nullopt;
  show(kEcho);
  EXPECT_TRUE(shows("Эхо"));
  EXPECT_FALSE(has("О боте"));
  EXPECT_FALSE(has("Команды"));
  EXPECT_FALSE(has("Создатель"));
  EXPECT_TRUE(shows("Написать боту"));
  shot("profile-bot-bare");
  ASSERT_TRUE(h->tap("Написать боту"));
  settle();
  EXPECT_FALSE(vm->profilePub());
  EXPECT_EQ(vm->cur(), std::optional<core::Conv>(core::Conv::dm(kEcho)));
}

TEST_F(Profiles, AMentionOpensTheProfile) {
  // The sheet is mounted without show, because here the mention has to find the key: "@anya_kuz"
  // must end as kAnna.
  mount(ProfileSheet{});
  vm->openMention("@anya_kuz");
  settle();
  EXPECT_EQ(vm->profilePub(), std::optional<QString>(kAnna));
  EXPECT_TRUE(shows("Анна Кузнецова"));
}

TEST_F(Profiles, BlockingAsksFirst) {
  show(kAnna);
  ASSERT_TRUE(h->scrollTo("Заблокировать", {200, 500}));
  ASSERT_TRUE(h->tap("Заблокировать"));
  settle();
  EXPECT_TRUE(shows("Заблокировать этого человека? Он не сможет тебе писать."));
  // Nothing may be sent until the question is answered.
  EXPECT_EQ(asked("/api/mod/block"), 0);
  // With the question open, the sheet's button and the confirming one carry the same word. The
  // last match is the confirming one; tapping the first would not answer the question.
  auto all = h->findAll("Заблокировать");
  ASSERT_TRUE(h->tap(all.back()));
  settle();
  EXPECT_EQ(posted("/api/mod/block").size(), 1u);
  EXPECT_EQ(vm->toast(), std::optional<QString>("Заблокирован"));
}

// Texts of every length the server may send stay inside the sheet.
TEST_F(Profiles, LongUnbrokenAndEmojiTextsStayInside) {
  mount(ProfileSheet{});
  struct Case {
    const char* name;
    QString nick, about;
  } cases[] = {
      {"one-letter", "Я", "а"},
      {"unbroken", QString(60, u'Щ'), QString(200, u'ж')},
      {"emoji", QString::fromUtf8("🔥🔥🔥"), QString::fromUtf8("👨‍👩‍👧🇷🇺🎉")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::Profile p = prof(kAnna);
    p.nick = c.nick;
    p.about = c.about;
    p.handle = QString(20, u'x');
    p.city = QString(40, u'Г');
    vm->profilePub = kAnna;
    vm->profile = p;
    settle();
    for (const auto& t : named("Text")) EXPECT_LE(t.frame.right(), 390.5) << t.text.toStdString();
    shot(QStringLiteral("profile-sweep-") + c.name);
  }
}

// A person named with Arabic letters, an override and 500 emoji, with 20 000
// letters without a break, or with an override that turns "exe.jpg" around:
// the name under the picture keeps to one line, and the sheet's close button
// stays where it was.
TEST_F(Profiles, AHostileNameKeepsToOneLine) {
  QString flood = QStringLiteral("محمد") + QChar(0x202E);
  // Each emoji takes two UTF-16 units, so this name is 4 + 1 + 1000 = 1005 units long.
  for (int i = 0; i < 500; ++i) flood += QString::fromUcs4(U"😀", 1);
  const QString spoof = QString(QChar(0x202E)) + QStringLiteral("live gpj.exe");
  QString unbroken;  // 20 000 letters without a break
  while (unbroken.size() < 20'000) unbroken += QStringLiteral("Анна");
  show(kAnna);
  // The ordinary name and the close button are measured first as the reference. A second line
  // would about double the height and break the limit of 1.5 times.
  const auto plain = h->find("Анна Кузнецова");
  ASSERT_TRUE(plain);
  const QRectF close = named("RoundBtn").front().frame;
  for (const QString& name : {flood, unbroken, spoof}) {
    SCOPED_TRACE(name.left(8).toStdString() + ", " + std::to_string(name.size()));
    auto& who = svc->state().people[kAnna];
    who.name = who.nick = name;
    // Closing and opening again makes the sheet take up the changed record; the profile already
    // loaded still has the earlier name.
    vm->profilePub = std::nullopt;
    settle();
    show(kAnna);
    const auto f = h->find(name);
    ASSERT_TRUE(f);
    EXPECT_LT(f.frame.height(), 1.5 * plain.frame.height());
    EXPECT_LE(f.frame.right(), 390.5);
    EXPECT_EQ(named("RoundBtn").front().frame, close);
    shot("profile-hostile");
  }
}
