// Requests served once per request id: a repeat of (account, path, rid) gets
// the first success back and acts no more; anything else is a request of its
// own. Run through Service::handle, without sockets.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include "standin/Service.h"

namespace {

// Each test gets a Service of its own, so groups, balances and claims changed in one test don't
// reach the next. The helpers all go through post(), which acts as the signed-in account unless
// another token is given.
class ServedOnce : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::Options o;
    o.lively = false;
    svc = std::make_unique<standin::Service>(o);
    // The token is issued straight from the state, which spares these tests the sign-in steps.
    me = st().issueToken(st().mePub);
  }
  standin::State& st() { return svc->state(); }
  standin::Reply post(const QString& path, const QJsonObject& body, const QString& token = {}) {
    standin::Req r;
    r.method = "POST";
    r.rawPath = path;
    // The path is given both whole and in parts. "/api/mod/grpnew" becomes api, mod, grpnew;
    // skipping empty parts drops the piece before the leading slash.
    r.seg = path.split(u'/', Qt::SkipEmptyParts);
    // An empty token means the default account, so this helper can't send a request without one.
    r.token = token.isEmpty() ? me : token;
    r.json = body;
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    r.contentType = "application/json";
    return svc->handle(r);
  }
  standin::Reply group(const QString& rid, const QString& token = {}) {
    QJsonObject b{{"name", "Клуб"}, {"pubs", QJsonArray{"aN8xK2pQr5Lm"}}};
    // Without an id the key is left out altogether, not sent as an empty string.
    if (!rid.isEmpty()) b.insert("rid", rid);
    return post("/api/mod/grpnew", b, token);
  }
  standin::Reply transfer(const QString& rid, qint64 amt = 100) {
    return post("/api/econ/send", {{"to", "@olga_sokol"}, {"amt", amt}, {"note", ""}, {"rid", rid}});
  }
  qint64 balance() { return st().person(st().mePub)->balance; }
  std::unique_ptr<standin::Service> svc;
  QString me;
};

TEST_F(ServedOnce, ARepeatGetsTheFirstAnswerAndActsOnce) {
  // The seed already holds groups, so the tests compare with this starting count instead of a
  // fixed number.
  const std::size_t groups = st().groups.size();
  const standin::Reply first = group("r1");
  ASSERT_EQ(first.status, 200);
  const standin::Reply again = group("r1");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, first.body) << "the same group's id, not a new group";
  EXPECT_EQ(st().groups.size(), groups + 1);

  EXPECT_NE(group("r2").body, first.body) << "another id is another group";
  EXPECT_EQ(st().groups.size(), groups + 2);
  // Two equal requests without an id add two groups: one from r1, one from r2 and these two make
  // groups + 4.
  group({});
  group({});
  EXPECT_EQ(st().groups.size(), groups + 4) << "without an id every request acts";
}

TEST_F(ServedOnce, TheIdCountsPerAccountAndPath) {
  const std::size_t groups = st().groups.size();
  ASSERT_EQ(group("same").status, 200);
  const QString other = st().issueToken(QStringLiteral("aN8xK2pQr5Lm"));
  ASSERT_EQ(group("same", other).status, 200);
  EXPECT_EQ(st().groups.size(), groups + 2) << "another account's id is its own";

  const qint64 before = balance();
  ASSERT_EQ(transfer("same").status, 200);
  EXPECT_LT(balance(), before) << "the same id on another path acts";
}

TEST_F(ServedOnce, ARefusalIsNotKeptSoTheSameIdMayActLater) {
  st().person(st().mePub)->balance = 50;
  const standin::Reply refused = transfer("big", 100);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(balance(), 50);
  st().person(st().mePub)->balance = 1000;  // topped up meanwhile
  EXPECT_EQ(transfer("big", 100).status, 200);
  // Strictly below 900, so the sender pays more than the amount sent.
  EXPECT_LT(balance(), 1000 - 100);

  // A refusal answered with a success status is a refusal too.
  const std::size_t groups = st().groups.size();
  // The same body with the same id is posted twice; only the official flag of the invited person
  // changes in between, so the second outcome can't come from a different request.
  const QJsonObject withTeam{{"name", "С командой"}, {"pubs", QJsonArray{"tM2nB5vC8xZa"}}, {"rid", "team"}};
  const standin::Reply official = post("/api/mod/grpnew", withTeam);
  EXPECT_EQ(official.status, 200);
  // The status is 200 here, so only the error in the body tells the refusal from a success.
  EXPECT_TRUE(official.body.contains("error"));
  EXPECT_EQ(st().groups.size(), groups);
  st().person(QStringLiteral("tM2nB5vC8xZa"))->official = false;
  EXPECT_FALSE(post("/api/mod/grpnew", withTeam).body.contains("error"));
  EXPECT_EQ(st().groups.size(), groups + 1) << "a refused id was not kept";
}

TEST_F(ServedOnce, AnUploadCarriesItsIdInTheQuery) {
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(Qt::white);
  QByteArray jpeg;
  QBuffer buf(&jpeg);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPEG");
  // The body is the picture itself and leaves no room for a JSON rid, so the id travels in the
  // query next to the pack.
  auto pay = [&](const QString& query) {
    standin::Req r;
    r.method = "POST";
    r.rawPath = "/api/mod/velto/pay";
    r.seg = {"api", "mod", "velto", "pay"};
    r.query = QUrlQuery(query);
    r.token = me;
    r.body = jpeg;
    r.contentType = "image/jpeg";
    return svc->handle(r);
  };
  ASSERT_EQ(pay("pack=m&rid=u1").status, 200);
  ASSERT_EQ(pay("pack=m&rid=u1").status, 200);
  EXPECT_EQ(st().payClaims.size(), 1u) << "the staff check one screenshot";
  ASSERT_EQ(pay("pack=m&rid=u2").status, 200);
  EXPECT_EQ(st().payClaims.size(), 2u);
}

}  // namespace
