// Conversations on the stand-in: polls with sequence numbers, sends, message
// actions, bots, uploads, forwarding, played marks and peers that answer.
#include <QBuffer>
#include <QImage>

#include "Fixture.h"

namespace standin::testing {
namespace {

QList<core::Rec> itemsOf(const Answer& a) { return a.rec.arr(u"items"); }

// Returns a pointer into the caller's list, or null if no record has the id. It is valid only
// while that list lives unchanged; with a temporary list it may be used only within the same
// expression.
const core::Rec* byId(const QList<core::Rec>& items, qint64 id) {
  for (const auto& r : items)
    if (r.i64(u"id") == id) return &r;
  return nullptr;
}

// Encodes a one-colour picture in memory. A PNG carries its own dimensions, which is why the
// upload test can send zeros for the size and still expect 800 by 600.
QByteArray png(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::darkCyan);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return out;
}

using Conversation = StandinTest;

TEST_F(Conversation, SendThenPollAdvancesTheCursorAndReturnsTheMessageOnce) {
  // The general chat, a direct chat and a group take the same requests under different paths, so
  // one body checks all three.
  for (const QString& base : {QStringLiteral("/api/mod/chat"), QStringLiteral("/api/mod/dm/") + anna,
                             QStringLiteral("/api/mod/grp/gKarelia01")}) {
    // Without the trace a failure would not say which of the three paths it came from.
    SCOPED_TRACE(base.toStdString());
    const Answer first = me->get(base + QStringLiteral("?after=0"));
    ASSERT_EQ(first.status, 200);
    const qint64 s0 = first.rec.i64(u"seq");
    ASSERT_GT(s0, 0);
    ASSERT_FALSE(itemsOf(first).isEmpty());

    // The blanks at both ends are there to be trimmed; the one between the words has to stay.
    const Answer sent = me->post(base, {{"kind", "text"}, {"text", "  Привет всем!  "}});
    ASSERT_EQ(sent.status, 200);
    const auto msg = sent.rec.obj(u"msg");
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->str(u"text"), QStringLiteral("Привет всем!"));
    EXPECT_TRUE(msg->bool_(u"mine"));
    const qint64 id = msg->i64(u"id");
    const qint64 s1 = sent.rec.i64(u"seq");
    // Message ids and cursors are compared on one scale. The new id lies above s0 and not above
    // s1, which is why polling after s0 returns the message and polling after s1 does not.
    EXPECT_GT(id, s0);
    EXPECT_GE(s1, id);

    // Polling after the send's cursor brings nothing back; after the old one, the message once.
    EXPECT_TRUE(itemsOf(me->get(base + QStringLiteral("?after=") + QString::number(s1))).isEmpty());
    const QList<core::Rec> again = itemsOf(me->get(base + QStringLiteral("?after=") + QString::number(s0)));
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].i64(u"id"), id);
  }
}

TEST_F(Conversation, SendLeavesSeqOutWhenTheSenderHasNotSeenEverything) {
  // A second signed-in client writes to the same chat, which gives the first one a message it has
  // not polled.
  Client other(svc->baseUrl());
  ASSERT_FALSE(other.signIn(*svc).isEmpty());
  // A send names no cursor, so the service has to go by what this client last polled. This poll
  // must therefore come before the other client writes; otherwise nothing would be unseen.
  const qint64 s0 = me->get(QStringLiteral("/api/mod/chat?after=0")).rec.i64(u"seq");
  const qint64 theirs =
      other.post(QStringLiteral("/api/mod/chat"), {{"text", "первое"}}).rec.obj(u"msg")->i64(u"id");

  // Our send comes after a message we have not polled yet: moving our cursor
  // to our own message would skip theirs, so no "seq" comes back.
  const Answer mine = me->post(QStringLiteral("/api/mod/chat"), {{"kind", "text"}, {"text", "второе"}});
  ASSERT_EQ(mine.status, 200);
  EXPECT_FALSE(mine.rec.has(u"seq"));
  const QList<core::Rec> got = itemsOf(me->get(QStringLiteral("/api/mod/chat?after=") + QString::number(s0)));
  // Both messages arrive in the order they were written. This poll also brings the client up to
  // date, which the last send depends on.
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got[0].i64(u"id"), theirs);

  // Now caught up, the next send carries the cursor again.
  EXPECT_TRUE(me->post(QStringLiteral("/api/mod/chat"), {{"text", "третье"}}).rec.has(u"seq"));
}

