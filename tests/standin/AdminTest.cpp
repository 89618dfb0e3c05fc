// The admin hook and fault switches of the stand-in, over real loopback HTTP:
// another person acts, rules make answers fail, and the request log tells
// what came in.
#include <QJsonArray>
#include <QNetworkAccessManager>

#include "Fixture.h"

namespace standin::testing {
namespace {

// Tests reach the service in two ways: through `me`, a signed-in client over loopback HTTP, and
// through `svc`, called in process. Most act on one side and check on the other, so the hook, the
// state and the ordinary API are held to the same story.
class Admin : public StandinTest {
 protected:
  Answer admin(const QString& what, const QJsonObject& body) { return me->post(QStringLiteral("/_admin/") + what, body); }
  // With `after` at 0 the poll starts from the beginning; passing an earlier poll's "seq" asks for
  // what changed since that poll.
  Answer pollDm(const QString& peer, qint64 after = 0) {
    return me->get(QStringLiteral("/api/mod/dm/%1?after=%2").arg(peer).arg(after));
  }
  // The item with this id from a poll's "items".
  static core::Rec item(const Answer& a, qint64 id) {
    for (const core::Rec& r : a.rec.arr(u"items"))
      if (r.i64(u"id") == id) return r;
    // No match gives a default-constructed Rec, not a failure, so a test that depends on the item
    // has to check one of its fields.
    return {};
  }
  // An in-process request to an admin path, as the service sees it.
  Reply direct(const QString& method, const QString& path, QHostAddress remote, QString host,
               QByteArray type = "application/json") {
    // The request is built by hand because a real client on this machine could not show up with a
    // foreign remote address. SkipEmptyParts drops the empty piece before the leading slash:
    // "/_admin/faults/clear" becomes "_admin", "faults", "clear".
    Req r;
    r.method = method;
    r.seg = path.split(u'/', Qt::SkipEmptyParts);
    r.remote = std::move(remote);
    r.host = std::move(host);
    r.contentType = std::move(type);
    return svc->handle(r);
  }
};

TEST_F(Admin, OnlyThisMachineAndOnlyJson) {
  struct Case {
    const char* what;
    QString method;
    QHostAddress remote;
    QString host;
    QByteArray type;
    int status;
  };
  // The 403 rows and the form post each spoil one thing in the last row, the one that passes: the
  // remote address, the Host header or the content type. A wrong origin gives 403, a wrong type
  // 415.
  const Case cases[] = {
      {"another machine", "POST", QHostAddress("10.0.0.5"), "127.0.0.1:80", "application/json", 403},
      {"nobody's address", "POST", QHostAddress(), "127.0.0.1:80", "application/json", 403},
      {"a foreign Host (rebinding)", "POST", QHostAddress::LocalHost, "kelvo.example.com:80", "application/json", 403},
      {"a form post a web page can forge", "POST", QHostAddress::LocalHost, "127.0.0.1:80",
       "application/x-www-form-urlencoded", 415},
      {"a text post", "POST", QHostAddress::LocalHost, "localhost:80", "text/plain", 415},
      {"loopback over IPv6, JSON", "POST", QHostAddress::LocalHostIPv6, "[::1]:80", "application/json", 200},
      {"loopback, JSON", "POST", QHostAddress::LocalHost, "127.0.0.1:80", "application/json", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing faults needs no body and can be repeated without effect on the next row, so the
    // status depends on where the request comes from and how it is labelled.
    EXPECT_EQ(direct(c.method, QStringLiteral("/_admin/faults/clear"), c.remote, c.host, c.type).status, c.status);
  }
  // The real thing: our own client on 127.0.0.1.
  EXPECT_EQ(admin(QStringLiteral("faults/clear"), {}).status, 200);
  // An unknown admin path from an accepted client is 404, which keeps it apart from the 403 of a
  // refused origin.
  EXPECT_EQ(me->get(QStringLiteral("/_admin/nothing")).status, 404);
}

TEST_F(Admin, AnotherPersonWritesTypesReactsAndComesOnline) {
  // By handle and by key, into the direct chat with the demo account.
  const Answer said = admin(QStringLiteral("say"), {{"as", "anya_kuz"}, {"chat", "d"}, {"text", "  Ты где? "}});
  ASSERT_EQ(said.status, 200) << said.body.toStdString();
  // The id ties the later steps together: the same message is looked up in each poll and is the
  // one reacted to.
  const qint64 id = said.rec.i64(u"id");
  ASSERT_GT(id, 0);
  Answer poll = pollDm(anna);
  // The text was posted with spaces around it and is stored trimmed.
  EXPECT_EQ(item(poll, id).str(u"text"), QStringLiteral("Ты где?"));
  // The speaker was named by handle, yet the message carries the person's key, so both ways of
  // naming resolve to one person.
  EXPECT_EQ(item(poll, id).str(u"apub"), anna);
  // Taken before the typing, the reaction and the online change, so the next poll has to report
  // them as news after this point.
  const qint64 cursor = poll.rec.i64(u"seq");

  ASSERT_EQ(admin(QStringLiteral("typing"), {{"as", anna}}).status, 200);
  ASSERT_EQ(admin(QStringLiteral("react"), {{"as", anna}, {"id", id}, {"r", "fire"}}).status, 200);
  ASSERT_EQ(admin(QStringLiteral("online"), {{"as", anna}, {"on", true}}).status, 200);
  poll = pollDm(anna, cursor);
  EXPECT_EQ(poll.rec.strs(u"typing"), QStringList{QStringLiteral("Анна Кузнецова")});
  const core::Rec changed = item(poll, id);  // the reaction moved the message past the cursor
  EXPECT_EQ(changed.raw()["rx"]["fire"]["n"].toInt(), 1);
  // "me" tells whether the reader reacted. Anna did and the demo account is polling, so the count
  // is 1 while this stays false.
  EXPECT_FALSE(changed.raw()["rx"]["fire"]["me"].toBool());
  EXPECT_TRUE(poll.obj().value("peer")["online"].toBool());

  // Reacting twice changes nothing; taking it back removes it.
  EXPECT_TRUE(svc->react(anna, QStringLiteral("d"), id, QStringLiteral("fire")).ok());
  EXPECT_EQ(item(pollDm(anna), id).raw()["rx"]["fire"]["n"].toInt(), 1);
  EXPECT_TRUE(svc->react(anna, QStringLiteral("d"), id, QStringLiteral("fire"), false).ok());
  // When the last reaction is taken back the whole "rx" field goes; no "fire" entry with a count
  // of 0 stays behind.
  EXPECT_FALSE(item(pollDm(anna), id).has(u"rx"));

  // Stopping typing and going offline show at once; going offline leaves a last-seen time.
  EXPECT_TRUE(svc->type(anna, QStringLiteral("d"), false).ok());
  // The handle is accepted with a leading @ here, as it was without one in the say above.
  EXPECT_TRUE(svc->setOnline(QStringLiteral("@anya_kuz"), false).ok());
  poll = pollDm(anna);
  EXPECT_TRUE(poll.rec.strs(u"typing").isEmpty());
  EXPECT_FALSE(poll.obj().value("peer")["online"].toBool());
  EXPECT_GT(svc->state().person(anna)->seen, 0);
}

TEST_F(Admin, SayReachesTheGeneralChatAGroupAndAnotherPersonsChat) {
  struct Case {
    QString chat, path;
  };
  // Each row pairs the chat as the speaker names it with the path where the demo account reads it.
  // "d" is the speaker's direct chat with the demo account, which that account finds under Anna's
  // key.
  const Case cases[] = {
      {"g", "/api/mod/chat?after=0"},
      {"p:gKarelia01", "/api/mod/grp/gKarelia01?after=0"},
      {"d", "/api/mod/dm/" + anna + "?after=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chat.toStdString());
    const Outcome o = svc->say(anna, c.chat, QStringLiteral("Проверка связи"));
    ASSERT_TRUE(o.ok()) << o.error.toStdString();
    EXPECT_EQ(item(me->get(c.path), o.id).str(u"text"), QStringLiteral("Проверка связи"));
  }
  // Two other people talk between themselves: not in the demo account's chats.
  const Outcome aside = svc->say(anna, QStringLiteral("d:") + misha, QStringLiteral("Только между нами"));
  ASSERT_TRUE(aside.ok());
  // "d:" with a key picks a direct chat with that person instead of the demo account, so the
  // message is looked up in the state by the two keys.
  Conv* dm = svc->state().dm(anna, misha, false);
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(dm->lastId(), aside.id);
  // Counting the text in the raw body catches a leak in whatever field it might turn up, not just
  // in the item list.
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/dm/") + misha + QStringLiteral("?after=0")).body.count("Только между нами"), 0);
}

TEST_F(Admin, ActionsThatCannotBeRefuseWithAReason) {
  struct Case {
    const char* what;
    std::function<Outcome()> act;
  };
  // The actions are lambdas so that nothing runs while the table is built: the sequence number
  // below is read first, and each call is made under its own trace. The empty reaction aims at a
  // real message, leaving the empty name as the one thing wrong.
  const Case cases[] = {
      {"unknown person", [&] { return svc->say(QStringLiteral("nobody"), QStringLiteral("d"), QStringLiteral("hi")); }},
      {"a chat with oneself", [&] { return svc->say(svc->state().mePub, QStringLiteral("d"), QStringLiteral("hi")); }},
      {"a group one is not in", [&] { return svc->say(anna, QStringLiteral("p:gSever0002"), QStringLiteral("hi")); }},
      {"an unknown group", [&] { return svc->say(anna, QStringLiteral("p:nope"), QStringLiteral("hi")); }},
      {"an unknown chat kind", [&] { return svc->say(anna, QStringLiteral("x"), QStringLiteral("hi")); }},
      {"blank text", [&] { return svc->say(anna, QStringLiteral("g"), QStringLiteral("   ")); }},
      {"text too long", [&] { return svc->say(anna, QStringLiteral("g"), QString(5000, u'a')); }},
      {"reaction to no message", [&] { return svc->react(anna, QStringLiteral("g"), 1, QStringLiteral("fire")); }},
      {"empty reaction", [&] { return svc->react(anna, QStringLiteral("g"), svc->state().general.lastId(), QString()); }},
      {"unknown person online", [&] { return svc->setOnline(QStringLiteral("nobody"), true); }},
  };
  const qint64 seqBefore = svc->state().general.seq;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.act().ok());
  }
  // Four of the rows aim at the general chat; an unmoved sequence number shows that a refused
  // action did not touch it halfway.
  EXPECT_EQ(svc->state().general.seq, seqBefore);
  // Over HTTP the reason comes back as a 400 with "error".
  const Answer a = admin(QStringLiteral("say"), {{"as", "nobody"}, {"text", "hi"}});
  EXPECT_EQ(a.status, 400);
  EXPECT_FALSE(a.rec.str(u"error").isEmpty());
}

TEST_F(Admin, StatusRulesCountDownAndStayOnTheirPath) {
  // The pattern is anchored at both ends, so it matches the chat list but not a single chat such
  // as /api/mod/dm/ followed by a key.
  const Answer added = admin(QStringLiteral("faults"), {{"path", "^/api/mod/dm$"}, {"status", 502}, {"times", 2}});
  ASSERT_EQ(added.status, 200) << added.body.toStdString();
  // A request that does not match must not use up one of the two times; the loop below still gets
  // both of its 502 answers.
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/grp")).status, 200);  // another path
  for (int i = 0; i < 2; ++i) {
    const Answer a = me->get(QStringLiteral("/api/mod/dm"));
    EXPECT_EQ(a.status, 502);
    EXPECT_EQ(a.rec.str(u"error"), QStringLiteral("Сервис временно недоступен"));
  }
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/dm")).status, 200);
  EXPECT_TRUE(svc->faults().empty());  // used up

  // The log tells each one, with what the rule did.
  const auto hits = svc->logged(QStringLiteral("^/api/mod/dm$"));
  // The log runs oldest first and also holds requests no rule touched: two 502 answers, then the
  // 200 that came once the rule was spent.
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].status, 502);
  EXPECT_EQ(hits[0].fault, QStringLiteral("status"));
  EXPECT_EQ(hits[2].status, 200);
  EXPECT_EQ(hits[2].port, svc->port());
  // The pattern is percent-encoded because characters such as ^ do not belong raw in a query. The
  // log request's own path does not match it, so reading the log adds nothing to the count.
  const Answer log = me->get(QStringLiteral("/_admin/log?path=") + QUrl::toPercentEncoding(QStringLiteral("^/api/mod/dm$")));
  ASSERT_EQ(log.rec.arr(u"items").size(), 3);
  EXPECT_EQ(log.rec.arr(u"items")[0].i64(u"status"), 502);
}

