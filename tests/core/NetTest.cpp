/*
 * Drives Net against a scripted transport and checks which hosts it asks, when it moves on to the
 * next one and what the caller gets in the end. Tests queue answers on the fake transport, start a
 * call, an upload or a download, run the task to its end on a virtual clock, then look at the
 * outcome and the recorded requests. The answers must be queued before the request starts, since
 * an empty script refuses the connection. Many tests are tables run through expectOutcomes, which
 * rebuilds the transport for each case. The rest cover the request headers, progress reports, size
 * limits, work on pool threads and the host setting.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <algorithm>
#include <QJsonDocument>
#include <QThread>

#include "async/Testing.h"
#include "core/FakeTransport.h"
#include "core/Net.h"

using namespace core;
using Resp = HttpResponse;

namespace {

// Holds one Net with four hosts and the fake transport behind it. The tests reach the transport
// through fake, which is shared with Net, so both see the same script and the same recorded
// requests.
class NetTest : public ::testing::Test {
 protected:
  // Also called between the cases of a table: a new transport drops the unused answers and the
  // recorded requests of the case before.
  void SetUp() override {
    fake = std::make_shared<FakeTransport>();
    net.configure({"h0", "h1", "h2", "h3"}, fake);
  }

  // Runs a task to its end; returns the error text kind for easy tables.
  template <class T>
  void run(async::Task<T>& t) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test would
    // carry on with an unfinished task.
    ASSERT_TRUE(async::runUntilDone(t, &clock.get()));
  }

  // The order is the order of the requests, and a host asked twice appears twice.
  QStringList hostsTried() const {
    QStringList out;
    for (const auto& r : fake->requests()) out << r.url.host();
    return out;
  }

  // Only declared here because it holds an Outcome, which is defined after the class.
  struct Case;
  // Scripts each case's answers host by host, runs the request and checks
  // its outcome and how many hosts it tried.
  template <class Make>
  void expectOutcomes(const std::vector<Case>& cases, Make make);

  // Declared before net, so the virtual time is in place when Net is built and lasts until after
  // it is destroyed.
  async::ScopedVirtualClock clock;
  std::shared_ptr<FakeTransport> fake;
  Net net;
};

// What a finished call produced, flattened for comparison.
struct Outcome {
  QString kind;  // "ok", "api", "auth", "cancelled"
  int code = 0;
  QString text;
  // The service's own word: its document carried an "error" text.
  bool own = false;
};

// Turns the three ways a request can fail, and success, into one comparable value. result() throws
// the task's error, so it is called inside the try.
template <class T>
Outcome outcomeOf(async::Task<T>& t) {
  try {
    auto r = t.result();
    // The canonical form makes the comparison independent of spacing and key order in the scripted
    // answer.
    return {"ok", 0, QString::fromUtf8(canonical(r.raw()))};
  } catch (const ApiError& e) {
    return {"api", e.code, e.message, e.own};
  } catch (const AuthError&) {
    // The end of a session carries neither a code nor a text, so a table expects zero and an empty
    // text for it.
    return {"auth", 0, {}};
  } catch (const async::Cancelled&) {
    return {"cancelled", 0, {}};
  }
}

// One row of a table. Answers beyond the expected number of tries are deliberate: if Net wrongly
// moved on, it would meet a success there and the outcome would change.
struct NetTest::Case {
  const char* name;
  std::vector<Resp> answers;  // per host, in try order
  Outcome want;
  int tries;
};

template <class Make>
void NetTest::expectOutcomes(const std::vector<Case>& cases, Make make) {
  for (const auto& c : cases) {
    SetUp();
    for (const auto& a : c.answers) fake->push(a);
    // The request is made only now because a task starts working as soon as it is created, and the
    // script has to be complete by then.
    auto t = make();
    run(t);
    auto got = outcomeOf(t);
    // These checks do not stop the loop, so one bad case is reported by its name and the rest of
    // the table still runs.
    EXPECT_EQ(got.kind, c.want.kind) << c.name;
    EXPECT_EQ(got.code, c.want.code) << c.name;
    EXPECT_EQ(got.text, c.want.text) << c.name;
    EXPECT_EQ(got.own, c.want.own) << c.name;
    EXPECT_EQ(int(fake->requests().size()), c.tries) << c.name;
  }
}

}  // namespace

// A GET ends at a readable JSON object with a status below 500, except a 404 without an "error"
// text or number, which moves on. An empty body counts as {}, so a 204 succeeds while an empty 404
// does not settle anything. Any 5xx, an unreadable body and a failed connection lead to the next
// host.
TEST_F(NetTest, EachAnswerOfAGetCall) {
  // When no host settles the matter, the last failing answer with a status is the one reported. In
  // "an answer after refusals" the second host says 500, the third is cut off and the fourth sends
  // a 200 that is no object; the caller still gets 500. Without such a status, an unreadable
  // answer comes before "no connection", and "no connection" is left for the case where nothing
  // was answered at all.
  expectOutcomes({
      {"ok object", {Resp::answer(200, R"({"a":1})")}, {"ok", 0, R"({"a":1})"}, 1},
      {"empty body is the empty object", {Resp::answer(204)}, {"ok", 0, "{}"}, 1},
      {"401 ends the session", {Resp::answer(401, "{}")}, {"auth", 0, {}}, 1},
      {"404 with an error text", {Resp::answer(404, R"({"error":"Нет такого чата"})")}, {"api", 404, "Нет такого чата", true}, 1},
      {"404 with an empty error text", {Resp::answer(404, R"({"error":""})")}, {"api", 404, "Ошибка сервера (404)"}, 1},
      {"404 null error moves on", {Resp::answer(404, R"({"error":null})"), Resp::answer(200, "{}")}, {"ok", 0, "{}"}, 2},
      {"404 html moves on", {Resp::answer(404, "<html/>"), Resp::answer(200, "{}")}, {"ok", 0, "{}"}, 2},
      {"404 empty moves on", {Resp::answer(404), Resp::answer(200, "{}")}, {"ok", 0, "{}"}, 2},
      {"5xx moves on", {Resp::answer(502, R"({"error":"x"})"), Resp::answer(200, "{}")}, {"ok", 0, "{}"}, 2},
      {"array body moves on", {Resp::answer(200, "[1]"), Resp::answer(200, "{}")}, {"ok", 0, "{}"}, 2},
      {"refused moves on", {Resp::notSent(), Resp::answer(200, "{}")}, {"ok", 0, "{}"}, 2},
      {"lost moves on for a GET", {Resp::lost(), Resp::answer(200, "{}")}, {"ok", 0, "{}"}, 2},
      {"400 without text", {Resp::answer(400, R"({"error":""})")}, {"api", 400, "Ошибка сервера (400)"}, 1},
      {"400 with a number", {Resp::answer(400, R"({"error":17})")}, {"api", 400, "17", true}, 1},
      {"non-object body moves on whatever the status", {Resp::answer(429, "<html/>"), Resp::answer(200, "{}")}, {"ok", 0, "{}"}, 2},
      // Hosts that answered with what cannot be read are not "no connection".
      {"all hosts answer arrays",
       {Resp::answer(200, "[]"), Resp::answer(200, "[]"), Resp::answer(200, "[]"), Resp::answer(200, "[]")},
       {"api", 0, "Не получилось прочитать ответ сервера"},
       4},
      {"an answer cut short after refusals",
       {Resp::notSent(), Resp::lost(), Resp::notSent(), Resp::answer(200, R"({"a":[1,)")},
       {"api", 0, "Не получилось прочитать ответ сервера"}, 4},
      // A server that answered is not "no connection": its refusal is reported.
      {"500 everywhere",
       {Resp::answer(500), Resp::answer(500, "<html/>"), Resp::answer(500, "{}"), Resp::answer(500)},
       {"api", 500, "Ошибка сервера (500)"},
       4},
      {"the last answer with a status is told, with its text",
       {Resp::answer(502, R"({"error":"старый"})"), Resp::answer(503, R"({"error":"Сервер занят"})"), Resp::notSent(),
        Resp::notSent()},
       {"api", 503, "Сервер занят", true},
       4},
      {"an answer after refusals",
       {Resp::notSent(), Resp::answer(500, "<html/>"), Resp::lost(), Resp::answer(200, "[]")},
       {"api", 500, "Ошибка сервера (500)"},
       4},
      {"404 everywhere", {Resp::answer(404), Resp::answer(404), Resp::answer(404), Resp::answer(404)},
       {"api", 404, "Ошибка сервера (404)"}, 4},
      {"no host answered", {Resp::notSent(), Resp::lost(), Resp::notSent(), Resp::lost()},
       {"api", 0, "Нет связи с сервером"}, 4},
  }, [this] { return net.call("/api/mod/me"); });
}

// Repeating a POST could carry out the action twice, so this table allows another host only after
// a request that was not sent or after a 503. Anything else stops at once, even a bare 404 or a
// 502 that a GET would move past.
TEST_F(NetTest, PostsMoveOnOnlyWhenTheServiceProvablyDidNotGetThem) {
  // In the last case the 503 lets the POST go on, but the unreadable 200 then ends it and its
  // error is reported, not the earlier 503. After 503 from all four hosts the text comes from the
  // last answer, the one that has a text.
  expectOutcomes({
      {"refused then ok", {Resp::notSent(), Resp::answer(200, R"({"id":5})")}, {"ok", 0, R"({"id":5})"}, 2},
      {"503 then ok", {Resp::answer(503, "<html/>"), Resp::answer(200, "{}")}, {"ok", 0, "{}"}, 2},
      {"lost answer stops", {Resp::lost(), Resp::answer(200, "{}")}, {"api", 0, "Нет связи с сервером"}, 1},
      {"500 stops", {Resp::answer(500, R"({"error":"упало"})")}, {"api", 500, "упало", true}, 1},
      {"502 without text stops", {Resp::answer(502, "")}, {"api", 502, "Ошибка сервера (502)"}, 1},
      {"404 without text stops", {Resp::answer(404, "{}")}, {"api", 404, "Ошибка сервера (404)"}, 1},
      {"html 200 stops", {Resp::answer(200, "<html/>")}, {"api", 0, "Не получилось прочитать ответ сервера"}, 1},
      {"html 500 stops and says what the server said", {Resp::answer(500, "<html/>")},
       {"api", 500, "Ошибка сервера (500)"}, 1},
      {"503 everywhere",
       {Resp::answer(503, "<html/>"), Resp::answer(503), Resp::answer(503), Resp::answer(503, R"({"error":"Позже"})")},
       {"api", 503, "Позже", true},
       4},
      {"503 then an html 200 may have been taken", {Resp::answer(503), Resp::answer(200, "<html/>")},
       {"api", 0, "Не получилось прочитать ответ сервера"}, 2},
  }, [this] { return net.call("/api/mod/dm/x", QJsonObject{{"kind", "text"}, {"text", "привет"}}); });
}

// A host list that names one host more than once: a refusal of the service
// itself (a 500, a 429 page) is not asked again of the same host at once;
// what only a gateway or the connection failed at may be.
TEST_F(NetTest, TheSameHostIsNotAskedAgainAfterTheServiceRefused) {
  // The field asked lists the hosts in request order, so a repeated name means that the same host
  // was asked twice.
  struct Case {
    const char* name;
    std::vector<Resp> answers;
    QStringList asked;
  } cases[] = {
      {"500 everywhere", {Resp::answer(500), Resp::answer(500)}, {"h0", "h1"}},
      {"429 page", {Resp::answer(429, "<html/>"), Resp::answer(200, "{}")}, {"h0", "h1"}},
      {"gateway failures move on", {Resp::answer(502), Resp::answer(200, "{}")}, {"h0", "h0"}},
      {"no connection moves on", {Resp::notSent(), Resp::notSent(), Resp::notSent(), Resp::notSent()},
       {"h0", "h0", "h1", "h1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake = std::make_shared<FakeTransport>();
    // Each host stands twice in a row. After a 500 from h0 its second entry is skipped and h1 is
    // next, so four entries give two requests; after a 502 the second h0 entry is used.
    net.configure({"h0", "h0", "h1", "h1"}, fake);
    for (const auto& a : c.answers) fake->push(a);
    auto t = net.call("/api/mod/bots");
    run(t);
    EXPECT_EQ(hostsTried(), c.asked);
  }
}

TEST_F(NetTest, HostOrderIsStickyAndOnlySuccessMovesIt) {
  fake->push(Resp::notSent());
  fake->push(Resp::answer(200, "{}"));
  auto a = net.call("/a");
  run(a);
  EXPECT_EQ(hostsTried(), (QStringList{"h0", "h1"}));
  // The host that answered is remembered, and the next call begins there.
  EXPECT_EQ(net.hostIdx(), 1);

  // Clears the recorded requests as well, so hostsTried() below shows just the next call.
  fake->clear();
  fake->push(Resp::answer(403, R"({"error":"нет"})"));
  auto b = net.call("/b");
  run(b);
  EXPECT_EQ(outcomeOf(b).code, 403);
  EXPECT_EQ(hostsTried(), (QStringList{"h1"}));
  EXPECT_EQ(net.hostIdx(), 1);  // a 4xx error leaves the remembered host

  // From host 3 the tries wrap around: 3, 0, 1, 2.
  fake->clear();
  // Starting from host 1, the three refusals use up hosts 1, 2 and 3, and the success falls to
  // host 0.
  for (int i = 0; i < 3; ++i) fake->push(Resp::notSent());
  fake->push(Resp::answer(200, "{}"));
  auto c = net.call("/c");
  run(c);
  EXPECT_EQ(net.hostIdx(), 0);
  fake->clear();
  // Starting from host 0, three failures leave host 3 to answer, which sets up the last check.
  for (int i = 0; i < 3; ++i) fake->push(Resp::answer(500));
  fake->push(Resp::answer(200, "{}"));
  auto d = net.call("/d");
  run(d);
  // An ASSERT, because the expected order below holds only if the call starts at host 3.
  ASSERT_EQ(net.hostIdx(), 3);
  fake->clear();
  for (int i = 0; i < 4; ++i) fake->push(Resp::notSent());
  auto e = net.call("/e");
  run(e);
  EXPECT_EQ(hostsTried(), (QStringList{"h3", "h0", "h1", "h2"}));
  EXPECT_EQ(net.hostIdx(), 3);  // failures never move it
}

TEST_F(NetTest, RequestHeadersMethodsAndSessions) {
  // A handler answers each request as it comes, so no script has to match the number of calls.
  fake->onRequest([](const HttpRequest&) { return Resp::answer(200, "{}"); });
  auto get = net.call("/api/mod/chat?after=5");
  run(get);
  net.setToken(QString("tok"));
  // The body makes this a POST. No session is named, and the timeout of 40 seconds is what selects
  // the slow one.
  auto post = net.call("/api/mod/typing", QJsonObject{{"on", true}}, std::nullopt, 40);
  run(post);
  net.setToken(QString(""));
  // No body, so this is a GET; its 25 seconds would not select the slow session by themselves, so
  // the result shows the caller's choice.
  auto own = net.call("/api/mod/notify", std::nullopt, Session::Slow, 25);
  run(own);

  // Stops the test here if the count is wrong, since the lines below index into the list.
  ASSERT_EQ(fake->requests().size(), 3u);
  const auto& g = fake->requests()[0];
  EXPECT_EQ(g.method, "GET");
  EXPECT_EQ(g.url.toString(), "https://h0/api/mod/chat?after=5");
  EXPECT_EQ(g.header("Accept"), "application/json");
  EXPECT_TRUE(g.header("User-Agent").startsWith("PELKO-LO-Messenger/"));
  EXPECT_TRUE(g.header("User-Agent").endsWith(" (Linux)"));
  EXPECT_TRUE(g.header("Authorization").isEmpty());
  EXPECT_TRUE(g.header("Content-Type").isEmpty());
  EXPECT_EQ(g.session, Session::Normal);
  // A call without a timeout gets 25 seconds. Callers pass seconds, while the request carries
  // milliseconds.
  EXPECT_EQ(g.timeoutMs, 25'000);

  const auto& p = fake->requests()[1];
  EXPECT_EQ(p.method, "POST");
  EXPECT_EQ(p.body, R"({"on":true})");
  EXPECT_EQ(p.header("Content-Type"), "application/json; charset=utf-8");
  // The token travels twice, as a bearer header and as a cookie.
  EXPECT_EQ(p.header("Authorization"), "Bearer tok");
  EXPECT_EQ(p.header("Cookie"), "rerar_t=tok");
  EXPECT_EQ(p.session, Session::Slow);  // above 30 s

  const auto& o = fake->requests()[2];
  EXPECT_EQ(o.session, Session::Slow);  // the caller's own choice
  EXPECT_TRUE(o.header("Authorization").isEmpty());  // empty token: no headers
  EXPECT_TRUE(o.header("Cookie").isEmpty());
}

TEST_F(NetTest, CancelStopsAtOnceWithoutTryingOtherHosts) {
  fake->setDelayMs(5000);
  fake->onRequest([](const HttpRequest&) { return Resp::answer(200, "{}"); });
  auto t = net.call("/slow");
  // Only 100 of the 5000 milliseconds have passed, so the request is under way and its answer
  // cannot have arrived yet.
  clock->advance(100);
  t.cancel();
  run(t);
  EXPECT_EQ(outcomeOf(t).kind, "cancelled");
  // A cancellation must not be taken for a failed host, which would send the request to the next
  // one.
  EXPECT_EQ(fake->requests().size(), 1u);
}

// Tests wait on the count for "the answers arrived": it covers every kind of
// request from its start to its end, however it ends, also while held.
TEST_F(NetTest, RequestsInFlightAreCountedUntilTheyEnd) {
  fake->setDelayMs(1000);
  fake->onRequest([](const HttpRequest& r) {
    // The path decides the answer: "/fails" is refused by each host it reaches, so that call goes
    // through several requests and still counts as one.
    return r.url.path() == "/fails" ? Resp::notSent() : Resp::answer(200, "{}");
  });
  EXPECT_EQ(net.inFlight(), 0);
  // Calls started from here on wait until release(), yet the count has to include them already.
  net.hold();
  auto held = net.call("/held");
  EXPECT_EQ(net.inFlight(), 1) << "a held request counts";
  net.release();
  auto call = net.call("/a");
  auto fails = net.call("/fails");
  auto up = net.upload("/up", "x", "text/plain");
  auto down = net.bytes("/pic");
  auto gone = net.call("/gone");
  // The six are held, call, fails, up, down and gone: one for each task, not for each request sent
  // to a host.
  EXPECT_EQ(net.inFlight(), 6);
  gone.cancel();
  // The task is run after cancel() so that it can finish; the count is checked once it has.
  run(gone);
  EXPECT_EQ(net.inFlight(), 5) << "a cancelled request ends";
  run(held);
  run(call);
  run(fails);
  run(up);
  run(down);
  EXPECT_EQ(outcomeOf(fails).kind, "api");
  // Failure, success and cancellation must each give their place back. A count that stayed above
  // zero would keep a test that waits for it waiting.
  EXPECT_EQ(net.inFlight(), 0);
}

// Uploads follow the same rule as a POST, since a file that was perhaps received must not be sent
// twice: only an unsent request or a 503 leads to another host.
TEST_F(NetTest, UploadOutcomes) {
  // In "503 then refused" three hosts cannot be reached after the first one answered, and the 503
  // is still what the caller hears, not "no connection".
  expectOutcomes({
      {"ok", {Resp::answer(200, R"({"id":"a1"})")}, {"ok", 0, R"({"id":"a1"})"}, 1},
      {"401", {Resp::answer(401)}, {"auth", 0, {}}, 1},
      {"413 with text", {Resp::answer(413, R"({"error":"Слишком большой файл"})")}, {"api", 413, "Слишком большой файл", true}, 1},
      {"500 json stops", {Resp::answer(500, "{}")}, {"api", 500, "Ошибка сервера (500)"}, 1},
      {"503 json moves on", {Resp::answer(503, "{}"), Resp::answer(200, "{}")}, {"ok", 0, "{}"}, 2},
      {"503 html moves on", {Resp::answer(503, "<html/>"), Resp::answer(200, "{}")}, {"ok", 0, "{}"}, 2},
      {"refused everywhere",
       {Resp::notSent(), Resp::notSent(), Resp::notSent(), Resp::notSent()},
       {"api", 0, "Нет связи с сервером"},
       4},
      {"lost stops", {Resp::lost(), Resp::answer(200, "{}")}, {"api", 0, "Нет связи с сервером"}, 1},
      {"html 200 stops", {Resp::answer(200, "<html/>")}, {"api", 0, "Не получилось прочитать ответ сервера"}, 1},
      {"502 stops", {Resp::answer(502, "<html/>")}, {"api", 502, "Ошибка сервера (502)"}, 1},
      {"html 500 stops", {Resp::answer(500, "<html/>")}, {"api", 500, "Ошибка сервера (500)"}, 1},
      {"503 html everywhere",
       {Resp::answer(503, "<html/>"), Resp::answer(503, "<html/>"), Resp::answer(503, "<html/>"),
        Resp::answer(503, "<html/>")},
       {"api", 503, "Ошибка сервера (503)"},
       4},
      {"503 then refused", {Resp::answer(503, "{}"), Resp::notSent(), Resp::notSent(), Resp::notSent()},
       {"api", 503, "Ошибка сервера (503)"}, 4},
      {"503 json everywhere",
       {Resp::answer(503, R"({"error":"Перегружен"})"), Resp::answer(503, "{}"), Resp::answer(503, "{}"),
        Resp::answer(503, R"({"error":"Перегружен"})")},
       {"api", 503, "Перегружен", true},
       4},
  }, [this] { return net.upload("/api/mod/att", QByteArray(10, 'x'), "image/jpeg"); });
  // The transport now is the one from the table's last case, so the request below is the first
  // upload of that case.
  ASSERT_FALSE(fake->requests().empty());
  const auto& r = fake->requests()[0];
  EXPECT_EQ(r.session, Session::Bulk);
  // Uploads get three minutes, against 25 seconds for a call.
  EXPECT_EQ(r.timeoutMs, 180'000);
  EXPECT_EQ(r.header("Content-Type"), "image/jpeg");
}

// What a progress bar is told: a step of at least 1/200 of the total, any
// step back (another host starting over), the end, and nothing unknown.
TEST(UploadProgress, ThrottledReportsKeepWhatABarShows) {
  // Both lists hold pairs of bytes sent and total: what the transport reports, and what may reach
  // the bar.
  struct Case {
    const char* name;
    std::vector<std::pair<qint64, qint64>> in;
    std::vector<std::pair<qint64, qint64>> out;
  } cases[] = {
      {"small steps are held back", {{0, 1000}, {3, 1000}, {4, 1000}, {5, 1000}, {9, 1000}, {10, 1000}},
       {{0, 1000}, {5, 1000}, {10, 1000}}},
      {"the end always", {{0, 1000}, {999, 1000}, {1000, 1000}}, {{0, 1000}, {999, 1000}, {1000, 1000}}},
      {"repeats once", {{1000, 1000}, {1000, 1000}}, {{1000, 1000}}},
      {"a new start", {{600, 1000}, {0, 1000}, {2, 1000}}, {{600, 1000}, {0, 1000}}},
      {"no total yet", {{0, 0}, {10, -1}, {-1, 10}, {1, 10}}, {{1, 10}}},
      {"past the total", {{0, 10}, {12, 10}}, {{0, 10}, {10, 10}}},
      {"tiny bodies, each byte", {{0, 3}, {1, 3}, {2, 3}, {3, 3}}, {{0, 3}, {1, 3}, {2, 3}, {3, 3}}},
  };
  // With a total of 1000 the smallest step is 5: after 0, the reports 3 and 4 are held back and 5
  // passes, then 9 is only 4 further and 10 passes. With a total of 3 the step is less than a
  // byte, so each byte is told. A report of 12 out of 10 is cut to 10.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::pair<qint64, qint64>> got;
    // The wrapper remembers what it last reported, so each case needs a new one.
    Progress p = throttled([&got](qint64 s, qint64 t) { got.push_back({s, t}); });
    for (auto [s, t] : k.in) p(s, t);
    EXPECT_EQ(got, k.out);
  }
  // Wrapping an empty callback gives an empty one, so the caller can still test whether anybody
  // wants progress.
  EXPECT_FALSE(throttled(nullptr));
}

TEST_F(NetTest, UploadProgressRisesToTheTotalAndStartsOverOnTheNextHost) {
  // The body of 100'000 bytes goes out in 1000 steps of 100 bytes, while the smallest step worth
  // telling is 1/200, or 500 bytes. About one report in five should get through.
  fake->setSendSteps(1000);
  int refusedFirst = 0;
  fake->onRequest([&refusedFirst](const HttpRequest&) {
    // The first request meets a 503, one of the answers after which an upload may try another
    // host; the next one succeeds.
    return refusedFirst++ == 0 ? Resp::answer(503, "{}") : Resp::answer(200, R"({"ok":1})");
  });
  std::vector<qint64> seen;
  auto up = net.upload("/api/mod/att", QByteArray(100'000, 'x'), "audio/mpeg",
                        [&seen](qint64 sent, qint64 total) {
                          EXPECT_EQ(total, 100'000);
                          seen.push_back(sent);
                        });
  run(up);
  EXPECT_EQ(up.result().int_(u"ok"), 1);
  ASSERT_EQ(fake->requests().size(), 2u);
  // Each host's exchange rises to the whole body; the bar is told at most
  // 200 steps per exchange, not the transport's thousand.
  const auto restart = std::find(seen.begin() + 1, seen.end(), 100'000);
  // restart points at the first report of the full size, the end of the first exchange. It must
  // exist before the lines below step past it.
  ASSERT_NE(restart, seen.end());
  // Each half has to rise by itself. The whole list does not, because the second host starts again
  // from the beginning.
  EXPECT_TRUE(std::is_sorted(seen.begin(), restart + 1));
  EXPECT_TRUE(std::is_sorted(restart + 1, seen.end()));
  EXPECT_EQ(seen.back(), 100'000);
  // For each exchange that is 200 steps plus the report of zero. The lower bound below catches a
  // throttle that holds back too much.
  EXPECT_LE(seen.size(), 2u * 201u);
  EXPECT_GE(seen.size(), 2u * 100u);
}

// A download gives an optional: the bytes, or nothing when it failed. So callers need no try, and
// the remembered host stays as it was.
TEST_F(NetTest, BytesNeverThrowAndNeverMoveTheHost) {
  fake->push(Resp::answer(500));
  fake->push(Resp::answer(200, "PNG"));
  auto a = net.bytes("/api/mod/att/1");
  run(a);
  ASSERT_TRUE(a.result());
  EXPECT_EQ(*a.result(), "PNG");
  // Host 1 delivered the picture after the 500 from host 0, yet the remembered index is still 0; a
  // call would have moved it.
  EXPECT_EQ(net.hostIdx(), 0);
  EXPECT_EQ(fake->requests()[0].header("Accept"), "*/*");

  fake->clear();
  fake->push(Resp::answer(403));
  auto b = net.bytes("/x");
  run(b);
  // The 403 is an answer, so the download ends with nothing after one request and does not throw.
  EXPECT_FALSE(b.result());
  EXPECT_EQ(fake->requests().size(), 1u);

  fake->clear();
  auto c = net.bytes("/x");  // nothing scripted: every host refuses
  run(c);
  EXPECT_FALSE(c.result());
  EXPECT_EQ(fake->requests().size(), 4u);
}

