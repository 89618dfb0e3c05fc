// The polling loop, the polls, the chat list, visibility, unread count, pins
// and mutes.
#include "VmFixture.h"
#include "core/NotifierFetch.h"

using namespace vmtest;
using core::Conv;

namespace {

// Checks what the polling loop asks for in each round, and how the poll and list replies change
// the state it keeps. A round polls the open conversation; even rounds also refresh the chat lists
// and look at the general chat, and round 40 reloads the account too. Tests of the loop sign in
// visible and step through time with nextRound(), while the others call one poll or load directly,
// so that no round mixes its requests in. Two things recur: the cursor, which sets the "after" of
// the next poll, and which fields a reply without them keeps or clears.
class AppVmLoop : public VmFixture {
 protected:
  // Requests of the round that starts now (the loop sleeps 2.5 s between).
  QStringList nextRound() {
    fake->clear();
    // As long as the loop sleeps, so one call runs exactly one round; a longer time would put the
    // requests of two rounds in one list.
    settle(2500);
    return pathsOnly();
  }
};

// A poll answered before a send but received after it never takes the
// cursor back past the send's; a service behind what was asked (restarted)
// does.
TEST(PollCursor, NeverGoesBackUnlessTheServiceStartedAfresh) {
  struct Case {
    const char* name;
    // The cursor now, the cursor the poll was sent with, the one the service answered, and the one
    // to keep.
    qint64 held, asked, answered, want;
  };
  const Case cases[] = {
      {"a poll moves it on", 10, 10, 14, 14},
      {"the first poll", 0, 0, 14, 14},
      {"an older poll after a send", 15, 10, 14, 15},
      {"an older first poll after a send", 15, 0, 14, 15},
      {"nothing new", 10, 10, 10, 10},
      {"a service that started afresh", 40, 40, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows fit one rule: an answer below what was asked is taken as it is, otherwise the
    // larger of held and answered is kept. With 15 held, 10 asked and 14 answered the cursor stays
    // at 15, because a send moved it meanwhile. With 40 asked and 7 answered it drops to 7;
    // staying at 40 would miss all messages up to there.
    EXPECT_EQ(core::nextCursor(c.held, c.asked, c.answered), c.want);
  }
}

TEST_F(AppVmLoop, RoundsFollowTheCounter) {
  signedIn(true);
  // The first round ran when the view became visible after boot.
  EXPECT_EQ(vm->tick, 0);
  EXPECT_EQ(nextRound(), QStringList{});  // round 1: nothing open, nothing asked
  EXPECT_EQ(vm->tick, 1);
  EXPECT_EQ(nextRound(), (QStringList{"/api/mod/dm", "/api/mod/grp", "/api/mod/chat"}));
  // 37 rounds, which take the counter from 2 to 39, so the next one is round 40.
  for (int i = 3; i < 40; ++i) nextRound();
  EXPECT_EQ(nextRound(), (QStringList{"/api/mod/dm", "/api/mod/grp", "/api/mod/chat", "/api/mod/me"}));
  EXPECT_EQ(vm->tick, 40);
}

TEST_F(AppVmLoop, NoRoundWhileHiddenOrSignedOut) {
  signedIn(false);
  // Time for ten rounds, had the loop been running.
  settle(25'000);
  EXPECT_TRUE(fake->requests().empty());
  EXPECT_EQ(vm->tick, 0);
}

TEST_F(AppVmLoop, TheOpenGeneralChatIsAskedOncePerRound) {
  signedIn(true);
  vm->cur.set(Conv::general());
  EXPECT_EQ(nextRound(), QStringList{"/api/mod/chat"});
  // An even round looks at the general chat last when it is not open. Here it was already polled
  // first as the open conversation, and it is not asked again.
  EXPECT_EQ(nextRound(), (QStringList{"/api/mod/chat", "/api/mod/dm", "/api/mod/grp"}));
}

TEST_F(AppVmLoop, AFailedPollSkipsTheRestOfTheRound) {
  signedIn(true);
  on("/api/mod/dm/p1", [](const HttpRequest&) { return status(400, R"({"error":"нет"})"); });
  vm->cur.set(Conv::dm("p1"));
  // Round 1 is odd and would ask for no lists anyway, so the skipping can only be seen in the next
  // one.
  nextRound();
  EXPECT_EQ(nextRound(), QStringList{"/api/mod/dm/p1"});  // even round, chat list skipped
  EXPECT_TRUE(vm->loopRunning());
  EXPECT_TRUE(vm->toast() == std::nullopt);  // the loop raises no toast
}

TEST_F(AppVmLoop, AuthFailureOfTheAccountReloadEndsSessionAndLoop) {
  signedIn(true);
  // Two rounds short of the account reload: the first call below makes round 39 and the second,
  // with the 401 in place, round 40.
  vm->tick = 38;
  nextRound();
  on("/api/mod/me", [](const HttpRequest&) { return status(401); });
  nextRound();
  EXPECT_FALSE(vm->authed());
  EXPECT_FALSE(vm->loopRunning());
  fake->clear();
  settle(10'000);
  EXPECT_TRUE(fake->requests().empty());
}

TEST_F(AppVmLoop, TheCounterSurvivesASignOut) {
  signedIn(true);
  nextRound();
  EXPECT_EQ(vm->tick, 1);
  vm->dropSession();
  settle(10'000);
  EXPECT_EQ(vm->tick, 1);
  // Signs in again by hand, with the token, the flag and then the loop, instead of a whole boot.
  vault.set("tok");
  vm->authed.set(true);
  vm->startLoop();
  settle();
  // The loop goes on from 1 instead of starting over, so the spacing of the even rounds and the
  // account reload carries over a new sign-in.
  EXPECT_EQ(vm->tick, 2);
}

TEST_F(AppVmLoop, ChatListKeepsAListWhoseRequestFailed) {
  signedIn();
  ASSERT_EQ(vm->threads().size(), 1);
  on("/api/mod/dm", [](const HttpRequest&) { return status(400, R"({"error":"x"})"); });
  on("/api/mod/grp", R"({"items":[{"id":"g2"},{"id":"g3"}]})");
  auto t = vm->loadThreads();
  finish(t);
  // The two lists are loaded apart: the refused one keeps its old entry while the groups take
  // their new ones.
  EXPECT_EQ(vm->threads().size(), 1);
  EXPECT_EQ(vm->groups().size(), 2);
  // An error reply still proves the server is reachable; only a request that could not be sent, as
  // below, sets the flag.
  EXPECT_FALSE(vm->offline());

  on("/api/mod/grp", [](const HttpRequest&) { return HttpResponse::notSent(); });
  auto t2 = vm->loadThreads();
  finish(t2);
  EXPECT_TRUE(vm->offline());
  EXPECT_EQ(vm->groups().size(), 2);
}

// A long chat list comes every few seconds, mostly as it was, and one that
// comes byte for byte as the last one is not made again: the list shown
// stays, a changed answer is followed, and so is the same answer once the
// list shown changed here.
TEST_F(AppVmLoop, ALongChatListComingAgainKeepsTheListShownAndFollowsChanges) {
  signedIn();
  // Builds 600 chats that differ between calls only in the first name, so that a change in a few
  // bytes of a long answer has to be noticed.
  auto answer = [](const QByteArray& first) {
    QByteArray out = R"({"items":[{"peer":{"pub":"p0","name":")" + first + R"("},"ts":9,"last":"x"})";
    for (int i = 1; i < 600; ++i)
      out += R"(,{"peer":{"pub":"p)" + QByteArray::number(i) + R"(","name":"Имя"},"ts":5,"last":"привет"})";
    return out + "]}";
  };
  auto load = [this] {
    auto t = vm->loadThreads();
    finish(t);
    return vm->threads();
  };
  on("/api/mod/dm", answer("Аня"));
  // Kept const because QList shares its storage between copies and a non-const access could detach
  // it. isSharedWith() then shows whether the list on screen is still the very same one, not
  // merely an equal one.
  const QList<core::DmThread> first = load();
  ASSERT_EQ(first.size(), 600);
  EXPECT_TRUE(load().isSharedWith(first)) << "the same answer again";
  EXPECT_FALSE(vm->offline());
  EXPECT_TRUE(vm->threadsFailed().isEmpty());

  on("/api/mod/dm", answer("Боря"));
  const QList<core::DmThread> changed = load();
  EXPECT_EQ(changed.first().peer.name, "Боря");

  // Changes the shown list while the server's answer stays the same. Comparing answers alone would
  // skip it and leave the 3 standing; the answer has no unread count, so making it again gives 0.
  vm->threads.mutate([](QList<core::DmThread>& ts) { ts[0].unread = 3; });
  const QList<core::DmThread> again = load();
  EXPECT_EQ(again.first().unread, 0) << "the list shown changed here: the answer is made again";
  EXPECT_TRUE(load().isSharedWith(again));
}

TEST_F(AppVmLoop, AuthFailureOfTheChatListStopsAtOnce) {
  signedIn();
  on("/api/mod/dm", [](const HttpRequest&) { return status(401); });
  auto t = vm->loadThreads();
  finish(t);
  // Unlike other failures this one reaches the caller, and the groups, asked for second, are not
  // requested with a dead session.
  EXPECT_THROW(t.result(), core::AuthError);
  EXPECT_EQ(count("/api/mod/grp"), 0);
}

TEST_F(AppVmLoop, PeopleFailuresAreIgnored) {
  signedIn();
  on("/api/mod/dm/people", [](const HttpRequest&) { return status(401); });
  auto t = vm->loadPeople();
  finish(t);
  EXPECT_NO_THROW(t.result());
  // The one person loaded at sign-in stays, and even a 401 does not end the session here.
  EXPECT_EQ(vm->people().size(), 1);
  EXPECT_TRUE(vm->authed());
}

TEST_F(AppVmLoop, PollOfADirectChat) {
  signedIn();
  const Conv c = Conv::dm("p 1");
  // The route is written with the plain id, while the request carries it percent-encoded.
  on("/api/mod/dm/p 1", R"({"items":[],"seq":4,"typing":["Аня"],"peer":{"pub":"p 1","name":"Аня"},
      "intro":{"official":true,"reg":100,"country":"RU","groups":2},"peer_read":3})");
  auto t = vm->pollConv(c);
  finish(t);
  auto s = vm->st(c);
  EXPECT_EQ(paths().last(), "/api/mod/dm/p%201?after=0");
  EXPECT_TRUE(s->loaded);
  EXPECT_EQ(s->scrollTick(), 1);  // first poll scrolls even with nothing in it
  EXPECT_EQ(s->seq, 4);
  EXPECT_EQ(s->typing(), QStringList{"Аня"});
  ASSERT_TRUE(s->peer());
  EXPECT_EQ(s->peer()->name, "Аня");
  ASSERT_TRUE(s->intro());
  EXPECT_TRUE(s->intro()->official);
  EXPECT_EQ(s->intro()->groups, 2);
  EXPECT_EQ(s->peerRead(), 3);

  // No "peer" keeps the partner, no "intro" clears the card, no "seq" keeps it.
  on("/api/mod/dm/p 1", R"({"items":[{"id":5,"text":"a"}]})");
  auto t2 = vm->pollConv(c);
  finish(t2);
  EXPECT_EQ(paths().last(), "/api/mod/dm/p%201?after=4");
  EXPECT_TRUE(s->peer());
  EXPECT_FALSE(s->intro());
  EXPECT_EQ(s->seq, 4);
  // The read mark and the typing names are taken from each reply, so leaving them out resets them,
  // unlike the cursor and the partner.
  EXPECT_EQ(s->peerRead(), 0);
  EXPECT_TRUE(s->typing().isEmpty());
  EXPECT_EQ(s->scrollTick(), 2);

  // Nothing new: no scroll.
  auto t3 = vm->pollConv(c);
  finish(t3);
  EXPECT_EQ(s->scrollTick(), 2);
}

TEST_F(AppVmLoop, OneInvalidByteInAPollReplyLosesNothingElse) {
  signedIn();
  const Conv c = Conv::dm("p1");
  // The byte 0xFF never occurs in UTF-8, so it must turn into the replacement character without
  // spoiling the JSON around it. The space after it also ends the hex escape, which would
  // otherwise swallow the "b".
  on("/api/mod/dm/p1", QByteArray("{\"items\":[{\"id\":1,\"text\":\"a\xff b\"},{\"id\":2,\"text\":\"ok\"}],\"seq\":2}"));
  auto t = vm->pollConv(c);
  finish(t);
  auto s = vm->st(c);
  EXPECT_TRUE(s->loaded);
  EXPECT_EQ(s->seq, 2);
  ASSERT_EQ(s->msgs().size(), 2);
  EXPECT_EQ(s->msgs()[0].text, u"a\ufffd b"_qs);
  EXPECT_EQ(s->msgs()[1].text, "ok");
  // The cursor moved: the next poll asks only for what came after.
  auto t2 = vm->pollConv(c);
  finish(t2);
  EXPECT_EQ(paths().last(), "/api/mod/dm/p1?after=2");
}

TEST_F(AppVmLoop, PollReplyWithAnErrorAndNoItemsIsIgnored) {
  signedIn();
  const Conv c = Conv::grp("g1");
  on("/api/mod/grp/g1", R"({"error":"Нет доступа","seq":99})");
  auto t = vm->pollConv(c);
  finish(t);
  EXPECT_FALSE(vm->st(c)->loaded);
  // Taking the 99 would make the next poll ask only for what came after it, and the messages
  // before it would never be loaded.
  EXPECT_EQ(vm->st(c)->seq, 0);
}

TEST_F(AppVmLoop, PollOfAGroupKeepsItsInfoWhenNoneCame) {
  signedIn();
  const Conv c = Conv::grp("g1");
  on("/api/mod/grp/g1", R"({"items":[],"info":{"id":"g1","name":"Клуб"}})");
  auto t = vm->pollConv(c);
  finish(t);
  ASSERT_TRUE(vm->st(c)->info());
  on("/api/mod/grp/g1", R"({"items":[]})");
  auto t2 = vm->pollConv(c);
  finish(t2);
  ASSERT_TRUE(vm->st(c)->info());
  EXPECT_EQ(vm->st(c)->info()->name, "Клуб");
}

TEST_F(AppVmLoop, BadPollRepliesLeaveAConsistentState) {
  signedIn();
  const Conv c = Conv::dm("p1");
  QJsonArray big;
  // Newest first, with a repeated id and two values that are not records after them, so sorting,
  // removing duplicates and skipping junk are all needed for one reply.
  for (int i = 10'000; i >= 1; --i) big.append(msg(i));
  big.append(msg(5));
  big.append(QJsonValue("garbage"));
  big.append(QJsonValue(17));
  const QByteArray replies[] = {
      json(QJsonObject{{"items", big}}),
      R"({"items":[{"id":7},{"id":"zz"},null,[1],{"id":-4},{"id":3},{"id":3}],"seq":"abc"})",
      R"({"items":"not a list","peer":"not a record"})",
      "[1,2,3]",
      "{\"items\":[{\"id\":1",
  };
  auto s = vm->st(c);
  // A message still being sent has a negative id. It is kept apart from the loaded ones and must
  // be shown last whatever a poll brings.
  s->pend.set({core::Msg::parse(core::Rec(msg(-1)))});
  for (const auto& r : replies) {
    on("/api/mod/dm/p1", r);
    auto t = vm->pollConv(c);
    finish(t);
    const auto& l = s->msgs();
    EXPECT_LE(l.size(), 600);
    // Strictly rising ids mean both the right order and no duplicates.
    for (qsizetype i = 1; i < l.size(); ++i) ASSERT_LT(l[i - 1].id, l[i].id);
    EXPECT_EQ(s->display().last().id, -1);
  }
  // The later replies carry only low ids or cannot be read; they are merged into what is held and
  // do not replace it.
  EXPECT_EQ(s->msgs().last().id, 10'000);
}

TEST_F(AppVmLoop, GeneralChatPoll) {
  signedIn();
  on("/api/mod/chat", R"({"items":[{"id":1,"mine":true},{"id":2},{"id":3,"kind":"system"},{"id":4}],
      "seq":4,"pin":{"id":2,"by":"Модератор","text":"Правила"},"typing":["Оля"]})");
  auto t = vm->peekGeneral();
  finish(t);
  auto g = vm->general;
  ASSERT_TRUE(g->pin());
  EXPECT_EQ(g->pin()->by, "Модератор");
  EXPECT_EQ(g->seq, 4);
  EXPECT_EQ(g->typing(), QStringList{"Оля"});
  // Messages 2 and 4 are left: 1 is the user's own and 3 is a system one.
  EXPECT_EQ(vm->generalUnread(), 2);  // own and system messages do not count
  vm->markSeenG();
  EXPECT_EQ(vm->generalUnread(), 0);
  EXPECT_EQ(prefs.seenG(), 4);
  // Sets the cursor back by hand, as after a restarted service; the seen mark must stay at 4 or
  // old messages would count as unread again.
  vm->general->seq = 2;
  vm->markSeenG();  // never moves back
  EXPECT_EQ(vm->seenG(), 4);

  on("/api/mod/chat", R"({"items":[]})");
  auto t2 = vm->peekGeneral();
  finish(t2);
  // A reply without a pin means it was taken down, whereas a group keeps its info when none came.
  EXPECT_FALSE(g->pin());
  EXPECT_EQ(paths().last(), "/api/mod/chat?after=2");
}

TEST_F(AppVmLoop, GeneralPollMarksSeenOnlyWhenOpenAndVisible) {
  signedIn();
  on("/api/mod/chat", R"({"items":[{"id":9}],"seq":9})");
  vm->cur.set(Conv::general());
  auto t = vm->peekGeneral();
  finish(t);
  // Being open is not enough: while the view is hidden nobody has read message 9.
  EXPECT_EQ(vm->seenG(), 0);
  vm->visible = true;
  on("/api/mod/chat", R"({"items":[{"id":10}],"seq":10})");
  auto t2 = vm->peekGeneral();
  finish(t2);
  EXPECT_EQ(vm->seenG(), 10);
}

TEST_F(AppVmLoop, ComingToTheForegroundRefreshesAndPolls) {
  signedIn();
  vm->cur.set(Conv::dm("p1"));
  on("/api/mod/dm", [](const HttpRequest&) { return status(401); });
  on("/api/mod/dm/p1", R"({"items":[]})");
  vm->onVisible(true);
  EXPECT_TRUE(vm->visible);
  settle();
  // The 401 ends the list refresh before the groups, yet the open conversation is still polled.
  EXPECT_EQ(pathsOnly().mid(0, 2), (QStringList{"/api/mod/dm", "/api/mod/dm/p1"}));
  EXPECT_TRUE(vm->authed());  // failures here are ignored
  vm->onVisible(false);
  EXPECT_FALSE(vm->visible);
}

TEST_F(AppVmLoop, PinsAndMutesToggleAndAreStored) {
  makeVm();
  vm->init();
  vm->togglePin("d:p1");
  EXPECT_EQ(vm->pins(), QSet<QString>{"d:p1"});
  EXPECT_EQ(settings.strings("pins"), QStringList{"d:p1"});
  vm->togglePin("d:p1");
  EXPECT_TRUE(vm->pins().isEmpty());
  // Removing the last pin stores an empty list and leaves the key in place.
  EXPECT_TRUE(settings.contains("pins"));
  EXPECT_TRUE(settings.strings("pins").isEmpty());
  vm->toggleMute("g:");
  EXPECT_EQ(prefs.textSet("mutes"), QSet<QString>{"g:"});
}

}  // namespace