TEST_F(Admin, RulesAnswerHtmlTruncateOnlyTheirMethodAnd401) {
  // Three rules follow one another. The first two have `times` at 1 and are spent by their first
  // match, so they do not get in the way of the next.
  Fault page;
  page.path = QStringLiteral("^/api/mod/me$");
  page.status = 503;
  page.html = true;
  page.times = 1;
  svc->addFault(page);
  const Answer html = me->get(QStringLiteral("/api/mod/me"));
  EXPECT_EQ(html.status, 503);
  EXPECT_TRUE(html.type.startsWith("text/html"));

  Fault cut;
  cut.path = QStringLiteral("^/api/mod/dm$");
  cut.truncate = true;
  cut.times = 1;
  svc->addFault(cut);
  // Fetched while the truncating rule is waiting, to show that another path neither gets cut nor
  // spends the rule.
  const Answer whole = me->get(QStringLiteral("/api/mod/grp"));
  const Answer cutOff = me->get(QStringLiteral("/api/mod/dm"));
  EXPECT_EQ(cutOff.status, 200);
  // A cut answer still has status 200 and starts as it should; the damage shows only when the body
  // is parsed.
  EXPECT_FALSE(core::parseRec(cutOff.body).has_value());
  EXPECT_TRUE(cutOff.body.startsWith("{\"items\""));
  EXPECT_TRUE(core::parseRec(me->get(QStringLiteral("/api/mod/dm")).body).has_value());
  EXPECT_TRUE(core::parseRec(whole.body).has_value());

  // No `times` is set, so this rule does not run out: the same post fails twice in a row and works
  // again after faults/clear.
  Fault postOnly;
  postOnly.method = QStringLiteral("POST");
  postOnly.path = QStringLiteral("^/api/mod/typing$");
  postOnly.status = 401;
  svc->addFault(postOnly);
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/me")).status, 200);
  EXPECT_EQ(me->post(QStringLiteral("/api/mod/typing"), {{"t", "g"}}).status, 401);
  EXPECT_EQ(me->post(QStringLiteral("/api/mod/typing"), {{"t", "g"}}).status, 401);  // until cleared
  EXPECT_EQ(admin(QStringLiteral("faults/clear"), {}).status, 200);
  EXPECT_EQ(me->post(QStringLiteral("/api/mod/typing"), {{"t", "g"}}).status, 200);
}