TEST_F(NetTest, ADownloadEndsAtAnAnswerAndMovesOnOnlyPastFailedHosts) {
  struct Case {
    const char* name;
    Resp first;
    int tries;  // the second host answers with the picture
  };
  // A 4xx is final, even 429 and a page of HTML, and the other hosts are left alone. A 401 gives
  // an empty result here, whereas in a call it ends the session with an AuthError. Server errors
  // and failed connections go on to the second host.
  const Case cases[] = {
      {"404", Resp::answer(404, "<html/>"), 1},
      {"410", Resp::answer(410), 1},
      {"429", Resp::answer(429), 1},
      {"400", Resp::answer(400, "{}"), 1},
      {"401", Resp::answer(401), 1},
      {"403", Resp::answer(403), 1},
      {"500", Resp::answer(500), 2},
      {"502", Resp::answer(502, "<html/>"), 2},
      {"refused", Resp::notSent(), 2},
      {"lost", Resp::lost(), 2},
  };
  for (const auto& c : cases) {
    SetUp();
    fake->push(c.first);
    fake->push(Resp::answer(200, "PNG"));
    auto b = net.bytes("/api/mod/att/1");
    run(b);
    EXPECT_EQ(int(fake->requests().size()), c.tries) << c.name;
    // The second host has the picture, so there is a result exactly when two hosts were asked.
    EXPECT_EQ(b.result().has_value(), c.tries == 2) << c.name;
  }
}