TEST_F(Conversation, SendRefusals) {
  struct Case {
    const char* name;
    QString path;
    QJsonObject body;
    int status;
  };
  // A space and a line break must count as blank, so length alone does not decide. Bad content
  // gives 400 and an unknown addressee 404. The 404 rows leave kind out, as accepted text sends in
  // other tests do, so that is not what gets them refused.
  const QList<Case> cases{
      {"blank text", QStringLiteral("/api/mod/chat"), {{"kind", "text"}, {"text", " \n "}}, 400},
      {"too long", QStringLiteral("/api/mod/chat"), {{"kind", "text"}, {"text", QString(5000, u'я')}}, 400},
      {"unknown kind", QStringLiteral("/api/mod/chat"), {{"kind", "gift"}}, 400},
      {"unknown person", QStringLiteral("/api/mod/dm/nobody"), {{"text", "эй"}}, 404},
      {"unknown group", QStringLiteral("/api/mod/grp/nope"), {{"text", "эй"}}, 404},
  };
  for (const Case& k : cases) {
    const Answer a = me->post(k.path, k.body);
    EXPECT_EQ(a.status, k.status) << k.name;
    EXPECT_FALSE(a.rec.str(u"error").isEmpty()) << k.name;
  }
}

TEST_F(Conversation, ReplyQuotesAndLinkPreview) {
  const QString base = QStringLiteral("/api/mod/dm/") + misha;
  const QList<core::Rec> items = itemsOf(me->get(base + QStringLiteral("?after=0")));
  // The id is taken from the chat itself, so the quoted message is sure to exist there.
  const qint64 quoted = items.first().i64(u"id");
  // The full stop ends the sentence and is not part of the address. The preview's url must come
  // back without it but keep the Cyrillic letters of the path.
  const auto msg = me->post(base, {{"kind", "text"}, {"text", "Глянь https://ru.wikipedia.org/wiki/Москва."}, {"reply", quoted}})
                       .rec.obj(u"msg");
  ASSERT_TRUE(msg);
  ASSERT_TRUE(msg->obj(u"rep"));
  EXPECT_EQ(msg->obj(u"rep")->i64(u"id"), quoted);
  ASSERT_TRUE(msg->obj(u"preview"));
  EXPECT_EQ(msg->obj(u"preview")->str(u"url"), QStringLiteral("https://ru.wikipedia.org/wiki/Москва"));

  // A quote of a message that is not in this chat is dropped, not invented.
  const auto lone = me->post(base, {{"text", "без цитаты"}, {"reply", 999999}}).rec.obj(u"msg");
  EXPECT_FALSE(lone->obj(u"rep"));
}