// A grow rule serves the request and makes every list reached through
// objects that long: copies keep the items' fields and get ids of their own;
// the lists inside items, lists of numbers and empty lists stay; what is not
// a JSON object comes back as it was.
TEST_F(Admin, AGrowRuleMakesEveryListOfTheAnswerThatLong) {
  // The sample has one list of each kind: objects with text and number ids, strings, plain
  // numbers, a list inside an item and an empty list, beside a bare number that must pass through.
  const QByteArray before = QJsonDocument(QJsonObject{
      {"items", QJsonArray{QJsonObject{{"id", "a"}, {"pub", "p"}, {"n", 1}, {"tags", QJsonArray{"x", "y"}}},
                           QJsonObject{{"id", 7}, {"key", "k"}, {"cvt", "t1"}}}},
      {"me", QJsonObject{{"names", QJsonArray{"volkov"}}, {"wave", QJsonArray{0.5, 0.25}}}},
      {"none", QJsonArray{}},
      {"n", 3}}).toJson(QJsonDocument::Compact);
  const QJsonObject grown = QJsonDocument::fromJson(grownAnswer(before, 5)).object();
  const QJsonArray items = grown.value("items").toArray();
  // Two items grown to 5 repeat in turn: a, 7, copy 1 of a, copy 1 of 7, copy 2 of a. Index 2 is
  // therefore "a_1" and index 4 is "a_2".
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(items[0].toObject().value("id").toString(), "a");
  EXPECT_EQ(items[2].toObject().value("id").toString(), "a_1");
  EXPECT_EQ(items[2].toObject().value("pub").toString(), "p_1");
  EXPECT_EQ(items[2].toObject().value("n").toInt(), 1);
  EXPECT_EQ(items[2].toObject().value("tags").toArray().size(), 2) << "a list inside an item stays";
  // A number id stays a number: copy 1 of 7 gets 10000007, where a text id would get the suffix
  // "_1".
  EXPECT_EQ(items[3].toObject().value("id").toDouble(), 7 + 1e7);
  EXPECT_EQ(items[3].toObject().value("key").toString(), "k_1");
  EXPECT_EQ(items[3].toObject().value("cvt").toString(), "t1_1");
  EXPECT_EQ(items[4].toObject().value("id").toString(), "a_2");
  const QJsonArray names = grown.value("me").toObject().value("names").toArray();
  ASSERT_EQ(names.size(), 5);
  // A list with one name makes a new copy at each step, so the fifth entry is copy 4.
  EXPECT_EQ(names[4].toString(), "volkov_4");
  EXPECT_EQ(grown.value("me").toObject().value("wave").toArray().size(), 2);
  EXPECT_TRUE(grown.value("none").toArray().isEmpty());
  EXPECT_EQ(grown.value("n").toInt(), 3);
  EXPECT_EQ(grownAnswer("not json", 5), "not json");

  // Over HTTP, as a rule of the admin hook: the chat list grows, once.
  const int plain = me->get(QStringLiteral("/api/mod/dm")).rec.arr(u"items").size();
  // An empty list does not grow, so the HTTP part proves something only if the chat list has
  // entries to copy.
  ASSERT_GT(plain, 0);
  ASSERT_EQ(admin(QStringLiteral("faults"), {{"path", "^/api/mod/dm$"}, {"grow", 300}, {"times", 1}}).status, 200);
  const Answer big = me->get(QStringLiteral("/api/mod/dm"));
  EXPECT_EQ(big.status, 200);
  EXPECT_EQ(big.rec.arr(u"items").size(), 300);
  // Has to be read before the next request, which would become the last entry in the log.
  EXPECT_EQ(svc->log().back().fault, u"grow");
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/dm")).rec.arr(u"items").size(), plain);
}

