// Documents and records that cannot be shown: the typed readings refuse a
// document without what it is shown by and leave out a record without its
// key or with a field of the wrong kind, and the view model keeps what it
// showed when a reload comes back unreadable.
#include "VmFixture.h"
#include "core/Net.h"

using namespace vmtest;
using core::Conv;
using core::Rec;

namespace {

// The parse result is dereferenced unchecked, so every text given here has to parse as a record.
// The bad documents below are well-formed JSON whose fields are missing or of the wrong kind.
Rec rec(const char* text) { return *core::parseRec(QByteArray(text)); }

// ---- the readings --------------------------------------------------------------

TEST(Readings, RecordsWithoutWhatTheirRowsAreDrawnByAreLeftOut) {
  // Each record goes through all four readers, and the flags say which of them accept it. A row
  // therefore also shows that one kind is not taken for another: the whole chat has neither an id
  // nor a pub at its top level, so it reads as no group and no person.
  struct Case {
    const char* name;
    const char* record;
    bool thread, group, person, message;
  } cases[] = {
      // Whole records of each kind are read.
      {"a chat", R"({"peer":{"pub":"p1","name":"Аня"},"ts":5,"last":"hi","unread":"2"})", true, false, false, true},
      {"a group", R"({"id":"g1","name":"Клуб","count":3,"ts":9})", false, true, false, true},
      {"a person", R"({"pub":"p1","nick":"Аня"})", false, false, true, true},
      {"a message", R"({"id":4,"ts":"1000","text":"привет","by":"Аня"})", false, false, false, true},
      // Left out: no key, a key of another kind, a name as a number.
      {"no partner", R"({"ts":5,"last":"hi"})", false, false, false, true},
      {"a partner without a key", R"({"peer":{"name":"Аня"},"ts":5})", false, false, false, true},
      {"a partner's key as a number", R"({"peer":{"pub":12345,"name":"Аня"}})", false, false, false, true},
      {"a partner's name as a number", R"({"peer":{"pub":"p1","name":12345}})", false, false, false, true},
      {"a chat's time as a word", R"({"peer":{"pub":"p1"},"ts":"вчера"})", false, false, false, false},
      {"a chat's last line as a list", R"({"peer":{"pub":"p1"},"last":["hi"]})", false, false, false, true},
      {"a group id as a number", R"({"id":12345,"name":"Клуб"})", false, false, false, true},
      {"a group without an id", R"({"name":"Клуб","count":3})", false, false, false, true},
      {"a group name as a number", R"({"id":"g1","name":12345})", false, false, false, true},
      {"a group count as a word", R"({"id":"g1","count":"много"})", false, false, false, true},
      {"a person's name as a number", R"({"pub":"p1","name":12345})", false, false, false, true},
      {"a null person key", R"({"pub":null,"name":"Аня"})", false, false, false, true},
      {"a message's time as null", R"({"id":4,"ts":null,"text":"x"})", false, false, false, false},
      {"a message's text as a number", R"({"id":4,"ts":1,"text":12345})", false, false, false, false},
      {"a message's author as a record", R"({"id":4,"ts":1,"by":{"n":"Аня"}})", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Rec r = rec(c.record);
    EXPECT_EQ(core::DmThread::read(r).has_value(), c.thread);
    EXPECT_EQ(core::Grp::read(r).has_value(), c.group);
    EXPECT_EQ(core::Person::read(r).has_value(), c.person);
    // This check looks only at the fields that are there. A record with no id, ts or text passes,
    // which is why most rows expect true, while a ts that is null or a word, a text that is a
    // number, or a by that is a record fails.
    EXPECT_EQ(core::Msg::readable(r), c.message);
  }
}

TEST(Readings, AChatListWithoutItsListIsNoEmptyList) {
  // The list is missing, null, a string, an object and a number in turn. Each has to give no value
  // instead of an empty list, so that a caller can tell a failed reading from having no chats.
  const char* const unreadable[] = {R"({})", R"({"items":null})", R"({"items":"нет"})", R"({"items":{"a":1}})",
                                    R"({"items":0})"};
  for (const char* doc : unreadable) {
    SCOPED_TRACE(doc);
    EXPECT_FALSE(core::readThreads(rec(doc)));
    EXPECT_FALSE(core::readGroups(rec(doc)));
  }
  // One bad entry does not spoil the list. Of the four, only p1 remains: the second has a number
  // for its key, the third is no record, and the fourth has a string where the partner's record
  // belongs.
  const auto dm = core::readThreads(rec(R"({"items":[{"peer":{"pub":"p1"}},{"peer":{"pub":7}},3,{"peer":"p2"}]})"));
  ASSERT_TRUE(dm);
  ASSERT_EQ(dm->size(), 1);
  EXPECT_EQ(dm->front().peer.pub, "p1");
  const auto grp = core::readGroups(rec(R"({"items":[]})"));
  ASSERT_TRUE(grp);
  EXPECT_TRUE(grp->isEmpty()) << "an empty list is one";
}

TEST(Readings, TheOwnAccountIsReadOnlyWithItsKeyAndABalance) {
  // The key must be a non-empty string and the balance a number or a numeric string, with 0
  // counting as present. Names may be null or empty, but an optional field of another kind refuses
  // the whole account.
  struct Case {
    const char* doc;
    bool read;
  } cases[] = {
      {R"({"pub":"me1","balance":0})", true},
      {R"({"pub":"me1","balance":"250","name":null,"nick":""})", true},
      {R"({"pub":"me1"})", false},
      {R"({"pub":"me1","balance":null,"name":null})", false},
      {R"({"pub":"me1","balance":"много"})", false},
      {R"({"pub":"me1","balance":[5]})", false},
      {R"({"pub":"","balance":5})", false},
      {R"({"pub":5,"balance":5})", false},
      {R"({"pub":"me1","balance":5,"name":12345})", false},
      {R"({"pub":"me1","balance":5,"nick":true})", false},
      {R"({"pub":"me1","balance":5,"cur":12345})", false},
      {R"({"pub":"me1","balance":5,"handle":{"h":1}})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    EXPECT_EQ(core::Me::read(rec(c.doc)).has_value(), c.read);
  }
  EXPECT_EQ(core::Me::read(rec(R"({"pub":"me1","balance":"250"})"))->balance, 250);
}

TEST(Readings, AGroupsMembersAndBotsWithoutAKeyAreLeftOut) {
  // Of the members only "a" is kept: the others have no key, a numeric key, and a numeric name
  // beside a good key. The group itself is still read.
  const core::GrpInfo g = core::GrpInfo::parse(
      rec(R"({"id":"g1","members":[{"pub":"a","name":"Аня"},{"name":"?"},{"pub":12345},{"pub":"b","name":7}],
              "bots":[{"pub":"bot1","nick":"helper"},{"nick":"no key"}]})"));
  ASSERT_EQ(g.members.size(), 1);
  EXPECT_EQ(g.members[0].pub, "a");
  ASSERT_EQ(g.bots.size(), 1);
  EXPECT_EQ(g.bots[0].pub, "bot1");
}

// ---- the view model ---------------------------------------------------------------

class Unreadable : public VmFixture {};

TEST_F(Unreadable, AChatListThatCannotBeReadLeavesTheChatsShown) {
  const QByteArray bad[] = {R"({"items":"нет"})", R"({"items":null})", R"({})"};
  for (const QByteArray& body : bad) {
    SCOPED_TRACE(body.toStdString());
    // Dropping the model and draining its queued work gives each body a fresh start. signedIn()
    // then sets the usual routes again, undoing the overrides left by the previous round.
    vm.reset();
    settle();
    signedIn();
    ASSERT_EQ(vm->threads().size(), 1);
    ASSERT_EQ(vm->groups().size(), 1);
    // Only the direct chats are spoilt here; the groups route still answers properly, so the load
    // half succeeds and does not count as offline.
    on("/api/mod/dm", body);
    auto t = vm->loadThreads();
    finish(t);
    EXPECT_EQ(vm->threads().size(), 1) << "the direct chats stay";
    EXPECT_EQ(vm->groups().size(), 1);
    EXPECT_FALSE(vm->offline()) << "the groups came";
    EXPECT_EQ(vm->threadsFailed(), core::unreadableText()) << "the list says it is not current";

    // The direct chats route still gives the bad body, so now both halves of the load fail.
    on("/api/mod/grp", body);
    auto t2 = vm->loadThreads();
    finish(t2);
    EXPECT_EQ(vm->threads().size(), 1);
    EXPECT_EQ(vm->groups().size(), 1);
    EXPECT_TRUE(vm->offline()) << "neither list could be had";

    // The counterpart to the failures: readable empty lists do replace what was shown, and they
    // clear the earlier error.
    on("/api/mod/dm", R"({"items":[]})");
    on("/api/mod/grp", R"({"items":[]})");
    auto t3 = vm->loadThreads();
    finish(t3);
    EXPECT_TRUE(vm->threads().isEmpty()) << "an empty list is one";
    EXPECT_TRUE(vm->threadsFailed().isEmpty());
  }
}

TEST_F(Unreadable, AnAccountReloadThatCannotBeReadKeepsTheAccountShown) {
  signedIn();
  ASSERT_TRUE(vm->me());
  // A copy taken before any reload, to compare the whole account with afterwards.
  const core::Me good = *vm->me();
  // All three say auth is true, so the refusal comes from the account's fields: a null balance, a
  // numeric name, a missing key.
  const QByteArray bad[] = {
      R"({"auth":true,"mod":true,"pub":"me1","name":null,"balance":null})",
      R"({"auth":true,"mod":true,"pub":"me1","name":12345,"balance":5})",
      R"({"auth":true,"mod":true,"name":"Кто-то","balance":5})",
  };
  for (const QByteArray& body : bad) {
    SCOPED_TRACE(body.toStdString());
    on("/api/mod/me", body);
    auto t = vm->loadMe();
    EXPECT_TRUE(async::runUntilDone(t, &clock.get()));
    bool unreadable = false;
    try {
      // The failure is held in the finished task and comes out only when its result is asked for.
      t.result();
    } catch (const core::ApiError& e) {
      // The text is compared so that an ApiError of some other cause does not pass for an
      // unreadable answer.
      unreadable = e.message == core::unreadableText();
    }
    EXPECT_TRUE(unreadable);
    ASSERT_TRUE(vm->me());
    EXPECT_EQ(*vm->me(), good);
    EXPECT_TRUE(vm->authed()) << "no reason to sign out";
  }
}

TEST_F(Unreadable, AConversationPollWithoutItsListIsAFailureFirstAndKeepsWhatIsShownLater) {
  signedIn();
  const Conv c = Conv::dm("p1");
  // The first load gets a cursor but no list. With nothing shown yet, the conversation has to stay
  // unloaded and carry the error itself.
  on("/api/mod/dm/p1", R"({"items":null,"seq":3})");
  vm->open(c);
  settle();
  EXPECT_FALSE(vm->st(c)->loaded);
  EXPECT_EQ(vm->st(c)->failed(), core::unreadableText()) << "shown in place, with another try";

  // msg() inserts the extra fields over its defaults, so the null replaces the time 1002 of
  // message 2. Three messages are sent and two are kept, while the cursor still moves to 3.
  on("/api/mod/dm/p1", json({{"items", QJsonArray{msg(1), msg(2, "вечер", {{"ts", QJsonValue::Null}}), msg(3)}},
                             {"seq", 3}}));
  auto p = vm->pollConv(c);
  finish(p);
  ASSERT_TRUE(vm->st(c)->loaded);
  EXPECT_TRUE(vm->st(c)->failed().isEmpty());
  ASSERT_EQ(vm->st(c)->msgs().size(), 2) << "a message with no time is left out";
  EXPECT_EQ(vm->st(c)->seq, 3);

  // In the last body the list is fine and the cursor is a word, which refuses the page as well. In
  // the first two, taking seq 9 without its messages would move the cursor past messages that were
  // never read.
  const QByteArray bad[] = {R"({"items":"нет","seq":9})", R"({"seq":9})", R"({"items":[],"seq":"дальше"})"};
  for (const QByteArray& body : bad) {
    SCOPED_TRACE(body.toStdString());
    on("/api/mod/dm/p1", body);
    auto again = vm->pollConv(c);
    EXPECT_TRUE(async::runUntilDone(again, &clock.get()));
    EXPECT_EQ(vm->st(c)->msgs().size(), 2);
    EXPECT_EQ(vm->st(c)->seq, 3) << "the cursor stays";
    EXPECT_TRUE(vm->st(c)->failed().isEmpty()) << "a loaded conversation stays shown";
  }
}

TEST_F(Unreadable, TheGeneralChatWithoutItsListKeepsWhatIsShown) {
  signedIn();
  on("/api/mod/chat", json({{"items", QJsonArray{msg(1), msg(2)}}, {"seq", 2}}));
  auto p = vm->peekGeneral();
  finish(p);
  ASSERT_EQ(vm->general->msgs().size(), 2);
  // The seq of 0 would set the cursor back from 2 if it were taken from a document whose list is
  // unreadable.
  on("/api/mod/chat", R"({"items":null,"seq":0,"pin":null})");
  auto again = vm->peekGeneral();
  EXPECT_TRUE(async::runUntilDone(again, &clock.get()));
  EXPECT_EQ(vm->general->msgs().size(), 2);
  EXPECT_EQ(vm->general->seq, 2);
}

TEST_F(Unreadable, PeopleWithoutTheirListAreAFailureNotNobody) {
  signedIn();
  // The boot in signedIn() has already loaded one person, which the failed reload below must leave
  // in place.
  ASSERT_EQ(vm->people().size(), 1);
  on("/api/mod/dm/people", R"({"items":"нет"})");
  auto t = vm->loadPeople();
  finish(t);
  EXPECT_EQ(vm->peopleFailed(), core::unreadableText());
  EXPECT_EQ(vm->people().size(), 1);

  QString why;
  on("/api/mod/dm/people", R"({"items":null})");
  // A search returns an empty list on failure too, so the callback is what tells an unreadable
  // answer from no matches.
  auto s = vm->searchPeople("Аня", 20, [&why](const QString& w) { why = w; });
  finish(s);
  EXPECT_EQ(why, core::unreadableText());
  EXPECT_TRUE(s.result().isEmpty());

  // Only p1 has both a key and a name of the right kind; the entry without a key and the one with
  // a numeric name are left out without failing the search.
  on("/api/mod/dm/people", R"({"items":[{"pub":"p1","name":"Аня"},{"name":"Без ключа"},{"pub":"p2","name":12345}]})");
  auto s2 = vm->searchPeople("Аня", 20, nullptr);
  finish(s2);
  ASSERT_EQ(s2.result().size(), 1);
  EXPECT_EQ(s2.result().front().pub, "p1");
}

}  // namespace
