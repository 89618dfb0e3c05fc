// Sending texts with pending copies, and the message actions.
#include "VmFixture.h"
#include "core/Intent.h"
#include "support/Rid.h"

using namespace vmtest;
using core::Conv;

namespace {

// Sends texts, stickers and message actions through the view model into a fake server and checks
// what becomes of them. A text appears at once as a pending copy with a negative id; the reply
// then swaps it for the stored message, or hands the text back through the failure callback.
// Requests that create a message carry a request id, which a retry keeps so that the message is
// made once. SetUp signs in and opens one direct chat, and the helpers read that chat's state, its
// pending ids and the last id sent.
class AppVmSend : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    signedIn();
    vm->cur.set(Conv::dm("p1"));
  }
  // Looks the state up by conversation and not through the open chat, so a test can still read it
  // after moving elsewhere.
  std::shared_ptr<core::ConvState> s() { return vm->st(Conv::dm("p1")); }
  QList<qint64> pendIds() {
    QList<qint64> out;
    for (const auto& m : s()->pend()) out << m.id;
    return out;
  }
  // A new view model, signed in, in the same chat: one case of a table.
  void again() {
    // The old model is dropped and given 5 s to wind down before the next signs in. `failed` is
    // emptied here, but `doneCalls` is not, so a test that uses this must not count on it.
    vm.reset();
    settle(5000);
    signedIn();
    vm->cur.set(Conv::dm("p1"));
    failed.clear();
  }
  // The request id of the last text sent (polls of the chat go to the same path).
  QString lastRid() const {
    const auto& rs = fake->requests();
    // Walks from the newest request back. The index is lowered right after the comparison, so the
    // body sees size - 1 down to 0, and an empty list is skipped.
    for (auto i = rs.size(); i-- > 0;)
      if (rs[i].method == "POST" && rs[i].url.path() == "/api/mod/dm/p1")
        return QJsonDocument::fromJson(rs[i].body).object().value("rid").toString();
    return {};
  }
  QStringList failed;
  int doneCalls = 0;
  void send(const QString& text, qint64 reply = 0) {
    // The first callback only counts; the second collects the texts handed back, as the composer
    // would receive them.
    vm->send(text, reply, [this] { ++doneCalls; }, [this](const QString& t) { failed << t; });
  }
};

TEST_F(AppVmSend, PendingAtOnceThenConfirmed) {
  // Holds the reply for 300 ms, so the checks below see the pending copy before any answer.
  fake->setDelayMs(300);
  on("/api/mod/dm/p1", json(QJsonObject{{"msg", msg(77, "привет")}, {"seq", 77}}));
  send("  привет \n");
  ASSERT_EQ(pendIds(), QList<qint64>{-1});
  const auto& p = s()->pend()[0];
  EXPECT_EQ(p.text, "привет");
  EXPECT_TRUE(p.mine);
  EXPECT_EQ(p.by, "Я сам");
  EXPECT_EQ(p.ts, clock->wallSecs());
  EXPECT_TRUE(p.raw.bool_(u"pending"));
  // Already 1 with no reply yet: this callback means the text was taken over, not that it was
  // delivered.
  EXPECT_EQ(doneCalls, 1);
  EXPECT_EQ(s()->scrollTick(), 1);
  send("ещё");
  // Local ids count down from -1, which keeps them apart from the positive ids used for stored
  // messages.
  EXPECT_EQ(pendIds(), (QList<qint64>{-1, -2}));
  settle(350);
  EXPECT_EQ(testsupport::withoutRid(lastBody("/api/mod/dm/p1")), (QJsonObject{{"kind", "text"}, {"text", "ещё"}}));
  EXPECT_TRUE(pendIds().isEmpty());
  // Both sends get the same reply with id 77. Merging goes by id, so two answers leave one
  // message, and both pending copies are gone.
  ASSERT_EQ(s()->msgs().size(), 1);
  EXPECT_EQ(s()->msgs()[0].id, 77);
  EXPECT_EQ(s()->seq, 77);
  EXPECT_TRUE(failed.isEmpty());
  settle(1000);
  EXPECT_GE(count("/api/mod/dm"), 1);  // chat list reloaded
}