TEST_F(Admin, BadRulesAreRefused) {
  // Each row is refused for its values: a broken pattern, a status of 200 or 700, no effect at
  // all, zero times, an unsupported method, a negative delay, a port above 65535, or a list length
  // out of range.
  const QJsonObject bad[] = {
      {{"path", "(unclosed"}, {"status", 500}},
      {{"status", 200}},
      {{"status", 700}},
      {{"path", "^/api/mod/dm$"}},  // does nothing
      {{"status", 500}, {"times", 0}},
      {{"status", 500}, {"method", "DELETE"}},
      {{"delay_ms", -5}},
      {{"status", 500}, {"port", 70000}},
      {{"grow", -1}},
      {{"grow", 200000}},
  };
  for (const QJsonObject& o : bad) {
    SCOPED_TRACE(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
    const Answer a = admin(QStringLiteral("faults"), o);
    EXPECT_EQ(a.status, 400);
    EXPECT_FALSE(a.rec.str(u"error").isEmpty());
  }
  // Checked in process and over HTTP: a refused rule must not be left half added, where it would
  // spoil later answers.
  EXPECT_TRUE(svc->faults().empty());
  EXPECT_EQ(me->get(QStringLiteral("/_admin/faults")).rec.arr(u"items").size(), 0);
}

TEST_F(Admin, TheNextUploadAnswers429OnceWithAText) {
  ASSERT_EQ(admin(QStringLiteral("faults/upload"), {}).status, 200);
  const QString path = QStringLiteral("/api/mod/voice?dur=2&to=") + anna;
  const Answer first = me->upload(path, QByteArray(64, 'x'), "audio/mp4");
  EXPECT_EQ(first.status, 429);
  EXPECT_FALSE(first.rec.str(u"error").isEmpty());
  // This request comes between the two uploads to show that the upload fault neither hits nor is
  // spent by other requests.
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/dm")).status, 200);  // only uploads
  const Answer second = me->upload(path, QByteArray(64, 'x'), "audio/mp4");
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.obj().value("msg")["kind"].toString(), QStringLiteral("voice"));
}

