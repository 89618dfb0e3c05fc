// Net over the real transport against small loopback servers: what leaves
// the machine on redirects, and how much of an answer a download takes in.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "LocalHttp.h"
#include "core/FakeTransport.h"
#include "core/Net.h"

using namespace core;
using testhttp::Seen;
using testhttp::Server;

namespace {

class NetWire : public ::testing::Test {
 protected:
  void useHost(const Server& s) {
    net.configure({s.base()}, std::make_shared<QtTransport>());
    net.setToken(QString("s3cret"));
  }
  template <class T>
  void finish(async::Task<T>& t) {
    ASSERT_TRUE(testhttp::waitFor([&] { return t.done(); }));
  }
  static bool carriesSession(const Seen& r) {
    return r.headers.contains("authorization") || r.headers.value("cookie").contains("rerar_t");
  }

  Net net;
};

TEST_F(NetWire, TheSessionNeverFollowsARedirectToAnotherOrigin) {
  Server elsewhere([](const Seen&) { return testhttp::answer(200, "{}"); });
  Server service([&](const Seen& r) {
    if (r.path.startsWith("/api/home")) return testhttp::answer(200, "{\"ok\":1}");
    if (r.path.startsWith("/api/same")) return testhttp::redirect("/api/home");
    return testhttp::redirect(elsewhere.base() + "/stolen");
  });
  useHost(service);

  // Every road that sets the session headers: calls (GET and POST), uploads,
  // byte downloads and the request handed to players.
  auto get = net.call("/api/mod/me");
  finish(get);
  EXPECT_THROW(get.result(), ApiError);
  auto post = net.call("/api/mod/dm/p1", QJsonObject{{"text", "x"}});
  finish(post);
  EXPECT_THROW(post.result(), ApiError);
  auto up = net.upload("/api/mod/att?cap=", "jpeg bytes", "image/jpeg");
  finish(up);
  EXPECT_THROW(up.result(), ApiError);
  auto pic = net.bytes("/api/mod/att/1");
  finish(pic);
  EXPECT_FALSE(pic.result());

  auto streamed = net.authedRequest("/api/mod/att/2");
  ASSERT_TRUE(streamed);
  QNetworkAccessManager player;  // as a media player would fetch it
  QNetworkReply* reply = player.get(streamed->request());
  ASSERT_TRUE(testhttp::waitFor([&] { return reply->isFinished(); }));
  reply->deleteLater();

  EXPECT_GE(service.seen().size(), 5);
  for (const Seen& r : service.seen()) EXPECT_TRUE(carriesSession(r)) << r.path.constData();
  for (const Seen& r : elsewhere.seen()) EXPECT_FALSE(carriesSession(r)) << r.method.constData() << " " << r.path.constData();

  // Within the service's own origin a redirect is still followed, session and all.
  auto same = net.call("/api/same");
  finish(same);
  EXPECT_EQ(same.result().int_(u"ok"), 1);
  ASSERT_FALSE(service.seen().isEmpty());
  EXPECT_EQ(service.seen().last().path, "/api/home");
  EXPECT_TRUE(carriesSession(service.seen().last()));
}

TEST_F(NetWire, DownloadsPastTheCapOfTheirKindStopAndAskNoOtherHost) {
  const qint64 avatarCap = Net::downloadCap(Net::Download::Avatar);
  EXPECT_LT(avatarCap, Net::downloadCap(Net::Download::Picture));
  EXPECT_LE(Net::downloadCap(Net::Download::Picture), Net::downloadCap(Net::Download::Document));
  EXPECT_GT(Net::downloadCap(Net::Download::Voice), 0);

  struct Case {
    const char* name;
    qint64 size;
    bool announced;  // a Content-Length comes with it
    bool taken;
  } cases[] = {
      {"within the cap", avatarCap, true, true},
      {"announced past the cap", avatarCap + 1, true, false},
      {"far past the cap, length announced", 4 * avatarCap, true, false},
      {"past the cap, no length announced", 3 * avatarCap, false, false},
  };
  for (const auto& c : cases) {
    const QByteArray body(c.size, 'x');
    Server service([&](const Seen&) { return testhttp::answer(200, body, {}, c.announced); });
    useHost(service);
    auto t = net.bytes("/api/mod/avatar/k?v=1", Net::Download::Avatar);
    finish(t);
    EXPECT_EQ(t.result().has_value(), c.taken) << c.name;
    if (c.taken) EXPECT_EQ(t.result()->size(), c.size) << c.name;
    EXPECT_EQ(service.seen().size(), 1) << c.name;  // the same host list: no second try
  }

  // A transport that hands over more than was asked for is refused as well.
  auto fake = std::make_shared<FakeTransport>();
  fake->onRequest([&](const HttpRequest& r) {
    EXPECT_EQ(r.maxBytes, Net::downloadCap(Net::Download::Picture));
    return HttpResponse::answer(200, QByteArray(r.maxBytes + 1, 'x'));
  });
  net.configure({"h0", "h1", "h2", "h3"}, fake);
  auto big = net.bytes("/api/mod/att/3");
  finish(big);
  EXPECT_FALSE(big.result());
  EXPECT_EQ(fake->requests().size(), 1u);
}

}  // namespace

namespace {

// The real transport tells how far a body has gone out, up to all of it.
TEST_F(NetWire, AnUploadTellsItsBytesSentUpToTheTotal) {
  Server service([](const Seen&) { return testhttp::answer(200, R"({"ok":1})"); });
  useHost(service);
  const QByteArray body(3 << 20, 'a');
  std::vector<std::pair<qint64, qint64>> seen;
  auto up = net.upload("/api/mod/music/up", body, "audio/mpeg", [&seen](qint64 s, qint64 t) { seen.push_back({s, t}); });
  finish(up);
  EXPECT_EQ(up.result().int_(u"ok"), 1);
  ASSERT_FALSE(seen.empty());
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].first, seen[i - 1].first);
  EXPECT_EQ(seen.back(), std::make_pair(qint64(body.size()), qint64(body.size())));
}

}  // namespace