TEST_F(NetTest, JsonAnswersPastTheCapAreRefusedAndLargeOnesParseWhole) {
  // A document as large as the largest real one (a conversation of 600 long
  // messages), well past the size that is parsed off the main thread.
  QJsonArray msgs;
  // The letter takes two bytes in UTF-8, so 600 messages of 4000 letters come to at least
  // 4'800'000 bytes, above the 4'194'304 checked below.
  const QString text = QString(4000, QChar(u'ж'));
  for (int i = 0; i < 600; ++i) msgs.append(QJsonObject{{"id", i}, {"text", text + QString::number(i)}});
  const QByteArray big = QJsonDocument(QJsonObject{{"msgs", msgs}}).toJson(QJsonDocument::Compact);
  // Both bounds guard the test itself: a smaller document would not show the handling of large
  // answers, and one above the cap would be refused.
  ASSERT_GT(big.size(), 4 << 20);
  ASSERT_LT(big.size(), Net::jsonCap());

  fake->push(Resp::answer(200, big));
  // The counter belongs to the class and not to this Net, so other tests may have raised it; only
  // the difference counts.
  const quint64 largeBefore = Net::largeAnswers();
  auto ok = net.call("/api/mod/dm/x?after=0");
  ASSERT_TRUE(async::runUntilDone(ok));  // the parse comes back through the event loop
  // Counted as large: what reading it freed is given back once still.
  EXPECT_EQ(Net::largeAnswers(), largeBefore + 1);
  const Rec r = ok.result();
  ASSERT_EQ(r.arr(u"msgs").size(), 600);
  EXPECT_EQ(r.arr(u"msgs").back().str(u"text"), text + "599");
  // The cap is handed to the transport with the request, which lets it stop an oversized answer
  // before the whole body is in memory.
  EXPECT_EQ(fake->requests()[0].maxBytes, Net::jsonCap());

  // Past the cap: one failed request with a clear text, no other host asked,
  // for calls (GET and POST) and uploads, whether the transport stopped it
  // or the body came whole.
  const QByteArray huge = "{\"a\":\"" + QByteArray(Net::jsonCap(), 'x') + "\"}";
  // The body above is valid JSON and 8 bytes longer than the cap, so its size is the only reason
  // to refuse it.
  const Outcome refused{"api", 0, "Ответ сервера слишком большой"};
  // The first answer arrives whole and the second is stopped by the transport; the caller must not
  // be able to tell them apart. The spare 200 behind each would turn the outcome into a success if
  // Net asked another host.
  for (const Resp& answer : {Resp::answer(200, huge), Resp::tooLarge(200)}) {
    expectOutcomes({{"get", {answer, Resp::answer(200, "{}")}, refused, 1}}, [this] { return net.call("/api/mod/grp/g"); });
    expectOutcomes({{"post", {answer, Resp::answer(200, "{}")}, refused, 1}},
                   [this] { return net.call("/api/mod/grp/g", QJsonObject{{"text", "x"}}); });
    expectOutcomes({{"upload", {answer, Resp::answer(200, "{}")}, refused, 1}},
                   [this] { return net.upload("/api/mod/att", "jpeg", "image/jpeg"); });
  }
}

