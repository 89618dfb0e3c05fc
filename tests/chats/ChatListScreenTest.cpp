// The chat list screen: its parts in order, the edit switch, folders, the
// channel refresh, the search with its quiet period and server sections,
// empty texts and the pull-down reload.
#include "ChatListFixture.h"
#include "core/AppVm.h"
#include "core/Palette.h"
#include "core/Tabs.h"
#include "support/Changed.h"
#include "ui/Frame.h"
#include "ui/Ui.h"

using namespace chatstest;
using chats::ChatsScreen;
namespace P = core::P;

namespace {

constexpr qint64 kNow = 1'760'000'000;

QJsonObject person(const QString& pub, const QString& name, const QString& handle = {}) {
  return QJsonObject{{"pub", pub}, {"name", name}, {"handle", handle}};
}

// What the people part puts into the search: the person's name, and the
// action on a tap.
struct FoundRow {
  core::Person p;
  std::function<void()> action;
  ui::View body() const { return ui::Text(p.name).onTap(action); }
};

// What the stories part puts over the folders: a stand-in of its height.
struct StoriesBar {
  ui::View body() const { return ui::Rectangle().fill(P::card()).frame({.maxWidth = ui::inf, .height = 74}); }
};

class ChatsScreenView : public ChatListTest {
 protected:
  void SetUp() override {
    ChatListTest::SetUp();
    registry.screens.storiesBar = [] { return ui::View(StoriesBar{}); };
    registry.screens.personRow = [](const core::Person& p, std::function<void()> action) {
      return ui::View(FoundRow{p, std::move(action)});
    };
    core::Msg sys = msg(1, kNow - 7200, "", "Добро пожаловать", false, "system");
    vm->general->msgs = QList<core::Msg>{sys, msg(2, kNow - 3000, "Ольга", "Розыгрыш в 18:00"),
                                         msg(3, kNow - 2000, "Тест", "Спасибо!", true)};
    // Message 1 counts as seen and message 2 from another person does not, so the general chat
    // belongs to the unread folder. With k1, c1 and g1 that makes the four of "Новые 4".
    vm->seenG = 1;
    vm->groups = QList<core::Grp>{grp("g1", "Книжный клуб 📚", kNow - 600, "Анна: В январе читаем «Мастера»", 4, 6),
                                  grp("g2", "Север — дизайн", kNow - 90000, "", 0, 12)};
    vm->threads = QList<core::DmThread>{
        dm("k1", "Иван Петров", kNow - 120, "Созвонимся вечером?", 2, false, "ivan"),
        dm("k2", "Мария Смирнова", kNow - 1800, "Отправила макеты", 0, true, "masha"),
        dm("k3", "Погодный бот", kNow - 200000, "Сегодня +3 и снег", 0, false, "weather_bot"),
    };
    // Pins and mutes name a chat by its entry key: a letter for the kind, a colon and the id. The
    // pinned k2 is older than k1, so its place at the top can only come from the pin.
    vm->pins = QSet<QString>{"d:k2"};
    vm->mutes = QSet<QString>{"p:g1"};
    myChannels = QJsonArray{channel("c1", "Новости Kelvo", kNow - 300, 2, "Новогодние подарки уже в магазине 🎄",
                                    "kelvo_news", true, "1"),
                            channel("c2", "Походы", kNow - 250000, 0, "", "pohody")};
  }

  // Settling lets the answer to the first channel request come in, so tests that start here see
  // the channel rows already. A test about the moment before that answer mounts the screen itself.
  void show() {
    mount(ChatsScreen{[this] { ++newChats; }, [this] { ++newGroups; }});
    h->settle();
  }
  ui::Found field() {
    auto all = h->findAll([](const ui::Node& n) { return n.name() == "TextField"; });
    return all.empty() ? ui::Found{} : all[0];
  }
  void typeSlowly(const QString& text, qint64 gapMs) {
    for (QChar ch : text) {
      h->type(QString(ch));
      h->advance(gapMs);
    }
  }
  // The keys go to whatever has the focus, so the field must have been tapped before.
  void clearField() {
    h->key(Qt::Key_A, Qt::ControlModifier);
    h->key(Qt::Key_Backspace);
    h->settle();
  }
  // Reads the ids of the drawn rows in tree order, so the tests compare what the screen shows and
  // not what its list functions return.
  QStringList rowKeys() {
    QStringList out;
    for (const auto& f : named("ChatRow")) out << f.node->id.s;
    return out;
  }