TEST_F(Admin, RevokedSessionsAnswer401AndANewSignInWorks) {
  // Kept for comparison, since signing in again replaces the client's token.
  const QString old = me->token;
  const Answer ended = admin(QStringLiteral("revoke"), {});
  // An empty body ends the demo account's sessions; the fixture's client holds the one there is.
  EXPECT_EQ(ended.rec.i64(u"ended"), 1);
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/me")).status, 401);
  ASSERT_FALSE(me->signIn(*svc).isEmpty());
  EXPECT_NE(me->token, old);
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/me")).status, 200);
  // Only the named person's sessions end.
  EXPECT_EQ(svc->revokeSessions(anna), 0);
  // Anna has no session, so 0 were ended, and the demo account's new token must still work.
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/me")).status, 200);
}

// Several requests in flight on a raw manager, to see the order answers come in.
struct Flight {
  QNetworkAccessManager nam;
  QStringList finished;
  // Without this a proxy set on the machine could take the loopback requests.
  Flight() { nam.setProxy(QNetworkProxy::NoProxy); }
  QNetworkReply* get(const QString& url, const QString& token, const QString& name) {
    QNetworkRequest req{QUrl(url)};
    req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* r = nam.get(req);
    // The lambda writes into this object's list, so a Flight has to outlive its replies. The name
    // is captured by value and is still valid when the answer comes.
    QObject::connect(r, &QNetworkReply::finished, [this, name] { finished << name; });
    return r;
  }
};