// A list's call reads its answer, and makes its rows, on a pool thread
// however small the answer is; what cannot be read, or what the list refuses
// as no list, still ends as a failure, and a refusal or an "error" answer is
// never made into rows.
TEST_F(NetTest, ACallThatMakesItsRowsReadsTheAnswerOffTheMainThread) {
  // Collects what the row maker saw. It is held by a shared pointer because the maker runs on
  // another thread and keeps its own reference to it.
  struct Made {
    int onMain = 0;
    QStringList seen;
  };
  struct Case {
    const char* name;
    std::vector<Resp> answers;
    Outcome want;
    int tries;
    QStringList seen;  // the documents `make` was given, in order
  };
  const Outcome unreadable{"api", 0, "Не получилось прочитать ответ сервера"};
  // The maker is given only readable objects that are neither a refusal nor an "error" answer. In
  // "no list anywhere" four hosts answer but it sees three documents, because "[]" is no object
  // and is passed over before that. A 200 with an "error" text is handed to the caller as a
  // success, without any rows made.
  const std::vector<Case> cases = {
      {"a small list", {Resp::answer(200, R"({"items":[1]})")}, {"ok", 0, R"({"items":[1]})"}, 1, {R"({"items":[1]})"}},
      {"an empty body is the empty object, no list",
       {Resp::answer(204), Resp::answer(200, R"({"items":[]})")},
       {"ok", 0, R"({"items":[]})"}, 2, {"{}", R"({"items":[]})"}},
      {"cut short, then a list",
       {Resp::answer(200, R"({"items":[1,)"), Resp::answer(200, R"({"items":[]})")},
       {"ok", 0, R"({"items":[]})"}, 2, {R"({"items":[]})"}},
      {"no list anywhere",
       {Resp::answer(200, R"({"items":5})"), Resp::answer(200, "[]"), Resp::answer(200, R"({"a":1})"),
        Resp::answer(200, R"({"items":"x"})")},
       unreadable, 4, {R"({"items":5})", R"({"a":1})", R"({"items":"x"})"}},
      {"an error text is the caller's to tell", {Resp::answer(200, R"({"error":"Нет"})")},
       {"ok", 0, R"({"error":"Нет"})"}, 1, {}},
      {"a refusal", {Resp::answer(400, R"({"error":"Нельзя","items":[]})")}, {"api", 400, "Нельзя"}, 1, {}},
      {"a failed host", {Resp::answer(500, R"({"items":[]})"), Resp::answer(200, R"({"items":[2]})")},
       {"ok", 0, R"({"items":[2]})"}, 2, {R"({"items":[2]})"}},
  };
  for (const Case& c : cases) {
    SetUp();
    for (const auto& a : c.answers) fake->push(a);
    auto made = std::make_shared<Made>();
    // Taken before the call starts, because inside the maker currentThread() names the thread that
    // runs it.
    QThread* const main = QThread::currentThread();
    auto t = net.callMade("/api/mod/list", [made, main](const Rec& doc) {
      // Counted here and read once the call has ended: the call's end is
      // ordered after the pool's work.
      made->onMain += QThread::currentThread() == main;
      made->seen << QString::fromUtf8(canonical(doc.raw()));
      // The return value is the verdict: false means that the document is no list, and Net then
      // goes on to the next host as it does for an unreadable answer.
      return doc.raw().value("items").isArray();
    });
    run(t);
    const Outcome got = outcomeOf(t);
    EXPECT_EQ(got.kind, c.want.kind) << c.name;
    EXPECT_EQ(got.code, c.want.code) << c.name;
    EXPECT_EQ(got.text, c.want.text) << c.name;
    EXPECT_EQ(int(fake->requests().size()), c.tries) << c.name;
    EXPECT_EQ(made->seen, c.seen) << c.name;
    // Must be zero even for the shortest answers, where reading on the main thread would hardly be
    // noticed.
    EXPECT_EQ(made->onMain, 0) << c.name;
  }
}