TEST_F(AppVmSend, BlankTextSendsNothing) {
  send(" \n\t ");
  EXPECT_TRUE(pendIds().isEmpty());
  // A text of blanks alone is not taken over either, so the composer's callback stays silent.
  EXPECT_EQ(doneCalls, 0);
  settle();
  EXPECT_TRUE(fake->requests().empty());
}

TEST_F(AppVmSend, ReplyKeyOnlyForARealMessage) {
  on("/api/mod/dm/p1", R"({})");
  // 0 means no reply and -3 is the kind of id a pending copy has, which the server cannot know.
  // Only 12 gets a "reply" key.
  for (qint64 reply : {0, -3, 12}) {
    send("x", reply);
    settle();
    const QJsonObject b = lastBody("/api/mod/dm/p1");
    EXPECT_EQ(b.contains("reply"), reply >= 1);
    if (reply >= 1) EXPECT_EQ(b.value("reply").toInteger(), reply);
    fake->clear();
  }
}

TEST_F(AppVmSend, Failures) {
  // `givenBack` tells whether the text returns through the failure callback, `merged` how many
  // messages the chat holds afterwards. An error that comes with a stored message counts as sent:
  // it is merged, with no toast and nothing handed back.
  struct Case {
    const char* name;
    HttpResponse reply;
    QString toast;
    bool givenBack;
    bool authed;
    int merged;
  } cases[] = {
      {"refused", ok(R"({"error":"Вы заблокированы"})"), "Вы заблокированы", true, true, 0},
      {"refused but stored", ok(json(QJsonObject{{"error", "x"}, {"msg", msg(5)}})), "", false, true, 1},
      {"api error", status(403, R"({"error":"Нельзя"})"), "Нельзя", true, true, 0},
      {"no host", HttpResponse::notSent(), "Нет связи с сервером", true, true, 0},
      // The text may be stored: no poll gets through to tell, and the user hears so.
      {"lost on the way", HttpResponse::lost(), core::lostAnswerText(), true, true, 0},
      {"a gateway's 502", status(502, "<html>Bad Gateway</html>"), core::lostAnswerText(), true, true, 0},
      {"a gateway's 504", status(504, "<html>Gateway Timeout</html>"), core::lostAnswerText(), true, true, 0},
      {"session gone", status(401), "", false, false, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    again();
    // The route answers polls with the same reply as the send, so in the rows with a lost answer
    // no poll can settle the text.
    on("/api/mod/dm/p1", [&](const HttpRequest&) { return c.reply; });
    send(" текст ");
    // Taken once and held, so the checks after a 401 still read the state the send worked on.
    auto state = s();
    // Without an answer the text waits for polls of the conversation that
    // get through, a few tries 2.5 s apart, before it comes back.
    settle();
    // Waits in 10 ms steps, 30 s at most, and stops as soon as the pending copy is gone.
    for (int i = 0; i < 3000 && !state->pend().isEmpty(); ++i) settle(10);
    EXPECT_TRUE(state->pend().isEmpty());
    EXPECT_EQ(vm->toast().value_or(""), c.toast);
    EXPECT_EQ(failed, c.givenBack ? QStringList{"текст"} : QStringList{});
    EXPECT_EQ(vm->authed(), c.authed);
    EXPECT_EQ(state->msgs().size(), c.merged);
  }
}

// A text whose answer a gateway failed to pass back is settled by polls of
// the conversation: stored, it is confirmed and never comes back to the
// composer; handed back, it goes again under the same request id, so the
// service stores it once. Another text in between ends that id.
TEST_F(AppVmSend, ATextAfterAGatewayFailureIsSettledByPollsAndRetriedUnderItsId) {
  const QJsonObject mine = msg(41, "привет", {{"mine", true}});
  const auto stored = json(QJsonObject{{"items", QJsonArray{mine}}, {"seq", 41}});
  struct Case {
    const char* name;
    bool pollsGetThrough;
  } cases[] = {{"stored, and a poll shows it", true}, {"no poll gets through", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    again();
    // Forgets the requests of the row before, so that lastRid() can only find an id from this one.
    fake->clear();
    int posts = 0;
    on("/api/mod/dm/p1", [&](const HttpRequest& r) {
      // Only the first POST fails; later ones store the message with id 41. The row decides just
      // whether the polls between them work.
      if (r.method == "POST") return ++posts == 1 ? status(502, "<html>Bad Gateway</html>") : ok(json(QJsonObject{{"msg", mine}}));
      return c.pollsGetThrough ? ok(stored) : status(503, "<html>Unavailable</html>");
    });
    send("привет");
    auto state = s();
    settle();
    for (int i = 0; i < 3000 && !state->pend().isEmpty(); ++i) settle(10);
    ASSERT_TRUE(state->pend().isEmpty());
    if (c.pollsGetThrough) {
      EXPECT_TRUE(failed.isEmpty()) << "a stored text never comes back";
      EXPECT_FALSE(vm->toast().has_value());
      ASSERT_EQ(state->msgs().size(), 1);
      EXPECT_EQ(state->msgs()[0].id, 41);
      // A confirmed text leaves nothing to retry; the rest is for the row where it was handed
      // back.
      continue;
    }
    EXPECT_EQ(failed, QStringList{"привет"});
    EXPECT_EQ(vm->toast().value_or(""), core::lostAnswerText());
    const QString first = lastRid();
    ASSERT_FALSE(first.isEmpty());
    // The same words sent right after the failure reuse the id. The other text sent below ends
    // that, so the third "привет" must carry a new one.
    send("привет");
    settle();
    EXPECT_EQ(lastRid(), first) << "the retry is the same message";
    ASSERT_EQ(state->msgs().size(), 1);
    send("что-то другое");
    settle();
    send("привет");
    settle();
    EXPECT_NE(lastRid(), first) << "a later message of the same words is new";
  }
}

TEST_F(AppVmSend, TheAnswerGoesToTheConversationOfTheSend) {
  fake->setDelayMs(200);
  on("/api/mod/dm/p1", json(QJsonObject{{"msg", msg(3)}, {"seq", 3}}));
  send("a");
  // The reply is due at 200 ms, after the switch. It must be merged by the conversation it was
  // sent to, not by the one open when it arrives.
  vm->cur.set(Conv::grp("g1"));  // the user moves on before the answer
  settle(300);
  EXPECT_EQ(s()->msgs().size(), 1);
  EXPECT_TRUE(s()->pend().isEmpty());
  EXPECT_TRUE(vm->st(Conv::grp("g1"))->msgs().isEmpty());
}

TEST_F(AppVmSend, ApplySentNeverLowersTheCursor) {
  s()->seq = 50;
  // A reply can be older than what polls have already brought. With the cursor at 50, a seq of 20
  // is ignored, since lowering it would ask for old messages again.
  vm->applySent(Conv::dm("p1"), core::Rec(QJsonObject{{"msg", msg(20)}, {"seq", 20}}));
  EXPECT_EQ(s()->seq, 50);
  vm->applySent(Conv::dm("p1"), core::Rec(QJsonObject{}));
  EXPECT_EQ(s()->seq, 50);
  // Both calls ask for a scroll, even the one whose record is empty.
  EXPECT_EQ(s()->scrollTick(), 2);
}

TEST_F(AppVmSend, SendingIntoTheGeneralChatMarksItSeen) {
  vm->cur.set(Conv::general());
  on("/api/mod/chat", json(QJsonObject{{"msg", msg(12)}, {"seq", 12}}));
  send("всем привет");
  settle();
  // The user's own message moves the seen mark to 12, so it does not count as unread.
  EXPECT_EQ(vm->seenG(), 12);
  EXPECT_EQ(vm->generalUnread(), 0);
}

TEST_F(AppVmSend, StickerGoesThroughApplySent) {
  on("/api/mod/dm/p1", json(QJsonObject{{"msg", msg(9)}, {"seq", 9}}));
  vm->sendSticker("cat");
  settle();
  EXPECT_EQ(testsupport::withoutRid(lastBody("/api/mod/dm/p1")), (QJsonObject{{"kind", "sticker"}, {"sticker", "cat"}}));
  EXPECT_FALSE(lastBody("/api/mod/dm/p1").value("rid").toString().isEmpty()) << "a sticker is a message: it goes once";
  EXPECT_EQ(s()->msgs().size(), 1);
  EXPECT_TRUE(s()->pend().isEmpty());
}

TEST_F(AppVmSend, EditAndDeleteKeepTheStateWhenRefused) {
  s()->merge({core::Rec(msg(4, "старое"))});
  // The rows share message 4 in order: the first changes it to "новое", so the refused and failed
  // rows expect that text to stay, not "старое".
  struct Case {
    const char* name;
    HttpResponse reply;
    bool done;
    QString text;
    QString toast;
  } edits[] = {
      {"accepted", ok(json(QJsonObject{{"msg", msg(4, "новое", {{"edited", true}})}})), true, "новое", ""},
      {"refused", ok(R"({"error":"Поздно"})"), false, "новое", "Поздно"},
      {"failed", status(500), false, "новое", "Ошибка сервера (500)"},
  };
  for (auto& c : edits) {
    SCOPED_TRACE(c.name);
    vm->toast.set(std::nullopt);
    on("/api/mod/dm/p1/act", [&](const HttpRequest&) { return c.reply; });
    bool done = false;
    // The text is trimmed before it is sent: "  новое\n" goes out as "новое".
    vm->edit(4, "  новое\n", [&] { done = true; });
    settle();
    EXPECT_EQ(testsupport::withoutRid(lastBody("/api/mod/dm/p1/act")),
              (QJsonObject{{"act", "edit"}, {"id", 4}, {"text", "новое"}}));
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(s()->msgs()[0].text, c.text);
    EXPECT_EQ(vm->toast().value_or(""), c.toast);
  }

  on("/api/mod/dm/p1/act", R"({"error":"Нельзя удалить"})");
  vm->delete_(4);
  settle();
  // A refused delete keeps the message in the list; it goes only once the server accepts.
  EXPECT_EQ(s()->msgs().size(), 1);
  EXPECT_EQ(vm->toast().value_or(""), "Нельзя удалить");
  on("/api/mod/dm/p1/act", R"({})");
  vm->delete_(4);
  settle();
  EXPECT_TRUE(s()->msgs().isEmpty());
  EXPECT_EQ(testsupport::withoutRid(lastBody("/api/mod/dm/p1/act")), (QJsonObject{{"act", "del"}, {"id", 4}}));
}

TEST_F(AppVmSend, ActionPathOfTheGeneralChat) {
  vm->cur.set(Conv::general());
  on("/api/mod/chat/act", R"({})");
  vm->delete_(1);
  settle();
  // The general chat has no id in its path, so actions go to chat/act where a direct chat uses
  // dm/p1/act.
  EXPECT_EQ(pathsOnly().at(0), "/api/mod/chat/act");
}

TEST_F(AppVmSend, ReactPollsAtOnceAndReportsAFailedPoll) {
  on("/api/mod/dm/p1/act", R"({})");
  // The reaction is accepted and the poll after it gets the 401. That poll reports its failure
  // like any other, so the session ends.
  on("/api/mod/dm/p1", [](const HttpRequest&) { return status(401); });
  vm->react(4, "❤️");
  settle();
  EXPECT_EQ(testsupport::withoutRid(body(0)), (QJsonObject{{"act", "react"}, {"id", 4}, {"r", "❤️"}}));
  EXPECT_EQ(pathsOnly().at(1), "/api/mod/dm/p1");
  EXPECT_FALSE(vm->authed());
}

TEST_F(AppVmSend, InlineButtons) {
  // One reply does two things: `text` becomes the toast and `url` is the task's result. The chat
  // is polled afterwards to fetch what the button changed.
  on("/api/mod/dm/p1/cb", R"({"text":"Готово","url":"https://kelvo.test/pay"})");
  on("/api/mod/dm/p1", R"({"items":[]})");
  core::Msg m;
  m.id = 8;
  auto t = vm->pressKb(m, 1, 2);
  finish(t);
  EXPECT_EQ(t.result(), std::optional<QString>("https://kelvo.test/pay"));
  EXPECT_EQ(testsupport::withoutRid(body(0)), (QJsonObject{{"id", 8}, {"r", 1}, {"c", 2}}));
  EXPECT_EQ(vm->toast().value_or(""), "Готово");
  EXPECT_EQ(pathsOnly().at(1), "/api/mod/dm/p1");

  fake->clear();
  // An empty url is returned as nullopt, so the caller has nothing to open, but the poll still
  // follows.
  on("/api/mod/dm/p1/cb", R"({"url":""})");
  auto t2 = vm->pressKb(m, 0, 0);
  finish(t2);
  EXPECT_EQ(t2.result(), std::nullopt);
  EXPECT_EQ(count("/api/mod/dm/p1"), 1);  // still polled

  fake->clear();
  on("/api/mod/dm/p1/cb", R"({"error":"Кнопка устарела"})");
  auto t3 = vm->pressKb(m, 0, 0);
  finish(t3);
  EXPECT_EQ(t3.result(), std::nullopt);
  EXPECT_EQ(vm->toast().value_or(""), "Кнопка устарела");
  // A refused press stops after the toast, without a poll.
  EXPECT_EQ(count("/api/mod/dm/p1"), 0);
}

TEST_F(AppVmSend, TypingAtMostOncePerThreeSeconds) {
  on("/api/mod/typing", [](const HttpRequest&) { return status(401); });
  vm->typing();
  // The first call is at 0 s, the second at 2.9 s is dropped, the third at 3.0 s goes out: two
  // requests from three calls.
  settle(2900);
  vm->typing();
  settle(100);
  vm->typing();
  settle();
  EXPECT_EQ(count("/api/mod/typing"), 2);
  EXPECT_EQ(body(0), (QJsonObject{{"t", "d"}, {"pub", "p1"}, {"id", ""}}));
  EXPECT_TRUE(vm->authed());  // its failures are ignored, 401 included
  vm->cur.set(Conv::general());
  // Passes the 3 s limit again, so the next notice is sent and its body can be checked for the
  // general chat, where both ids are empty.
  settle(3000);
  vm->typing();
  settle();
  EXPECT_EQ(lastBody(), (QJsonObject{{"t", "g"}, {"pub", ""}, {"id", ""}}));
}

TEST_F(AppVmSend, PinInTheGeneralChat) {
  on("/api/mod/chat/pin", R"({})");
  on("/api/mod/chat", R"({"items":[],"pin":{"id":7,"by":"М","text":"Важно"}})");
  // The id sent is 0, yet the pin shown is the one from the poll that follows: the pin's state
  // comes from the server's reply, not from the argument.
  vm->pinGeneral(0);
  settle();
  EXPECT_EQ(testsupport::withoutRid(body(0)), (QJsonObject{{"id", 0}}));
  EXPECT_EQ(pathsOnly().at(1), "/api/mod/chat");
  ASSERT_TRUE(vm->general->pin());
  EXPECT_EQ(vm->general->pin()->text, "Важно");
}

TEST_F(AppVmSend, Forward) {
  on("/api/mod/fwd", R"({})");
  bool done = false;
  vm->forward(Conv::dm("p1"), 5, Conv::general(), [&] { done = true; });
  settle();
  QJsonObject sent = body(0);
  // take() removes the id as it reads it, so the rest of the body can be compared exactly.
  EXPECT_FALSE(sent.take("rid").toString().isEmpty()) << "a forward makes a message: it goes once";
  // The source is st, sid and mid, the target dt and did; did is empty for the general chat.
  EXPECT_EQ(sent, (QJsonObject{{"st", "d"}, {"sid", "p1"}, {"mid", 5}, {"dt", "g"}, {"did", ""}}));
  EXPECT_TRUE(done);
  EXPECT_EQ(vm->toast().value_or(""), "Переслано");

  done = false;
  on("/api/mod/fwd", R"({"error":"Нельзя переслать"})");
  vm->forward(Conv::grp("g1"), 5, Conv::dm("p2"), [&] { done = true; });
  settle();
  EXPECT_FALSE(done);
  EXPECT_EQ(vm->toast().value_or(""), "Нельзя переслать");
}

// Nothing the chat list shows tells whether a forward was made: a lost
// answer is asked again under the same id, which the service answers as it
// did the first. When that is lost too, the user hears so, and their next
// try still carries the same id.
TEST_F(AppVmSend, AForwardWhoseAnswerWasLostIsAskedAgainUnderTheSameId) {
  int forwards = 0;
  // Loses only the first answer. A single call must then make two requests by itself, both with
  // the same id.
  on("/api/mod/fwd", [&](const HttpRequest&) { return ++forwards == 1 ? HttpResponse::lost() : ok(R"({})"); });
  bool done = false;
  vm->forward(Conv::dm("p1"), 5, Conv::grp("g1"), [&] { done = true; });
  settle();
  ASSERT_EQ(forwards, 2);
  EXPECT_EQ(body(0).value("rid"), body(1).value("rid"));
  EXPECT_TRUE(done);
  EXPECT_EQ(vm->toast().value_or(""), "Переслано");

  fake->clear();
  forwards = 0;
  // Now both tries are lost, and a call makes no third one: it gives up with a toast and keeps the
  // id for the user's next try.
  on("/api/mod/fwd", [&](const HttpRequest&) { return ++forwards <= 2 ? HttpResponse::lost() : ok(R"({})"); });
  done = false;
  vm->forward(Conv::dm("p1"), 5, Conv::grp("g1"), [&] { done = true; });
  settle();
  EXPECT_FALSE(done);
  EXPECT_EQ(vm->toast().value_or(""), "Ответ не дошёл — возможно, всё прошло");
  const QString first = lastBody("/api/mod/fwd").value("rid").toString();
  ASSERT_FALSE(first.isEmpty());

  // The third request gets an answer. Its id must still be the one of the two lost tries, or the
  // service could forward the message twice.
  vm->forward(Conv::dm("p1"), 5, Conv::grp("g1"), [&] { done = true; });
  settle();
  EXPECT_TRUE(done);
  EXPECT_EQ(lastBody("/api/mod/fwd").value("rid").toString(), first);

  // Done, the same forward asked again is another copy, with an id of its own.
  vm->forward(Conv::dm("p1"), 5, Conv::grp("g1"), [] {});
  settle();
  EXPECT_NE(lastBody("/api/mod/fwd").value("rid").toString(), first);
}

TEST_F(AppVmSend, PlayedMarks) {
  on("/api/mod/played", [](const HttpRequest&) { return status(400, R"({"error":"x"})"); });
  // Builds a message through the real parser. An Undefined `pl` leaves the key out, while a
  // default QJsonValue puts in a null, so both forms can be tried.
  auto mk = [](qint64 id, bool mine, QJsonValue pl) {
    QJsonObject o{{"id", id}, {"kind", "voice"}, {"mine", mine}};
    if (!pl.isUndefined()) o.insert("pl", pl);
    return core::Msg::parse(core::Rec(o));
  };
  // Neither a pending copy with id -1 nor the user's own voice message is reported as played.
  vm->markPlayed(mk(-1, false, false));
  vm->markPlayed(mk(3, true, false));
  settle();
  EXPECT_TRUE(fake->requests().empty());
  const auto voice = mk(4, false, false);
  EXPECT_TRUE(vm->unplayed(voice));
  vm->markPlayed(voice);
  EXPECT_FALSE(vm->unplayed(voice));  // at once, before the server answers
  // Already marked by the call before, so no second request follows.
  vm->markPlayed(voice);
  settle();
  EXPECT_EQ(count("/api/mod/played"), 1);
  EXPECT_EQ(body(0), (QJsonObject{{"t", "d"}, {"id", "p1"}, {"mid", 4}}));
  EXPECT_FALSE(vm->toast());  // failures stay silent
  // The server refused with a 400, and the local mark stays all the same.
  EXPECT_TRUE(vm->played().contains(4));

  // Unplayed takes an explicit false or 0 in `pl`. A missing key or a null does not count, so such
  // messages show no mark.
  EXPECT_FALSE(vm->unplayed(mk(9, false, QJsonValue::Undefined)));
  EXPECT_FALSE(vm->unplayed(mk(9, false, QJsonValue())));
  EXPECT_FALSE(vm->unplayed(mk(9, false, true)));
  EXPECT_TRUE(vm->unplayed(mk(9, false, 0)));
}

TEST_F(AppVmSend, NothingWithoutAnOpenConversation) {
  // With no chat open, every action below must return before it sends anything.
  vm->cur.set(std::nullopt);
  send("x");
  vm->sendSticker("a");
  // The null callback is fine only because the call ends before it would be used.
  vm->edit(1, "b", nullptr);
  vm->delete_(1);
  vm->react(1, "c");
  vm->typing();
  core::Msg m;
  m.id = 1;
  vm->markPlayed(m);
  auto t = vm->pressKb(m, 0, 0);
  // pressKb still hands back a task, and it has to complete even when there is nothing to do.
  finish(t);
  settle();
  EXPECT_TRUE(fake->requests().empty());
  EXPECT_EQ(doneCalls, 0);
}

}  // namespace
