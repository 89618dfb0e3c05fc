// The people picker and the sheets built on it, over the stand-in's demo
// world: the filter, the rows and their marks, a new direct chat, a new
// group (readiness, the name's limit, selection, creation and its refusals)
// and adding members (who is offered, closing at once, the toast only after
// the server agreed); the chat list's people search drawn with the same row.
#include <QClipboard>
#include <QGuiApplication>

#include "PeopleFixture.h"
#include "chats/ChatList.h"
#include "people/Install.h"
#include "people/People.h"

using namespace peopletest;
using people::AddMembersSheet;
using people::NewChatSheet;
using people::NewGroupSheet;
using people::PeopleList;

namespace {

// Sets just the three fields the filter and the rows are checked on; the rest keep their defaults.
// Without a handle the row is expected to show the key in its place.
core::Person person(const QString& pub, const QString& name, const QString& handle = {}) {
  core::Person p;
  p.pub = pub;
  p.name = name;
  p.handle = handle;
  return p;
}

// Keeps the order of the list, so comparing the result checks the order of the filtered people as
// well as who is among them.
QStringList pubs(const QList<core::Person>& list) {
  QStringList out;
  for (const auto& p : list) out << p.pub;
  return out;
}

}  // namespace

// The query loses its outer spaces and tabs, then is looked for inside the name, the key and the
// handle without regard to case. A hit in one of the three is enough, and an empty query keeps
// everybody.
TEST(PeopleFilter, QueriesMatchNameKeyOrHandleInAnyCase) {
  // The third key holds an "@" while the handles here do not. So "@" finds that key alone, and
  // "@anya" finds nobody, although "anya" is the start of a handle.
  const QList<core::Person> all{person("aN8x", "Анна Кузнецова", "anya_kuz"), person("mK4t", "Михаил", ""),
                                person("zz@9", "Странный ключ", "odd")};
  struct Case {
    QString q;
    QStringList want;
  } cases[] = {
      {"", {"aN8x", "mK4t", "zz@9"}},
      {" \t ", {"aN8x", "mK4t", "zz@9"}},        // only spaces: everybody
      {"АННА", {"aN8x"}},                         // Cyrillic, upper case
      {"  миха ", {"mK4t"}},                      // trimmed
      {"k4", {"mK4t"}},                           // part of the key
      {"KUZ", {"aN8x"}},                          // the handle
      {"@anya", {}},                              // "@" is compared as typed
      {"@", {"zz@9"}},
      {"нет такого", {}},
      {"\nанна", {}},                             // line breaks are not trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(pubs(PeopleList::filter(all, c.q)), c.want) << c.q.toStdString();
}

class PeopleSheets : public PeopleTest {
 protected:
  // Finds rows by their element name, then casts to reach the PersonRow value inside; an element
  // that fails the cast is left out. The pointers lead into the tree now on screen, so fetch them
  // again after a step that may redraw it.
  std::vector<const people::PersonRow*> rows() {
    std::vector<const people::PersonRow*> out;
    for (const auto& f : named("PersonRow"))
      if (auto* c = dynamic_cast<const ui::Composite<people::PersonRow>*>(f.node->elem.get())) out.push_back(&c->value());
    return out;
  }
  QStringList shownPubs() {
    QStringList out;
    for (auto* r : rows()) out << r->p.pub;
    return out;
  }
  // Finds the field by its hint text, so it suits a field that is still empty. For one that
  // already holds text use retype with an index. A failed ASSERT here leaves this helper only, and
  // the calling test runs on.
  void typeInto(const QString& hint, const QString& text) {
    ASSERT_TRUE(h->tap(hint)) << hint.toStdString();
    h->type(text);
    settle();
  }
  // The 24-point selection circles on screen.
  int marks() {
    // Adds 1 for a shape that is exactly 24 by 24 and 0 otherwise. Chosen and unchosen circles are
    // not told apart, so the tests look at the tick or at `selected` for that.
    int n = 0;
    for (const auto& f : named("Shape")) n += f.frame.width() == 24 && f.frame.height() == 24;
    return n;
  }
};

// The selection has three states: no set at all means a plain list without circles, an empty set
// means a picker with nobody chosen yet, and a filled set also draws the tick.
TEST_F(PeopleSheets, RowsShowHandleOrKeyAndTheMarkOnlyWithASelection) {
  QList<core::Person> list{person("key-without-handle", "Без имени"), person("k2", "С именем", "named")};
  mount(PeopleList{list, "", std::nullopt, nullptr});
  settle();
  EXPECT_TRUE(shows("key-without-handle"));
  EXPECT_TRUE(shows("@named"));
  EXPECT_EQ(marks(), 0) << "no selection, no mark";

  mount(PeopleList{list, "", QSet<QString>{}, nullptr});
  settle();
  EXPECT_EQ(marks(), 2) << "an empty set: an empty circle on every row";
  EXPECT_TRUE(named("Ico").empty());

  mount(PeopleList{list, "", QSet<QString>{"k2"}, nullptr});
  settle();
  ASSERT_EQ(rows().size(), 2u);
  // Rows follow the order of the list, so row 0 is the person without a handle and row 1 is k2. A
  // value of false still means an empty circle; a missing value would mean no circle.
  EXPECT_EQ(rows()[0]->selected, std::optional<bool>(false));
  EXPECT_EQ(rows()[1]->selected, std::optional<bool>(true));
  EXPECT_EQ(named("Ico").size(), 1u) << "the tick on the chosen one only";
}

TEST_F(PeopleSheets, NewChatLeavesOutTheOwnAccountAndOpensTheChosenChat) {
  auto list = vm->people();
  // Puts the own account among the people so that the sheet has an entry to leave out. The list is
  // copied, changed and assigned back as a whole.
  core::Person self = person(kMe, "Я сам");
  list.prepend(self);
  vm->people = list;
  mount(NewChatSheet{closer()});
  settle();
  EXPECT_TRUE(shows("Новый диалог"));
  EXPECT_TRUE(shows("Поиск по имени или номеру"));
  EXPECT_FALSE(shownPubs().contains(kMe));
  EXPECT_TRUE(shownPubs().contains(kAnna));
  const auto before = shownPubs().size();

  // The upper-case surname must still find the name written as "Орлов".
  typeInto("Поиск по имени или номеру", "ОРЛОВ");
  EXPECT_EQ(shownPubs(), QStringList{kMisha});
  shot("new-chat-filtered");
  // The search field still has the focus from typeInto, so these keys clear it without another
  // tap. It has to end up empty for the hint to be found again further down.
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->key(Qt::Key_Backspace);
  settle();
  EXPECT_EQ(shownPubs().size(), before);

  // Whoever the own account may be, without it nobody is left out.
  vm->me = std::nullopt;
  // The sheet stays mounted, so the changed account has to reach a list that is already on screen.
  settle();
  EXPECT_TRUE(shownPubs().contains(kMe));
  vm->me = core::Me::parse(*core::parseRec(get("/api/mod/me")));
  settle();

  // A Latin query cannot match the Cyrillic name, and the key does not contain it either, so it is
  // the handle that finds this person.
  typeInto("Поиск по имени или номеру", "misha");
  ASSERT_TRUE(h->tap("Михаил Орлов"));
  // Read right after the tap, with no settle between: the sheet closes and the chat opens without
  // waiting for an answer.
  EXPECT_TRUE(closed);
  ASSERT_TRUE(vm->cur());
  EXPECT_EQ(*vm->cur(), core::Conv::dm(kMisha));
}

// The button needs both conditions at once: a name of two characters after trimming and at least
// one chosen person. The steps below fulfil them one after the other and then take one away.
TEST_F(PeopleSheets, NewGroupIsReadyWithTwoCharactersAndSomeoneChosen) {
  mount(NewGroupSheet{closer()});
  settle();
  EXPECT_TRUE(shows("Новая группа"));
  EXPECT_FALSE(enabled("Создать"));
  EXPECT_FALSE(shownPubs().contains(kMe));
  shot("new-group-empty");

  typeInto("Название группы", "  Ы  ");
  ASSERT_TRUE(h->tap("Анна Кузнецова"));
  settle();
  EXPECT_FALSE(enabled("Создать")) << "one character once trimmed";
  // Tapping a person left the focus in the name field. With the caret at the end the text becomes
  // "  Ы  ы", which trims to "Ы  ы": four characters, since inner spaces count.
  h->type("ы");
  settle();
  EXPECT_TRUE(enabled("Создать"));
  // Tapping the chosen one again takes the choice back.
  ASSERT_TRUE(h->tap("Анна Кузнецова"));
  settle();
  EXPECT_FALSE(enabled("Создать"));

  // Length is counted in characters as a reader sees them. One flag is two code points and four
  // UTF-16 units but still one character, so a single flag is too short and two flags are enough.
  struct Case {
    QString name;
    bool ready;
  } cases[] = {{"", false}, {"ab", true}, {" a ", false}, {"\ta\t", false}, {QString::fromUtf8("🇷🇺🇷🇺"), true},
               {QString::fromUtf8("🇷🇺"), false}};
  // Each name is tried with one chosen key and with none; without a choice even a good name is not
  // ready.
  for (const auto& c : cases) {
    EXPECT_EQ(NewGroupSheet::ready(c.name, {"x"}), c.ready) << c.name.toStdString();
    EXPECT_FALSE(NewGroupSheet::ready(c.name, {}));
  }
}

TEST_F(PeopleSheets, GroupNameIsCutAtFortyCharactersTypedOrPasted) {
  mount(NewGroupSheet{closer()});
  settle();
  // Longer than the limit: the first 40 characters end inside the last word, at "провер", and the
  // rest must not reach the field.
  const QString long45 = QString::fromUtf8("Очень длинное название группы для проверки!!!!");
  typeInto("Название группы", long45);
  auto fields = named("TextField");
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(fields.front().node->elem->text(), long45.left(40));

  h->key(Qt::Key_A, Qt::ControlModifier);
  h->key(Qt::Key_Backspace);
  // Pasting brings the whole text in one step instead of key by key, so the limit has to hold
  // there too: of 50 letters the first 40 stay.
  QGuiApplication::clipboard()->setText(QString(50, u'ж'));
  h->key(Qt::Key_V, Qt::ControlModifier);
  settle();
  EXPECT_EQ(named("TextField").front().node->elem->text(), QString(40, u'ж'));
}

TEST_F(PeopleSheets, CreatingSendsTrimmedNameAndChoicesHiddenByTheFilterThenOpensTheGroup) {
  mount(NewGroupSheet{closer()});
  settle();
  typeInto("Название группы", "  Выходные  ");
  ASSERT_TRUE(h->tap("Анна Кузнецова"));
  typeInto("Поиск участников", "orlov");
  ASSERT_TRUE(h->tap("Михаил Орлов"));
  // Field 0 is the name and field 1 the search, which by now holds "orlov", so its hint can no
  // longer be used to find it. The query "zzz" empties the list while both choices must survive.
  retype(1, "zzz");
  EXPECT_TRUE(shownPubs().isEmpty());
  shot("new-group-filtered-out");
  ASSERT_TRUE(h->tap("Создать"));
  settle();

  auto sent = posted("/api/mod/grpnew");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("name").toString(), "Выходные");
  // The order of the keys in the request is not part of the rule, so both lists are sorted before
  // they are compared.
  QStringList keys;
  for (const auto& v : sent[0].value("pubs").toArray()) keys << v.toString();
  keys.sort();
  QStringList want{kAnna, kMisha};
  want.sort();
  EXPECT_EQ(keys, want);
  EXPECT_TRUE(closed);
  ASSERT_TRUE(vm->cur());
  EXPECT_EQ(vm->cur()->t, u'p');
  // Looks the opened chat up in the service's own state, which ties the id the app opened to the
  // group that was really made.
  const auto g = svc->state().group(vm->cur()->id);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->name, "Выходные");
  // The request named two people only; the service adds the creator, so three are expected here.
  EXPECT_TRUE(g->members.contains(kMe) && g->members.contains(kMisha) && g->members.contains(kAnna));
}