TEST_F(NetTest, AuthedRequestUsesTheRememberedHost) {
  // The refusal from h0 moves the remembered host to h1, so the address built below shows whether
  // that host is used.
  fake->push(Resp::notSent());
  fake->push(Resp::answer(200, "{}"));
  auto t = net.call("/x");
  run(t);
  net.setToken(QString("s3cret"));
  // Builds the address and headers for somebody else to send; Net itself sends nothing and chooses
  // no Accept header.
  auto r = net.authedRequest("/api/mod/att/9");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->url.toString(), "https://h1/api/mod/att/9");
  EXPECT_EQ(r->headers.value("Authorization"), "Bearer s3cret");
  EXPECT_EQ(r->headers.value("Cookie"), "rerar_t=s3cret");
  EXPECT_FALSE(r->headers.contains("Accept"));
  // A path that does not form a valid address gives no request at all, so the caller has to check
  // the result.
  EXPECT_FALSE(net.authedRequest("bad path with spaces and \x01"));
}

TEST_F(NetTest, PathsWithPartsThatNameNothingAreNeverRequested) {
  fake->onRequest([](const HttpRequest&) { return Resp::answer(200, "{}"); });
  // A path is refused if any part of it is empty, "." or "..", wherever that part stands.
  // Percent-encoded dots count as dots in either case of the letters, and a query after them does
  // not hide them: "%2E%2e?after=0" is still "..".
  for (const char* p : {"/api/mod/dm/..", "/api/mod/grp/.", "/api/mod/profile/", "/api/mod/dm/%2E%2e?after=0",
                        "/api/mod/dm/../act", ""}) {
    fake->clear();
    auto c = net.call(p, QJsonObject{{"text", "x"}});
    run(c);
    // A refused path ends as an ordinary ApiError, so callers handle it like any other failed
    // request.
    EXPECT_EQ(outcomeOf(c).kind, "api") << p;
    auto u = net.upload(p, "data", "image/jpeg");
    run(u);
    EXPECT_EQ(outcomeOf(u).kind, "api") << p;
    auto b = net.bytes(p);
    run(b);
    EXPECT_FALSE(b.result()) << p;
    EXPECT_FALSE(net.authedRequest(p)) << p;
    // Checked after all four ways of using the path, so none of them may have reached the
    // transport.
    EXPECT_TRUE(fake->requests().empty()) << p;
  }
}

