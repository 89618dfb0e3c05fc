// Which failures of a request say that it may have been served: only then
// does a screen reload before offering another try.
#include <gtest/gtest.h>

#include "async/Testing.h"
#include "core/FakeTransport.h"
#include "core/Net.h"

using namespace core;

namespace {

TEST(NetLost, OnlyAnAnswerThatMayHaveFollowedAServedRequestIsLost) {
  // One answer for each of the four hosts below, so these cases play through the whole host list.
  const std::vector<HttpResponse> noHost(4, HttpResponse::notSent());
  const std::vector<HttpResponse> cutEverywhere(4, HttpResponse::lost());
  // Each case lists as many answers as requests it expects. The rule they trace: for a post or an
  // upload, a cut connection, an unreadable success and statuses 502, 503 and 504 leave it open
  // whether the service acted, even if a JSON error text came along. A plain refusal such as 400
  // or 500 does not, nor does a get that was cut off four times.
  struct Case {
    const char* name;
    bool post;
    bool upload;
    std::vector<HttpResponse> answers;  // host by host
    bool lost;
  } cases[] = {
      {"post cut off after it was sent", true, false, {HttpResponse::lost()}, true},
      {"post answered with a success cut short", true, false, {HttpResponse::answer(200, R"({"ok":tr)")}, true},
      {"post that reached no host", true, false, noHost, false},
      {"post refused with a page", true, false, {HttpResponse::answer(500, "<html>")}, false},
      {"post failed at a gateway", true, false, {HttpResponse::answer(502, "<html>")}, true},
      {"post timed out at a gateway", true, false, {HttpResponse::answer(504, R"({"error":"x"})")}, true},
      {"post unavailable on every host", true, false, std::vector<HttpResponse>(4, HttpResponse::answer(503)), true},
      {"post refused", true, false, {HttpResponse::answer(400, R"({"error":"Нельзя"})")}, false},
      {"get whose every try was cut off", false, false, cutEverywhere, false},
      {"upload cut off after it was sent", false, true, {HttpResponse::lost()}, true},
      {"upload answered with a success cut short", false, true, {HttpResponse::answer(200, "{")}, true},
      {"upload that reached no host", false, true, noHost, false},
      {"upload failed at a gateway", false, true, {HttpResponse::answer(502)}, true},
      {"upload refused", false, true, {HttpResponse::answer(413, R"({"error":"Большой"})")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    async::ScopedVirtualClock clock;
    auto fake = std::make_shared<FakeTransport>();
    Net net({"h0", "h1", "h2", "h3"}, fake);
    for (const auto& a : c.answers) fake->push(a);
    // A body turns the call into a POST and none leaves it a GET; uploads do not use this value.
    const auto body = c.post ? std::optional<QJsonObject>(QJsonObject{{"name", "x"}}) : std::nullopt;
    auto t = c.upload ? net.upload("/api/mod/att", "bytes", "image/jpeg") : net.call("/api/mod/grpnew", body);
    ASSERT_TRUE(async::runUntilDone(t, &clock.get()));
    try {
      (void)t.result();
      // Reached when result() does not throw, which would mean the request succeeded; each case
      // here has to end in an ApiError.
      ADD_FAILURE() << "the request failed";
    } catch (const ApiError& e) {
      EXPECT_EQ(e.lost, c.lost);
      // Catches a repeat on another host: after a single lost POST a second request would make
      // this count 2 instead of 1.
      EXPECT_EQ(fake->requests().size(), c.answers.size()) << "no other host was asked";
    }
  }
}

}  // namespace