TEST_F(Admin, ADelayedAnswerHoldsOnlyItsOwnRequest) {
  Fault slow;
  slow.path = QStringLiteral("^/api/mod/dm$");
  slow.delayMs = 400;
  slow.times = 1;
  svc->addFault(slow);
  Flight f;
  // The slow request goes out first, so "me" finishing before "dm" can only come from the delay;
  // sent the other way round, the order would prove nothing.
  QNetworkReply* held = f.get(svc->baseUrl() + "/api/mod/dm", me->token, "dm");
  QNetworkReply* quick = f.get(svc->baseUrl() + "/api/mod/me", me->token, "me");
  ASSERT_TRUE(waitFor([&] { return f.finished.size() == 2; }, 8000));
  EXPECT_EQ(f.finished, (QStringList{"me", "dm"}));
  // A delay changes when the answer comes, not what it is: status and body are those of an
  // ordinary request.
  EXPECT_EQ(held->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  EXPECT_TRUE(core::parseRec(held->readAll()).has_value());
  EXPECT_EQ(quick->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  // The held answer left the connection fit for the next request.
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/dm")).status, 200);
  // The first log entry is the held request; the later one on the same path came after the rule
  // was used up.
  EXPECT_EQ(svc->logged(QStringLiteral("^/api/mod/dm$")).front().fault, QStringLiteral("delay"));
}

TEST_F(Admin, PortsThatDropOrRefuse) {
  const quint16 a = svc->port();
  const quint16 b = svc->addPort();
  ASSERT_NE(b, 0);
  Client viaB(svc->urlOf(b));
  // Both ports share the sessions, so the token from the first port signs this client in as well.
  viaB.token = me->token;
  EXPECT_EQ(viaB.get(QStringLiteral("/api/mod/me")).status, 200);  // one world behind both

  // Drop: the connection closes without an answer; the log says so.
  Fault drop;
  // Tied to port a, so port b keeps answering and shows that the service itself is still running.
  drop.port = a;
  drop.drop = true;
  const int dropId = svc->addFault(drop);
  // Status 0 is what the client reports when no HTTP answer came at all.
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/me")).status, 0);
  EXPECT_EQ(viaB.get(QStringLiteral("/api/mod/me")).status, 200);
  const auto dropped = svc->logged(QStringLiteral("^/api/mod/me$"), a);
  ASSERT_FALSE(dropped.empty());
  EXPECT_EQ(dropped.back().status, 0);
  EXPECT_EQ(dropped.back().fault, QStringLiteral("drop"));
  // The rule has no `times`, so it is still in force after the drop and has to be cleared before
  // the next part.
  EXPECT_EQ(svc->faults().count(dropId), 1u);

  // Lose: served, then closed before the answer.
  svc->clearFaults();
  Fault lose;
  lose.port = a;
  lose.lose = true;
  svc->addFault(lose);
  svc->clearLog();
  EXPECT_EQ(me->post(QStringLiteral("/api/mod/dm/") + anna, {{"text", "Дошло?"}}).status, 0);
  const auto lost = svc->logged(QStringLiteral("^/api/mod/dm/"), a);
  ASSERT_FALSE(lost.empty());  // the HTTP stack may send it once more by itself
  for (const Logged& l : lost) {
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(l.fault, QStringLiteral("lose"));
  }
  int stored = 0;
  for (const Message& m : svc->state().dm(svc->state().mePub, anna, false)->msgs) stored += m.text == u"Дошло?";
  // Each logged attempt was served before its connection closed, so each left a message: if the
  // HTTP stack sends the post twice, there are two log entries and two stored messages.
  EXPECT_EQ(stored, int(lost.size()));

  // Refuse: nothing listens, kept-alive connections included; then back.
  svc->clearFaults();
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/me")).status, 200);  // a kept-alive connection to a
  // Refusing must also close the connection that the request above left open; otherwise the next
  // request could still travel over it.
  ASSERT_TRUE(svc->refuse(a));
  svc->clearLog();
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/me")).status, 0);
  // The log was cleared after the port closed and the pattern matches any path, so an empty result
  // means the failed request never reached the service.
  EXPECT_TRUE(svc->logged(QStringLiteral(".")).empty());
  EXPECT_EQ(viaB.get(QStringLiteral("/api/mod/me")).status, 200);
  // Passing false opens the same port again, and the client gets through without a new address or
  // sign-in.
  ASSERT_TRUE(svc->refuse(a, false));
  EXPECT_EQ(me->get(QStringLiteral("/api/mod/me")).status, 200);

  // Over HTTP, the only port may be refused only for a while.
  EXPECT_EQ(svc->ports(), (QList<quint16>{qMin(a, b), qMax(a, b)}));
  // A port the service does not own is 404, not 400, even when the rest of the request is in
  // order.
  EXPECT_EQ(admin(QStringLiteral("refuse"), {{"port", 1}}).status, 404);
}

TEST_F(Admin, RefusingTheOnlyPortOverHttpNeedsAnEnd) {
  // With its only port closed for good, no HTTP request could open it again, so a call without
  // "for_ms" is turned down.
  EXPECT_EQ(admin(QStringLiteral("refuse"), {{"port", svc->port()}}).status, 400);
  // The answer to this call has to get out through the port it is about to close, so the refusal
  // is waited for rather than expected at once.
  ASSERT_EQ(admin(QStringLiteral("refuse"), {{"port", svc->port()}, {"for_ms", 300}}).status, 200);
  // Refused for a while, then it answers again.
  ASSERT_TRUE(waitFor([&] { return me->get(QStringLiteral("/api/mod/me")).status == 0; }, 3000));
  // No call lifts the refusal: the port has to come back by itself after the 300 ms, and the long
  // limit leaves room for a slow machine.
  EXPECT_TRUE(waitFor([&] { return me->get(QStringLiteral("/api/mod/me")).status == 200; }, 5000));
}

}  // namespace
}  // namespace standin::testing