  int newChats = 0, newGroups = 0;
};

TEST_F(ChatsScreenView, PartsInOrderWithChannelsJoiningAfterTheirFirstAnswer) {
  mount(ChatsScreen{[this] { ++newChats; }, [this] { ++newGroups; }});
  EXPECT_EQ(sent("/api/mod/ch").size(), 1) << "asked for as soon as the screen shows";
  h->settle();
  // The pinned k2 leads although it is 1800 old. The others follow by age: k1 120, c1 300, g1 600,
  // the general chat 2000 from its newest message, g2 90000, k3 200000 and c2 250000.
  EXPECT_EQ(rowKeys(), (QStringList{"d:k2", "d:k1", "c:c1", "p:g1", "g:", "p:g2", "d:k3", "c:c2"}));

  const double header = h->find("Изм.").frame.center().y();
  const double search = h->find("Поиск").frame.center().y();
  const auto stories = named("StoriesBar");
  ASSERT_EQ(stories.size(), 1u);
  const double folders = h->find("Все").frame.center().y();
  const double first = h->find("Мария Смирнова").frame.center().y();
  EXPECT_LT(header, search);
  EXPECT_LT(search, stories[0].frame.top());
  EXPECT_LT(stories[0].frame.bottom(), folders);
  EXPECT_LT(folders, first);

  // Sizes of the header's buttons and the search field.
  const QString dump = h->dumpTree();
  EXPECT_TRUE(dump.contains("Text \"Изм.\" 16 bold #FFFFFF")) << qPrintable(dump);
  EXPECT_TRUE(dump.contains("Shape Circle fill " + P::blue().name().toUpper() + " @330,55 46x46")) << qPrintable(dump);
  EXPECT_EQ(named("RoundBtn")[0].frame.size(), QSizeF(44, 44));
  EXPECT_TRUE(dump.contains("Frame h=44 @14,109 362x44"));
  EXPECT_TRUE(dump.contains("Text \"Поиск\" 16 regular #8E8E93"));

  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-list.png");

  h->tap(named("RoundBtn")[0]);
  EXPECT_EQ(newGroups, 1);
  // The circle was found at 330,55 with a size of 46, so its centre is 330 + 23 = 353 and 55 + 23
  // = 78. The group counter is checked again afterwards to show that this tap did not reach the
  // other button.
  h->tap(QPointF(353, 78));  // the blue compose circle
  EXPECT_EQ(newChats, 1);
  EXPECT_EQ(newGroups, 1);
}

TEST_F(ChatsScreenView, FolderBarFiltersWithEqualWidthsAndTheSelectedOneBlack) {
  show();
  const QStringList labels{"Все", "Личные", "Группы", "Каналы", "Новые 4"};
  std::vector<QRectF> cells;
  for (const auto& l : labels) {
    auto t = h->find(l);
    ASSERT_TRUE(t) << qPrintable(l);
    // The tappable cell is the capsule behind the label.
    auto caps = h->findAll([&](const ui::Node& n) {
      QString d;
      if (n.elem) n.elem->describe(n, d);
      return n.name() == "Shape" && d.startsWith(" Capsule fill #");
    });
    // More than one capsule can lie behind a label. Keeping those that contain the label's centre
    // and are at most 40 high leaves its own cell, which the next check requires to be exactly
    // one.
    std::erase_if(caps, [&](const ui::Found& f) { return !f.frame.contains(t.frame.center()) || f.frame.height() > 40; });
    ASSERT_EQ(caps.size(), 1u) << qPrintable(l);
    cells.push_back(caps[0].frame);
  }
  // Five adjoining cells between 18 and 372 are (372 - 18) / 5 = 70.8 wide, whatever the length of
  // their labels.
  for (std::size_t i = 1; i < cells.size(); ++i) {
    EXPECT_NEAR(cells[i].width(), cells[0].width(), 0.01);
    EXPECT_NEAR(cells[i].left(), cells[i - 1].right(), 0.01);
  }
  EXPECT_NEAR(cells[0].left(), 18, 0.01);  // 14 from the edge, 4 inside the bar
  EXPECT_NEAR(cells[4].right(), 372, 0.01);

  struct Case {
    QString label;
    QStringList keys;
  };
  // The number in "Новые 4" counts chats, not messages: k1 alone has 2 unread messages and still
  // adds one. The pinned k2 has nothing unread, so its pin does not bring it into that folder.
  const Case cases[] = {
      {"Личные", {"d:k2", "d:k1", "d:k3"}},
      {"Группы", {"p:g1", "g:", "p:g2"}},
      {"Каналы", {"c:c1", "c:c2"}},
      {"Новые 4", {"d:k1", "c:c1", "p:g1", "g:"}},
      {"Все", {"d:k2", "d:k1", "c:c1", "p:g1", "g:", "p:g2", "d:k3", "c:c2"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(h->tap(c.label)) << qPrintable(c.label);
    EXPECT_EQ(rowKeys(), c.keys) << qPrintable(c.label);
    const QString dump = h->dumpTree();
    EXPECT_TRUE(dump.contains("Text \"" + c.label + "\" 14 semibold lines<=1 #FFFFFF")) << qPrintable(c.label);
    EXPECT_EQ(dump.count("Shape Capsule fill #000000 "), 1) << qPrintable(c.label);
  }
}

// The screen keeps its entries, its header and its folder bar between polls:
// after each change it must draw what a screen mounted afresh draws.
TEST_F(ChatsScreenView, AfterEachPollShowsWhatAFreshScreenShows) {
  show();
  // Draws a second tree over the same vm and registry, with an environment of its own, so that the
  // two pictures can be compared pixel by pixel. The update must come before the settling: it
  // mounts the screen, which sends the channel request whose answer the settling lets in. Drawn
  // without that, the channel rows could be missing.
  auto freshPicture = [this] {
    ui::Env env;
    env.setObject<core::AppVm>(vm.get());
    registry.putInto(env);
    ui::Tree t(ui::View(ChatsScreen{[] {}, [] {}}), env);
    t.setSize({390, 844});
    t.setSafeArea({47, 0, 34, 0});
    t.update();
    h->settle();  // its channel list arrives
    return t.render(2);
  };
  // The index is the place in vm->threads, not on the screen: 2 is the weather bot at first,
  // though its row is the seventh. It shifts once a chat is removed.
  auto thread = [this](int i, auto f) { vm->threads.mutate([&](QList<core::DmThread>& ts) { f(ts[i]); }); };
  using Step = std::function<void()>;
  // The steps add up, so their order matters. Removing index 1 takes k2 away, k9 is appended after
  // that, and the later pins and mutes name k3 and k9, which are there by then.
  const std::pair<const char*, Step> steps[] = {
      {"as shown first", [] {}},
      {"a new message moves a chat to the top", [&] {
         thread(2, [](core::DmThread& t) {
           t.ts = kNow - 10;
           t.last = "Завтра снег";
           t.unread = 1;
         });
       }},
      {"only the unread count changes", [&] { thread(0, [](core::DmThread& t) { t.unread = 120; }); }},
      {"everything read in one chat", [&] { thread(0, [](core::DmThread& t) { t.unread = 0; }); }},
      {"a chat goes", [&] { vm->threads.mutate([](QList<core::DmThread>& ts) { ts.removeAt(1); }); }},
      {"a chat comes", [&] {
         vm->threads.mutate([](QList<core::DmThread>& ts) { ts.append(dm("k9", "Новый", kNow - 5, "Привет", 3)); });
       }},
      {"the pins change", [&] { vm->pins = QSet<QString>{"d:k3", "p:g2"}; }},
      {"the mutes change", [&] { vm->mutes = QSet<QString>{"d:k9"}; }},
      {"the general chat gets a message", [&] {
         vm->general->msgs.mutate([](QList<core::Msg>& ms) { ms.append(msg(4, kNow - 1, "Ольга", "Итоги в 19:00")); });
       }},
      {"a group renamed", [&] { vm->groups.mutate([](QList<core::Grp>& gs) { gs[1].name = "Север"; }); }},
      {"the account renamed (its circle starts the stories)", [&] {
         vm->me.mutate([](std::optional<core::Me>& m) {
           ASSERT_TRUE(m);
           m->name = "Юрий";
           m->nick = "";
         });
       }},
  };
  for (const auto& [what, step] : steps) {
    step();
    h->settle();
    EXPECT_TRUE(h->tree().render(2) == freshPicture()) << what;
  }

  // In another folder a poll keeps the folder and shows its entries in order.
  QList<core::Rec> chans;
  for (const auto& ch : myChannels) chans.append(rec(ch.toObject()));
  auto expected = [&] {
    QStringList keys;
    const auto all = ChatsScreen::items(*vm, chans);
    for (const auto& it : ChatsScreen::ordered(ChatsScreen::inFolder(all, 4), vm->pins())) keys << it.key;
    return keys;
  };
  auto unread = [&] {
    const auto all = ChatsScreen::items(*vm, chans);
    return int(std::count_if(all.begin(), all.end(), [](const chats::ChatItem& it) { return it.unread >= 1; }));
  };
  // The label carries the count, so it has to be worked out before it can be tapped. By now k3,
  // k9, g1, c1 and the general chat are unread, which makes 5; giving k1 four unread messages
  // below turns it into 6.
  ASSERT_TRUE(h->tap(ChatsScreen::folderLabel(4, unread())));
  EXPECT_EQ(rowKeys(), expected());
  thread(0, [](core::DmThread& t) { t.unread = 4; });
  h->settle();
  EXPECT_EQ(rowKeys(), expected());
  EXPECT_TRUE(h->find(ChatsScreen::folderLabel(4, unread())));
}

// The pills, the avatars and the unread counts are put back from what was
// drawn before: after whatever the user does, the screen (painted again, so
// from what was kept) looks as the same screen drawn without keeping anything.
TEST_F(ChatsScreenView, WhatTheUserChangesLooksAsDrawnWithoutKeptDrawings) {
  show();
  auto thread = [this](int i, auto f) { vm->threads.mutate([&](QList<core::DmThread>& ts) { f(ts[i]); }); };
  auto check = [this](const char* what) {
    h->settle();
    h->image();  // drawn, then put back from what was kept
    const QImage kept = h->image();
    // The switch belongs to ui as a whole and not to this tree, so it goes back on straight after
    // the plain drawing. Left off, the later steps would compare two plain drawings and show
    // nothing.
    ui::setKeepRasters(false);
    const QImage plain = h->tree().render(2);
    ui::setKeepRasters(true);
    EXPECT_TRUE(kept == plain) << what;
  };
  check("as shown first");
  ASSERT_TRUE(h->tap(field()));
  h->type("Ив");
  h->advance(300);
  check("a search typed");
  clearField();
  check("the search cleared");
  ASSERT_TRUE(h->tap("Группы"));
  check("another folder");
  ASSERT_TRUE(h->tap("Все"));
  check("back to all");
  thread(0, [](core::DmThread& t) { t.unread = 120; });
  check("an unread count grows to 99+");
  thread(0, [](core::DmThread& t) { t.unread = 7; });
  // The assignment replaces the set, so g1, muted from the start, is named again. k1 still has 7
  // unread here, which gives the check a count to dim.
  vm->mutes = QSet<QString>{"d:k1", "p:g1"};
  check("the chat muted: its count dims");
  thread(0, [](core::DmThread& t) { t.unread = 0; });
  check("everything read");
  ASSERT_TRUE(h->tap("Изм."));
  check("edit mode");
}

TEST_F(ChatsScreenView, ChannelsRefreshEveryFifteenSecondsAndKeepTheirListOnFailure) {
  show();
  EXPECT_EQ(sent("/api/mod/ch").size(), 1);
  // One millisecond short of 15,000 nothing may be sent; the single one below completes the
  // period. The new channel is put on the server in between, so its row can only come from the
  // second request.
  h->advance(14'999);
  EXPECT_EQ(sent("/api/mod/ch").size(), 1);
  myChannels.append(channel("c3", "Новый канал", kNow - 10, 1, "Привет"));
  h->advance(1);
  EXPECT_EQ(sent("/api/mod/ch").size(), 2);
  EXPECT_TRUE(rowKeys().contains("c:c3"));

  chFails = true;
  h->advance(15'000);
  EXPECT_EQ(sent("/api/mod/ch").size(), 3);
  EXPECT_TRUE(rowKeys().contains("c:c3")) << "a failed refresh keeps the channels it had";
  EXPECT_EQ(vm->toast(), std::optional<QString>("Каналы недоступны"));

  // With another tab selected (the shell keeps this one mounted) the
  // refresh stops; coming back asks at once, then every 15 s again.
  chFails = false;
  vm->tab = core::tabs::channels;
  h->settle();
  h->advance(60'000);
  EXPECT_EQ(sent("/api/mod/ch").size(), 3);
  vm->tab = core::tabs::chats;
  h->settle();
  EXPECT_EQ(sent("/api/mod/ch").size(), 4);
  // The period starts again with the request made on coming back, and the time away is not made up
  // for: 15,000 later there is one more request, not a series.
  h->advance(15'000);
  EXPECT_EQ(sent("/api/mod/ch").size(), 5);

  // Unmounted, nothing more is asked for.
  h->setRoot(ui::EmptyView());
  h->settle();
  h->advance(60'000);
  EXPECT_EQ(sent("/api/mod/ch").size(), 5);
}

// Two rules are at work: the placeholder follows the raw text, while the stories and the search
// follow the key, which is the text without spaces and tabs at its ends. Two spaces are a text but
// give an empty key, so the placeholder goes, the stories stay and the eight rows remain.
TEST_F(ChatsScreenView, PlaceholderGoesWithAnyTextButStoriesOnlyWithASearchKey) {
  show();
  ASSERT_TRUE(h->tap(field()));
  h->type("  ");
  h->settle();
  EXPECT_FALSE(h->find("Поиск"));
  EXPECT_EQ(named("StoriesBar").size(), 1u);
  h->advance(1000);
  EXPECT_TRUE(sent("/api/mod/dm/people").isEmpty()) << "a blank search asks nobody";
  EXPECT_EQ(rowKeys().size(), 8);

  h->type("ан");
  h->settle();
  EXPECT_TRUE(named("StoriesBar").empty());
  clearField();
  EXPECT_TRUE(h->find("Поиск"));
  EXPECT_EQ(named("StoriesBar").size(), 1u);
}

TEST_F(ChatsScreenView, FastTypingSendsOnePairOfRequestsAfterAQuarterSecond) {
  show();
  ASSERT_TRUE(h->tap(field()));
  // Each gap of 200 is shorter than the 250 of quiet, so the wait starts over with each character.
  // The 800 spent here and the 249 after the last letter bring no request; the next millisecond
  // brings both.
  typeSlowly("@Iva", 200);
  h->type("n");
  h->advance(249);
  EXPECT_TRUE(sent("/api/mod/dm/people").isEmpty());
  EXPECT_TRUE(sent("/api/mod/ch/search").isEmpty());
  h->advance(1);
  EXPECT_EQ(sent("/api/mod/dm/people"), QStringList{"lim=20&q=%40ivan"});
  EXPECT_EQ(sent("/api/mod/ch/search"), QStringList{"q=%40ivan"});
  // The handle matches the direct chat whose partner is @ivan.
  EXPECT_EQ(rowKeys(), QStringList{"d:k1"});

  // A trailing space or another letter case keeps the key: no new search.
  h->type(" ");
  h->advance(1000);
  EXPECT_EQ(sent("/api/mod/dm/people").size(), 1);
  clearField();
  h->type("и");
  h->advance(300);
  EXPECT_EQ(sent("/api/mod/dm/people").size(), 2);
  // Typing over the selection goes from "и" straight to "И", so the key stays the same. With
  // clearField() in between it would pass through empty, and this would no longer be the same key
  // typed again.
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("И");
  h->advance(1000);
  EXPECT_EQ(sent("/api/mod/dm/people").size(), 2);
  EXPECT_EQ(sent("/api/mod/ch/search").size(), 2);
}

TEST_F(ChatsScreenView, AnAnswerForAnOlderKeyNeverReplacesTheNewerResults) {
  peopleFor["ма"] = QJsonArray{person("k7", "Старый ответ")};
  peopleFor["мак"] = QJsonArray{person("k8", "Макар")};
  show();
  // The delay is set after show(), so it does not hold up the first channel list. The search for
  // "ма" goes out at 250 and is answered at about 650; "к" is typed at 300, its search goes out at
  // 550 and is answered at about 950. The older answer thus lands while the newer one is awaited,
  // and the twenty steps of 100 cover both.
  fake->setDelayMs(400);
  ASSERT_TRUE(h->tap(field()));
  h->type("ма");
  h->advance(300);  // the search for "ма" is on its way
  EXPECT_EQ(sent("/api/mod/dm/people").size(), 1);
  h->type("к");
  for (int i = 0; i < 20; ++i) {
    h->advance(100);
    EXPECT_FALSE(h->find("Старый ответ")) << i;
  }
  EXPECT_TRUE(h->find("Макар"));
}

TEST_F(ChatsScreenView, ServerSectionsLeaveOutWhatTheListAlreadyHas) {
  // Of the people, k1 has a direct chat already and the last has no key, so one row remains. Of
  // the channels, c1 is in the list and the last has no id, so c9 and c8 remain. c1 is left out
  // although "Ив" does not match it and its row is not shown: the comparison is with the complete
  // list, not with the matches.
  foundPeople = QJsonArray{person("k1", "Иван Петров", "ivan"), person("k9", "Иванка Орлова", "ivanka"),
                           person("", "Без ключа")};
  foundChannels = QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Новости Kelvo"}, {"handle", "kelvo_news"}, {"subs", 5}},
                             QJsonObject{{"id", "c9"}, {"name", "Иван-чай"}, {"handle", "ivan_tea"}, {"subs", 1200}},
                             QJsonObject{{"id", "c8"}, {"name", "Один"}, {"handle", "x"}, {"subs", 1}, {"ava", "2"}},
                             QJsonObject{{"name", "Без id"}, {"handle", "noid"}}};
  show();
  ASSERT_TRUE(h->tap(field()));
  h->type("Ив");
  h->advance(250);
  EXPECT_EQ(rowKeys(), QStringList{"d:k1"});
  auto people = h->find("ЛЮДИ И БОТЫ");
  auto chans = h->find("КАНАЛЫ");
  ASSERT_TRUE(people);
  ASSERT_TRUE(chans);
  EXPECT_TRUE(h->dumpTree().contains("Text \"ЛЮДИ И БОТЫ\" 12 bold #8E8E93"));
  EXPECT_EQ(named("FoundRow").size(), 1u);
  EXPECT_TRUE(h->find("Иванка Орлова"));
  EXPECT_FALSE(h->find("Без ключа"));
  EXPECT_TRUE(h->find("@ivan_tea · 1200 подписчиков"));
  EXPECT_TRUE(h->find("@x · 1 подписчиков"));
  EXPECT_FALSE(h->find("@kelvo_news · 5 подписчиков")) << "already in the list";
  EXPECT_FALSE(h->find("@noid · 0 подписчиков"));
  EXPECT_LT(h->find("Иван Петров").frame.top(), people.frame.top());
  EXPECT_LT(people.frame.bottom(), h->find("Иванка Орлова").frame.top());
  EXPECT_LT(h->find("Иванка Орлова").frame.bottom(), chans.frame.top());
  EXPECT_LT(chans.frame.bottom(), h->find("Иван-чай").frame.top());
  EXPECT_EQ(named("ChAvatar").size(), 2u);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-list-search.png");

  // The channels folder keeps its own matches above both sections.
  ASSERT_TRUE(h->tap("Каналы"));
  // The folder narrows the local rows only. Neither c1 nor c2 matches "Ив", so none remains, while
  // both server sections stay, the one with people included.
  EXPECT_TRUE(rowKeys().isEmpty());
  EXPECT_TRUE(h->find("ЛЮДИ И БОТЫ"));
  EXPECT_TRUE(h->find("КАНАЛЫ"));
  ASSERT_TRUE(h->tap("Все"));

  ASSERT_TRUE(h->tap("Иван-чай"));
  EXPECT_EQ(vm->tab(), core::tabs::channels);
  EXPECT_EQ(vm->openChannel(), std::optional<QString>("c9"));
  vm->tab = core::tabs::chats;
  h->settle();
  ASSERT_TRUE(h->tap("Иванка Орлова"));
  EXPECT_EQ(vm->cur(), core::Conv::dm("k9"));

  // Clearing the field empties both sections at once.
  vm->cur = std::nullopt;
  h->settle();
  ASSERT_TRUE(h->tap(field()));
  clearField();
  EXPECT_FALSE(h->find("ЛЮДИ И БОТЫ"));
  EXPECT_FALSE(h->find("КАНАЛЫ"));
  EXPECT_EQ(named("StoriesBar").size(), 1u);
  EXPECT_TRUE(rowKeys().contains("g:"));
}

TEST_F(ChatsScreenView, WithoutAPersonRowPutInTheSearchShowsNoPeople) {
  // Without this builder the section goes together with its heading. Since no chat matches
  // "Иванка" either, the text for an empty search appears although the server did answer with a
  // person.
  registry.screens.personRow = nullptr;
  foundPeople = QJsonArray{person("k9", "Иванка Орлова", "ivanka")};
  show();
  ASSERT_TRUE(h->tap(field()));
  h->type("Иванка");
  h->advance(250);
  EXPECT_FALSE(h->find("ЛЮДИ И БОТЫ"));
  EXPECT_FALSE(h->find("Иванка Орлова"));
  EXPECT_TRUE(h->find("Ничего не найдено"));
}

TEST_F(ChatsScreenView, RepeatedKeysFromTheServerStillGiveOneRowEach) {
  myChannels = QJsonArray{QJsonObject{{"name", "Без id"}}, QJsonObject{{"name", "Тоже без id"}},
                          channel("c1", "Дубль", kNow, 0, "раз"), channel("c1", "Дубль", kNow, 0, "два")};
  vm->groups = QList<core::Grp>{};
  vm->threads = QList<core::DmThread>{};
  show();
  ASSERT_TRUE(h->tap("Каналы"));
  const QStringList keys = rowKeys();
  EXPECT_EQ(keys.size(), 4);
  // Two entries have the key "c:" and two "c:c1", yet the rows must have ids of their own. Four
  // different ids and the four texts show that no entry was dropped in favour of its double.
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 4);
  for (const char* t : {"Без id", "Тоже без id", "раз", "два"}) EXPECT_TRUE(h->find(t)) << t;
}

TEST_F(ChatsScreenView, EmptyTextsByFolderAndSearch) {
  vm->general->msgs = QList<core::Msg>{};
  vm->groups = QList<core::Grp>{};
  vm->threads = QList<core::DmThread>{};
  myChannels = QJsonArray{};
  show();
  struct Case {
    QString folder, typed, text;
  };
  // "Все" has no case without a typed text because the general chat is listed even with no
  // messages. "Новые" carries no number here, since nothing is unread.
  const Case cases[] = {
      {"Личные", "", "Здесь пока пусто"},
      {"Каналы", "", "Ты пока не подписан на каналы"},
      {"Новые", "", "Всё прочитано"},
      {"Новые", "zzz", "Ничего не найдено"},
      {"Каналы", "zzz", "Ничего не найдено"},
      {"Все", "zzz", "Ничего не найдено"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(h->tap(c.folder)) << qPrintable(c.folder);
    ASSERT_TRUE(h->tap(field()));
    h->key(Qt::Key_A, Qt::ControlModifier);
    h->key(Qt::Key_Backspace);
    if (!c.typed.isEmpty()) h->type(c.typed);
    // The wait goes past the quiet period of 250, so the search has been sent before the empty
    // text is looked for.
    h->advance(300);
    auto t = h->find(c.text);
    ASSERT_TRUE(t) << qPrintable(c.folder + " / " + c.typed);
    EXPECT_TRUE(h->dumpTree().contains("Text \"" + c.text + "\" 14 regular #8E8E93"));
    // Measured from the label's bottom edge: 9 to the edge of its cell, 4 of the bar around the
    // cell and then the gap of 44, together 57.
    EXPECT_NEAR(t.frame.top() - h->find(c.folder).frame.bottom(), 44 + 4 + 9, 0.01) << "44 below the folder bar";
  }
}

TEST_F(ChatsScreenView, PullDownReloadsTheChatList) {
  show();
  const auto before = sent("/api/mod/dm").size();
  h->key(Qt::Key_F5);
  h->advance(100);
  EXPECT_EQ(sent("/api/mod/dm").size(), before + 1);
  EXPECT_EQ(sent("/api/mod/grp").size(), 1);
  EXPECT_FALSE(vm->toast());
}

// A chat row lights faintly under a resting mouse pointer, only that row
// repaints, a wheel turn under the still pointer moves the light to the row
// now there, and a click still opens the chat.
TEST_F(ChatsScreenView, ARowLightsUnderThePointerFollowsTheWheelAndStillOpens) {
  show();
  const QRectF row = h->find("Иван Петров").frame;
  const QPointF over(330, row.center().y());
  const QImage before = h->image();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-row-hover-before.png");
  h->tree().hover().move(over);
  h->settle();
  const QImage lit = h->image();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-row-hover-after.png");
  // The area covers the pixels that differ between the two pictures. More than 380 of a width of
  // 390, at less than 80 high, means one full row.
  const QRectF changed = testimg::changedArea(before, lit);
  EXPECT_TRUE(changed.contains(row.center()));
  EXPECT_GT(changed.width(), 380);  // the whole row
  EXPECT_LT(changed.height(), 80);  // and no other

  // The wheel brings the next row under the still pointer: it lights instead.
  const double step = h->find("Новости Kelvo").frame.center().y() - h->find("Иван Петров").frame.center().y();
  ASSERT_TRUE(h->scroll(over, -step));
  h->settle();
  const QImage moved = h->image();
  // The light is taken away before comparing, with the list left where it is. A comparison with
  // the first picture would show the scrolling and not just the light.
  h->tree().hover().leave();
  h->settle();
  const QRectF now = testimg::changedArea(h->image(), moved);
  EXPECT_TRUE(now.contains(h->find("Новости Kelvo").frame.center()));
  EXPECT_FALSE(now.contains(h->find("Иван Петров").frame.center()));
  EXPECT_LT(now.height(), 100);

  h->tree().hover().move(h->find("Иван Петров").frame.center());
  ASSERT_TRUE(h->tap(h->find("Иван Петров")));
  h->settle();
  EXPECT_EQ(vm->cur(), core::Conv::dm("k1"));
}

TEST_F(ChatsScreenView, EditModeStaysOnAcrossFoldersAndSearch) {
  show();
  ASSERT_TRUE(h->tap("Изм."));
  EXPECT_TRUE(h->find("Готово"));
  auto switches = [this] {
    return h->findAll([](const ui::Node& n) {
      QString d;
      if (n.elem) n.elem->describe(n, d);
      return n.name() == "Shape" && d.startsWith(" Circle fill");
    });
  };
  const auto editPng = QStringLiteral(KELVO_TEST_OUT) + "/chats-list-edit.png";
  h->png(editPng);
  // The count is a lower bound because other filled circles, such as the compose button, match
  // too.
  EXPECT_GE(switches().size(), 16u);  // two on each of the eight rows
  ASSERT_TRUE(h->tap("Личные"));
  EXPECT_TRUE(h->find("Готово"));
  ASSERT_TRUE(h->tap(field()));
  h->type("мар");
  h->advance(300);
  EXPECT_TRUE(h->find("Готово"));
  EXPECT_EQ(rowKeys(), QStringList{"d:k2"});
  ASSERT_TRUE(h->tap("Готово"));
  EXPECT_TRUE(h->find("Изм."));
  EXPECT_FALSE(h->find("Готово"));
}

}  // namespace