TEST_F(PeopleSheets, CreationWithoutAnIdOnlyCloses) {
  // A success that carries no id: the sheet takes it as done and closes, but there is no group it
  // could open.
  answer("^/api/mod/grpnew$", 200, {{"ok", true}});
  mount(NewGroupSheet{closer()});
  settle();
  typeInto("Название группы", "Без номера");
  ASSERT_TRUE(h->tap("Анна Кузнецова"));
  ASSERT_TRUE(h->tap("Создать"));
  settle();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(vm->cur());
}

// A refusal, whether a 2xx that carries an "error" or a failure status, or
// an answer that never came: the sheet stays as it was, nothing opens and
// another tap may try again.
TEST_F(PeopleSheets, RefusedOrLostCreationLeavesTheSheetAsItWas) {
  // `arrange` sets the answer for one case. An empty `toast` means the text is not checked, as for
  // the lost answer.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    QString toast;
  } cases[] = {
      {"2xx with an error", [this] { answer("^/api/mod/grpnew$", 200, {{"error", "Слишком много групп"}}); },
       "Слишком много групп"},
      {"403", [this] { answer("^/api/mod/grpnew$", 403, {{"error", "Нельзя"}}); }, "Нельзя"},
      {"lost", [this] { lose("^/api/mod/grpnew$"); }, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the answer of the case before, and `closed` is reset as well. The new view model from
    // remount then starts without the previous toast or open chat. Its sign-in uses other paths,
    // so the arranged refusal does not touch it.
    overrides.clear();
    closed = false;
    c.arrange();
    remount(NewGroupSheet{closer()});
    settle();
    typeInto("Название группы", "Дача");
    ASSERT_TRUE(h->tap("Анна Кузнецова"));
    ASSERT_TRUE(h->tap("Создать"));
    settle();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(vm->cur());
    EXPECT_TRUE(enabled("Создать"));
    EXPECT_EQ(named("TextField").front().node->elem->text(), "Дача");
    // Row 0 is the person tapped above; the choice must outlive the refusal just as the name does.
    EXPECT_EQ(rows()[0]->selected, std::optional<bool>(true));
    if (!c.toast.isEmpty()) {
      EXPECT_EQ(vm->toast(), std::optional<QString>(c.toast));
      if (QString(c.what) == "2xx with an error") shot("new-group-refused");
    }
  }
}