TEST_F(Conversation, EditReactDeleteArriveThroughThePoll) {
  const QString base = QStringLiteral("/api/mod/dm/") + anna;
  const auto first = me->get(base + QStringLiteral("?after=0"));
  const qint64 id = me->post(base, {{"text", "опечатка"}}).rec.obj(u"msg")->i64(u"id");
  // Read after the send, so the new message is already behind the cursor and the first call of
  // changes() returns the edit alone.
  qint64 seq = me->get(base + QStringLiteral("?after=0")).rec.i64(u"seq");
  // Polls from seq and then moves seq to the answer's cursor, so each call returns only what
  // happened since the one before. An edit or a reaction has to move an old message past the
  // cursor again although its id stays the same; otherwise the poll would miss it.
  auto changes = [&] {
    const Answer a = me->get(base + QStringLiteral("?after=") + QString::number(seq));
    seq = a.rec.i64(u"seq");
    return itemsOf(a);
  };

  const Answer edited = me->post(base + QStringLiteral("/act"), {{"act", "edit"}, {"id", id}, {"text", " исправлено "}});
  ASSERT_EQ(edited.status, 200);
  EXPECT_EQ(edited.rec.obj(u"msg")->str(u"text"), QStringLiteral("исправлено"));
  QList<core::Rec> got = changes();
  ASSERT_EQ(got.size(), 1);
  EXPECT_TRUE(got[0].bool_(u"edited"));

  ASSERT_EQ(me->post(base + QStringLiteral("/act"), {{"act", "react"}, {"id", id}, {"r", "heart"}}).status, 200);
  got = changes();
  ASSERT_EQ(got.size(), 1);
  ASSERT_TRUE(got[0].obj(u"rx"));
  ASSERT_TRUE(got[0].obj(u"rx")->obj(u"heart"));
  // One heart from this user must give a count of 1 and be marked as the user's own.
  EXPECT_EQ(got[0].obj(u"rx")->obj(u"heart")->int_(u"n"), 1);
  EXPECT_TRUE(got[0].obj(u"rx")->obj(u"heart")->bool_(u"me"));
  // Reacting again takes it back.
  me->post(base + QStringLiteral("/act"), {{"act", "react"}, {"id", id}, {"r", "heart"}});
  got = changes();
  ASSERT_EQ(got.size(), 1);
  // When the last reaction goes, the whole rx key goes with it; no entry with a count of zero
  // stays behind.
  EXPECT_FALSE(got[0].has(u"rx"));

  ASSERT_EQ(me->post(base + QStringLiteral("/act"), {{"act", "del"}, {"id", id}}).status, 200);
  got = changes();
  ASSERT_EQ(got.size(), 1);
  // A deletion arrives as an item of its own kind, and its ref names the message that is gone. A
  // client has to look up ref, not the item's own id, to know what to remove.
  EXPECT_EQ(got[0].str(u"kind"), QStringLiteral("deleted"));
  EXPECT_EQ(got[0].i64(u"ref"), id);
  // A fresh load no longer holds it.
  EXPECT_EQ(byId(itemsOf(me->get(base + QStringLiteral("?after=0"))), id), nullptr);

  // Someone else's message can be reacted to but not edited or deleted.
  const qint64 hers = itemsOf(first).first().i64(u"id");
  EXPECT_EQ(me->post(base + QStringLiteral("/act"), {{"act", "edit"}, {"id", hers}, {"text", "x"}}).status, 403);
  EXPECT_EQ(me->post(base + QStringLiteral("/act"), {{"act", "del"}, {"id", hers}}).status, 403);
  // Message 1 is not in this chat, so the answer is 404 and not the 403 given for someone else's
  // message. The next request names an existing message but an unknown action, which gives 400.
  EXPECT_EQ(me->post(base + QStringLiteral("/act"), {{"act", "edit"}, {"id", 1}, {"text", "x"}}).status, 404);
  EXPECT_EQ(me->post(base + QStringLiteral("/act"), {{"act", "dance"}, {"id", hers}}).status, 400);
}

TEST_F(Conversation, PinInTheGeneralChat) {
  const Answer g = me->get(QStringLiteral("/api/mod/chat?after=0"));
  // A message is pinned from the start, so the first pin request replaces one.
  ASSERT_TRUE(g.rec.obj(u"pin"));
  const qint64 last = itemsOf(g).last().i64(u"id");
  ASSERT_EQ(me->post(QStringLiteral("/api/mod/chat/pin"), {{"id", last}}).status, 200);
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/chat?after=0")).rec.obj(u"pin")->i64(u"id"), last);
  // An id of 0 takes the pin away and the key then disappears from the poll. Another id that is
  // not in the chat, such as 424242, is refused with 404.
  ASSERT_EQ(me->post(QStringLiteral("/api/mod/chat/pin"), {{"id", 0}}).status, 200);
  EXPECT_FALSE(me->get(QStringLiteral("/api/mod/chat?after=0")).rec.has(u"pin"));
  EXPECT_EQ(me->post(QStringLiteral("/api/mod/chat/pin"), {{"id", 424242}}).status, 404);
}