TEST(NetHostsTest, SettingParsing) {
  // The list has four entries whatever the setting: a single host is repeated until it is full,
  // and two names are stretched to four as well.
  EXPECT_EQ(Net::parseHosts("http://127.0.0.1:8080"),
            (QStringList{"http://127.0.0.1:8080", "http://127.0.0.1:8080", "http://127.0.0.1:8080", "http://127.0.0.1:8080"}));
  EXPECT_EQ(Net::parseHosts("a.example, b.example").size(), 4);
  EXPECT_EQ(Net::parseHosts(" , ").size(), 4);  // empty: built-in list

}

TEST(NetHostsTest, LoopbackOnlyForPlainHttp) {
  auto fake = std::make_shared<FakeTransport>();
  Net net({"http://evil.example:81", "http://localhost:9", "http://[::1]:7", "api.example:8443"}, fake);
  async::ScopedVirtualClock clock;
  auto t = net.call("/p");  // all refuse: every host is tried once
  ASSERT_TRUE(async::runUntilDone(t, &clock.get()));
  QStringList urls;
  for (const auto& r : fake->requests()) urls << r.url.toString();
  // Plain http stays only for localhost and [::1]. The first host asked for it too, but is turned
  // to https with its port 81 kept, and a host without a scheme gets https.
  EXPECT_EQ(urls, (QStringList{"https://evil.example:81/p", "http://localhost:9/p", "http://[::1]:7/p",
                               "https://api.example:8443/p"}));
}