TEST_F(PeopleSheets, OfficialAccountsAreRefusedByTheDemoService) {
  mount(NewGroupSheet{closer()});
  settle();
  typeInto("Название группы", "С командой");
  typeInto("Поиск участников", "kelvo");
  ASSERT_TRUE(h->tap("Команда Kelvo"));
  ASSERT_TRUE(h->tap("Создать"));
  settle();
  EXPECT_FALSE(closed);
  EXPECT_EQ(vm->toast(), std::optional<QString>("Команда Kelvo нельзя добавить в группу"));
}

TEST_F(PeopleSheets, AddMembersOffersOnlyOthersAndClosesAtOnce) {
  // The sheet leaves out exactly the keys it is given, so the own key is listed here along with
  // the other members.
  const QSet<QString> have{kMe, kAnna, kMisha};
  mount(AddMembersSheet{have, kSever, closer()});
  settle();
  EXPECT_TRUE(shows("Добавить"));
  for (const auto& k : have) EXPECT_FALSE(shownPubs().contains(k));
  EXPECT_FALSE(h->findAll("Добавить").back().enabled);  // the header button, after the title
  ASSERT_TRUE(h->tap("Ольга Соколова"));
  settle();
  shot("add-members");
  auto btns = h->findAll("Добавить");
  // The title and the button carry the same text, hence two matches, with the button last.
  ASSERT_EQ(btns.size(), 2u);
  EXPECT_TRUE(btns.back().enabled);
  // Set just before the tap, so the answer is still on its way when `closed` and the toast are
  // read; advancing by 1000 then passes the delay of 300.
  fake->setDelayMs(300);
  ASSERT_TRUE(h->tap(btns.back()));
  EXPECT_TRUE(closed) << "closes before the answer";
  EXPECT_NE(vm->toast(), std::optional<QString>("Участники добавлены"));
  h->advance(1000);
  EXPECT_EQ(vm->toast(), std::optional<QString>("Участники добавлены"));
  auto sent = posted("/api/mod/grpact");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("act").toString(), "add");
  EXPECT_EQ(sent[0].value("id").toString(), kSever);
  // Carries the newly chosen person alone, not the members the group already had.
  EXPECT_EQ(sent[0].value("pubs").toArray(), QJsonArray{kOlga});
  EXPECT_TRUE(svc->state().group(kSever)->members.contains(kOlga));
}