TEST_F(Conversation, BotKeyboardCallbacks) {
  const QString base = QStringLiteral("/api/mod/dm/") + bot;
  const QList<core::Rec> items = itemsOf(me->get(base + QStringLiteral("?after=0")));
  // The test relies on the keyboard belonging to the last message. The copy keeps its id at hand
  // after the press changes the message on the server.
  const core::Rec withKb = items.last();
  ASSERT_FALSE(withKb.value(u"kb").toArray().isEmpty());
  // The cursor is taken before the press, so the poll after it holds only what the press changed.
  qint64 seq = me->get(base + QStringLiteral("?after=0")).rec.i64(u"seq");

  // This button answers with a text and no url, and it also edits the message, which then comes
  // through the poll as one item. The button pressed further down answers with a url.
  const Answer refresh = me->post(base + QStringLiteral("/cb"), {{"id", withKb.i64(u"id")}, {"r", 0}, {"c", 0}});
  ASSERT_EQ(refresh.status, 200);
  EXPECT_EQ(refresh.rec.str(u"text"), QStringLiteral("Обновлено"));
  EXPECT_TRUE(refresh.rec.str(u"url").isEmpty());
  const QList<core::Rec> changed = itemsOf(me->get(base + QStringLiteral("?after=") + QString::number(seq)));
  ASSERT_EQ(changed.size(), 1);
  EXPECT_TRUE(changed[0].bool_(u"edited"));

  const Answer link = me->post(base + QStringLiteral("/cb"), {{"id", withKb.i64(u"id")}, {"r", 1}, {"c", 1}});
  EXPECT_TRUE(link.rec.str(u"url").startsWith(QStringLiteral("https://")));
  // 5 lies past the end of the keyboard and -1 before its start. Both must be refused, so the
  // range is checked at both ends.
  EXPECT_EQ(me->post(base + QStringLiteral("/cb"), {{"id", withKb.i64(u"id")}, {"r", 5}, {"c", 0}}).status, 400);
  EXPECT_EQ(me->post(base + QStringLiteral("/cb"), {{"id", withKb.i64(u"id")}, {"r", -1}, {"c", 0}}).status, 400);
}

TEST_F(Conversation, UploadsBecomeMessagesAndAreServedBack) {
  const QString to = QStringLiteral("&to=") + anna;
  // The caption is percent-encoded and comes back decoded as the message text. The size is sent as
  // zeros, so the 800 and 600 expected below must come from the picture itself.
  const Answer photo = me->upload(QStringLiteral("/api/mod/att?cap=%D0%A4%D0%BE%D1%82%D0%BE%20%D0%B4%D0%BD%D1%8F&w=0&h=0&dur=0") + to,
                                  png(800, 600), "image/png");
  ASSERT_EQ(photo.status, 200);
  const auto m = photo.rec.obj(u"msg");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->str(u"kind"), QStringLiteral("media"));
  EXPECT_EQ(m->str(u"text"), QStringLiteral("Фото дня"));
  const auto att = m->obj(u"att");
  ASSERT_TRUE(att);
  EXPECT_EQ(att->str(u"t"), QStringLiteral("photo"));
  EXPECT_EQ(att->int_(u"w"), 800);
  EXPECT_EQ(att->int_(u"h"), 600);
  EXPECT_TRUE(att->bool_(u"th"));
  const QString id = att->str(u"id");
  EXPECT_FALSE(QImage::fromData(me->get(QStringLiteral("/api/mod/att/") + id).body).isNull());
  const QImage th = QImage::fromData(me->get(QStringLiteral("/api/mod/att/") + id + QStringLiteral("/th")).body);
  ASSERT_FALSE(th.isNull());
  // The limit applies to the longer side, whichever that is. A picture of 800 by 600 scaled in
  // proportion fits as 480 by 360.
  EXPECT_LE(qMax(th.width(), th.height()), 480);

  // The body is 2000 letters and no real sound, so the service must go by the declared type and
  // keep the bytes as they are. The length of 7 can only come from the query.
  const Answer voice = me->upload(QStringLiteral("/api/mod/voice?dur=7&pk=0123456789abcdefghij0123456789abcdefghij") + to,
                                  QByteArray(2000, 'x'), "audio/mp4");
  ASSERT_EQ(voice.status, 200);
  const auto v = voice.rec.obj(u"msg")->obj(u"voice");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->int_(u"dur"), 7);
  EXPECT_EQ(v->str(u"pk").size(), 40);
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/voice/") + v->str(u"id")).body, QByteArray(2000, 'x'));

  // These bytes hold no video frame, yet the message promises a poster and the poster must decode
  // as a picture. It therefore cannot be cut from the upload.
  const Answer circle = me->upload(QStringLiteral("/api/mod/video?dur=5"), QByteArray(3000, 'v'), "video/mp4");
  ASSERT_EQ(circle.status, 200);
  const auto vid = circle.rec.obj(u"msg")->obj(u"video");
  ASSERT_TRUE(vid);
  EXPECT_TRUE(vid->bool_(u"poster"));
  EXPECT_FALSE(QImage::fromData(me->get(QStringLiteral("/api/mod/video/") + vid->str(u"id") + QStringLiteral("/poster")).body).isNull());

  struct Bad {
    const char* name;
    QString path;
    QByteArray data, mime;
    int status;
  };
  // The same "hello" gives 400 when declared as a picture, because it does not decode, and 415
  // when declared as text. The last row sends a valid picture, so only the unknown group can be
  // the reason for its refusal.
  const QList<Bad> bad{
      {"empty", QStringLiteral("/api/mod/att?w=1"), {}, "image/png", 400},
      {"not a picture", QStringLiteral("/api/mod/att?w=1"), "hello", "image/png", 400},
      {"wrong type", QStringLiteral("/api/mod/att?w=1"), "hello", "text/plain", 415},
      {"voice as text", QStringLiteral("/api/mod/voice?dur=1"), "hello", "text/plain", 415},
      {"unknown group", QStringLiteral("/api/mod/att?g=nope"), png(4, 4), "image/png", 404},
  };
  for (const Bad& b : bad) {
    const Answer a = me->upload(b.path, b.data, b.mime);
    EXPECT_EQ(a.status, b.status) << b.name;
    EXPECT_FALSE(a.rec.str(u"error").isEmpty()) << b.name;
  }
}