// Unlike the new chat sheet, this one does not look at the signed-in account. With an empty set of
// members nobody is left out, so the row count equals the whole list.
TEST_F(PeopleSheets, AddMembersWithoutKnownMembersOffersEveryoneEvenTheOwnEntry) {
  auto list = vm->people();
  list.append(person(kMe, "Я сам"));
  vm->people = list;
  mount(AddMembersSheet{{}, kSever, closer()});
  settle();
  EXPECT_EQ(shownPubs().size(), list.size());
}

TEST_F(PeopleSheets, RefusedAddingShowsTheRefusalNeverTheSuccessToast) {
  // This answer replaces the service's, so the request never reaches its state and the group there
  // stays unchanged. The status is 200, so the "error" field alone makes it a refusal.
  answer("^/api/mod/grpact$", 200, {{"error", "Группа переполнена"}});
  mount(AddMembersSheet{{kMe}, kSever, closer()});
  settle();
  ASSERT_TRUE(h->tap("Ольга Соколова"));
  ASSERT_TRUE(h->tap(h->findAll("Добавить").back()));
  settle();
  // The sheet was already closed by the tap, so the toast is the one place left to show the
  // refusal.
  EXPECT_TRUE(closed);
  EXPECT_EQ(vm->toast(), std::optional<QString>("Группа переполнена"));
  EXPECT_FALSE(svc->state().group(kSever)->members.contains(kOlga));
}

TEST_F(PeopleSheets, TheChatListSearchDrawsFoundPeopleWithThePersonRow) {
  // Has to come before mount, which puts the registry into the environment of the screen.
  people::install(registry);
  mount(chats::ChatsScreen{nullptr, nullptr});
  settle();
  ASSERT_TRUE(h->tap(named("TextField").at(0)));
  h->type("лев");
  // Moves the clock on by 250, and settle adds 140 more (seven steps of 20), before the results
  // are read.
  h->advance(250);
  settle();
  ASSERT_TRUE(shows("ЛЮДИ И БОТЫ"));
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]->p.pub, QStringLiteral("lV5bN2mQ8wEr"));
  EXPECT_EQ(rows()[0]->selected, std::nullopt) << "no selection mark";
  EXPECT_TRUE(shows("@lev_sol")) << "the handle under the name";
  EXPECT_EQ(marks(), 0);
  shot("chat-list-people-search");

  ASSERT_TRUE(h->tap("@lev_sol")) << "anywhere on the row";
  EXPECT_EQ(vm->cur(), core::Conv::dm("lV5bN2mQ8wEr"));
  EXPECT_EQ(vm->profilePub(), std::nullopt) << "a found person opens the chat, not the profile";
}