TEST_F(Conversation, PlayedMarkTurnsPlTrueForTheListener) {
  const QString base = QStringLiteral("/api/mod/dm/") + anna;
  const QList<core::Rec> items = itemsOf(me->get(base + QStringLiteral("?after=0")));
  const core::Rec* note = nullptr;
  // There is no break, so the last matching voice message is taken. The pointer stays good because
  // items lives to the end of the test and is not changed.
  for (const auto& r : items)
    if (r.str(u"kind") == u"voice" && !r.bool_(u"mine")) note = &r;
  ASSERT_NE(note, nullptr);
  // The key is checked by itself because a bool cannot tell an explicit false from a key that was
  // left out.
  ASSERT_TRUE(note->has(u"pl"));
  EXPECT_FALSE(note->bool_(u"pl"));
  ASSERT_EQ(me->post(QStringLiteral("/api/mod/played"), {{"t", "d"}, {"id", anna}, {"mid", note->i64(u"id")}}).status, 200);
  const QList<core::Rec> after = itemsOf(me->get(base + QStringLiteral("?after=0")));
  // The message is looked up again in the new list; note still points to the record from before
  // the mark.
  EXPECT_TRUE(byId(after, note->i64(u"id"))->bool_(u"pl"));
}

TEST_F(Conversation, ForwardCarriesTheAuthorsName) {
  const QList<core::Rec> items = itemsOf(me->get(QStringLiteral("/api/mod/dm/") + anna + QStringLiteral("?after=0")));
  const qint64 mid = items.first().i64(u"id");
  // The empty did together with "g" leads to the general chat, as the poll of that chat shows
  // next.
  const Answer fwd = me->post(QStringLiteral("/api/mod/fwd"),
                              {{"st", "d"}, {"sid", anna}, {"mid", mid}, {"dt", "g"}, {"did", ""}});
  ASSERT_EQ(fwd.status, 200);
  const core::Rec last = itemsOf(me->get(QStringLiteral("/api/mod/chat?after=0"))).last();
  // The forwarded copy belongs to the user who forwarded it, while the name inside it stays that
  // of the first author.
  EXPECT_TRUE(last.bool_(u"mine"));
  ASSERT_TRUE(last.obj(u"fwd"));
  EXPECT_EQ(last.obj(u"fwd")->str(u"by"), QStringLiteral("Анна Кузнецова"));
  // System lines and unknown messages are not forwarded.
  EXPECT_EQ(me->post(QStringLiteral("/api/mod/fwd"), {{"st", "d"}, {"sid", anna}, {"mid", 1}, {"dt", "g"}}).status, 404);
}

TEST_F(Conversation, ReadingClearsTheUnreadCount) {
  // Returns -1 when the person has no entry, so a missing conversation cannot pass for one with
  // nothing unread.
  auto unreadOf = [&](const QString& pub) -> qint64 {
    for (const auto& t : itemsOf(me->get(QStringLiteral("/api/mod/dm"))))
      if (t.obj(u"peer")->str(u"pub") == pub) return t.int_(u"unread");
    return -1;
  };
  EXPECT_EQ(unreadOf(anna), 2);
  // The answer is not needed: loading the messages is itself what marks them as read, with no
  // further request.
  me->get(QStringLiteral("/api/mod/dm/") + anna + QStringLiteral("?after=0"));
  EXPECT_EQ(unreadOf(anna), 0);
}

TEST_F(Conversation, GroupPollAfterLeavingSaysWhyWithoutItems) {
  ASSERT_EQ(me->post(QStringLiteral("/api/mod/grpact"), {{"id", "gBooks0003"}, {"act", "leave"}}).status, 200);
  const Answer a = me->get(QStringLiteral("/api/mod/grp/gBooks0003?after=0"));
  // The poll succeeds with an error text and no items, while a post to the same group gets 403. A
  // client must therefore look for the error in a 200 answer too.
  EXPECT_EQ(a.status, 200);
  EXPECT_FALSE(a.rec.str(u"error").isEmpty());
  EXPECT_FALSE(a.rec.has(u"items"));
  EXPECT_EQ(me->post(QStringLiteral("/api/mod/grp/gBooks0003"), {{"text", "я вернулся"}}).status, 403);
}

TEST(ConversationLive, PeersReadTypeAndAnswer) {
  Options o;
  // The delay has to be long enough for a poll to catch the peer typing before the answer comes,
  // and well below the 5000 ms the wait allows.
  o.replyDelayMs = 600;
  o.ambientMs = 0;
  Service svc(o);
  ASSERT_NE(svc.start(0), 0);
  Client me(svc.baseUrl());
  ASSERT_FALSE(me.signIn(svc).isEmpty());
  const QString anna = QStringLiteral("aN8xK2pQr5Lm");
  const QString base = QStringLiteral("/api/mod/dm/") + anna;

  // Taken before the message is sent, so the later request for the feed starts from here and
  // leaves older notices out.
  const qint64 notices = me.get(QStringLiteral("/api/mod/notify")).rec.i64(u"last");
  // The answer is dropped but the poll is needed: a send returns seq only to a sender who has seen
  // everything, and the loop below starts from that seq.
  me.get(base + QStringLiteral("?after=0"));
  const Answer sent = me.post(base, {{"text", "Как дела?"}});
  const qint64 mine = sent.rec.obj(u"msg")->i64(u"id");
  qint64 seq = sent.rec.i64(u"seq");

  // Both flags are gathered over all polls, because typing is a passing state and may be over in
  // the very poll that brings the answer.
  bool typed = false, read = false;
  QList<core::Rec> answer;
  ASSERT_TRUE(waitFor(
      [&] {
        const Answer a = me.get(base + QStringLiteral("?after=") + QString::number(seq));
        seq = a.rec.i64(u"seq");
        if (!a.rec.strs(u"typing").isEmpty()) typed = true;
        // peer_read is a position and not a flag: at or above the id of our message means the peer
        // has read that far.
        if (a.rec.i64(u"peer_read") >= mine) read = true;
        answer += itemsOf(a);
        return !answer.isEmpty();
      },
      5000));
  EXPECT_TRUE(typed);
  EXPECT_TRUE(read);
  EXPECT_EQ(answer[0].str(u"apub"), anna);
  EXPECT_FALSE(answer[0].bool_(u"mine"));

  // The answer also reached the notification feed, with a link to the chat.
  const Answer feed = me.get(QStringLiteral("/api/mod/notify?after=") + QString::number(notices) + QStringLiteral("&wait=0"));
  const QList<core::Rec> items = itemsOf(feed);
  ASSERT_FALSE(items.isEmpty());
  EXPECT_EQ(items.last().str(u"kind"), QStringLiteral("dm"));
  EXPECT_EQ(items.last().str(u"url"), QStringLiteral("#dm=") + anna);
  // The feed's last equals the id of its newest item, so a client can pass it on as the next
  // after.
  EXPECT_EQ(feed.rec.i64(u"last"), items.last().i64(u"id"));
  // A position from the future resets the client.
  EXPECT_TRUE(me.get(QStringLiteral("/api/mod/notify?after=999999&wait=0")).rec.bool_(u"reset"));

  // The weather bot answers its commands.
  const QString botBase = QStringLiteral("/api/mod/dm/bW4eR7tY0uIo");
  // As with the first chat, this poll makes sure that the send below returns a cursor.
  me.get(botBase + QStringLiteral("?after=0"));
  qint64 bseq = me.post(botBase, {{"text", "/pogoda"}}).rec.i64(u"seq");
  QList<core::Rec> reply;
  // bseq need not move: the loop ends at the first answer that holds something, so no item is
  // added twice.
  ASSERT_TRUE(waitFor(
      [&] {
        reply += itemsOf(me.get(botBase + QStringLiteral("?after=") + QString::number(bseq)));
        return !reply.isEmpty();
      },
      5000));
  EXPECT_TRUE(reply[0].bool_(u"bot"));
  EXPECT_TRUE(reply[0].str(u"text").contains(QStringLiteral("Москва")));

  // A bot added to a group answers the commands written there.
  const QString grp = QStringLiteral("/api/mod/grp/gKarelia01");
  me.get(grp + QStringLiteral("?after=0"));
  qint64 gseq = me.post(grp, {{"text", "/pogoda"}}).rec.i64(u"seq");
  bool botSpoke = false;
  // Other members may write in a group too, so the loop looks for an item marked as a bot's and
  // does not stop at the first new one. The cursor moves on, so each poll checks only new lines.
  ASSERT_TRUE(waitFor(
      [&] {
        const Answer a = me.get(grp + QStringLiteral("?after=") + QString::number(gseq));
        gseq = a.rec.i64(u"seq");
        for (const auto& m : itemsOf(a)) botSpoke |= m.bool_(u"bot");
        return botSpoke;
      },
      5000));
}

}  // namespace
}  // namespace standin::testing

namespace standin::testing {
namespace {

TEST(ConversationLive, TheIdleWorldTalksAndWritesFirst) {
  Options o;
  o.ambientMs = 100;
  Service svc(o);
  ASSERT_NE(svc.start(0), 0);
  Client me(svc.baseUrl());
  ASSERT_FALSE(me.signIn(svc).isEmpty());
  const Answer g = me.get(QStringLiteral("/api/mod/chat?after=0"));
  // This position and the feed's are taken once and stay put. Each turn reads everything since
  // then again, which does no harm because the flags are only ever switched on.
  const qint64 seq = g.rec.i64(u"seq");
  const qint64 last = me.get(QStringLiteral("/api/mod/notify")).rec.i64(u"last");

  bool generalLine = false, dmNotice = false;
  // The two events may come in either order and in different turns, so the wait goes on until both
  // flags are set.
  ASSERT_TRUE(waitFor(
      [&] {
        for (const auto& m : me.get(QStringLiteral("/api/mod/chat?after=") + QString::number(seq)).rec.arr(u"items"))
          generalLine |= !m.bool_(u"mine") && m.str(u"kind") == u"text";
        for (const auto& n : me.get(QStringLiteral("/api/mod/notify?after=") + QString::number(last) + QStringLiteral("&wait=0"))
                                 .rec.arr(u"items"))
          dmNotice |= n.str(u"kind") == u"dm" && n.str(u"url").startsWith(QStringLiteral("#dm="));
        return generalLine && dmNotice;
      },
      15000));
}

}  // namespace
}  // namespace standin::testing
