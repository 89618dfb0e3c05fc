// Sign-in round trip and the session rules of the stand-in service.
#include "Fixture.h"

namespace standin::testing {
namespace {

// Starts signed out on a real port, because the sign-in steps themselves are under test.
class SignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    Options o;
    o.lively = false;
    svc = std::make_unique<Service>(o);
    // Port 0 lets the system pick a free one, so parallel runs don't collide. The client is made
    // afterwards, as the base address contains the port; a failed start ends the test before its
    // body.
    ASSERT_NE(svc->start(0), 0);
    c = std::make_unique<Client>(svc->baseUrl());
  }
  // Members are destroyed in reverse order, so the client goes before the service it talks to.
  std::unique_ptr<Service> svc;
  std::unique_ptr<Client> c;
};

TEST_F(SignIn, StartConfirmOnThePageThenPollGivesATokenOnce) {
  const Answer start = c->get(QStringLiteral("/api/auth/start?via=max&consent=1&app=1"));
  ASSERT_EQ(start.status, 200);
  const QString nonce = start.rec.str(u"nonce");
  const QString link = start.rec.str(u"link");
  ASSERT_FALSE(nonce.isEmpty());
  ASSERT_TRUE(link.startsWith(svc->baseUrl() + QStringLiteral("/auth/confirm?nonce=")));

  // Not confirmed yet: neither ok nor expired, so the app keeps polling.
  const Answer waiting = c->get(QStringLiteral("/api/auth/poll?nonce=") + nonce);
  EXPECT_FALSE(waiting.rec.bool_(u"ok"));
  EXPECT_FALSE(waiting.rec.bool_(u"expired"));

  // The page names the provider and offers one button that posts the nonce.
  const QString path = link.mid(svc->baseUrl().size());
  const Answer page = c->get(path);
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.type.startsWith("text/html"));
  EXPECT_TRUE(QString::fromUtf8(page.body).contains(QStringLiteral("Вход через MAX")));
  EXPECT_TRUE(QString::fromUtf8(page.body).contains(QStringLiteral("Подтвердить вход")));
  // Confirming is a form post with the nonce in its body; merely opening the page above confirms
  // nothing.
  const Answer confirmed = c->upload(QStringLiteral("/auth/confirm"), "nonce=" + nonce.toUtf8(),
                                     "application/x-www-form-urlencoded");
  EXPECT_EQ(confirmed.status, 200);
  EXPECT_TRUE(QString::fromUtf8(confirmed.body).contains(QStringLiteral("Вход подтверждён")));

  const Answer done = c->get(QStringLiteral("/api/auth/poll?nonce=") + nonce);
  ASSERT_TRUE(done.rec.bool_(u"ok"));
  // Stored in the client so that the request to /api/mod/me at the end runs as the new session.
  c->token = done.rec.str(u"token");
  ASSERT_FALSE(c->token.isEmpty());

  // The nonce is spent with its token.
  EXPECT_TRUE(c->get(QStringLiteral("/api/auth/poll?nonce=") + nonce).rec.bool_(u"expired"));

  const Answer me = c->get(QStringLiteral("/api/mod/me"));
  ASSERT_EQ(me.status, 200);
  EXPECT_TRUE(me.rec.bool_(u"auth"));
  // One of the three access flags is enough; the test doesn't fix which one the demo account has.
  EXPECT_TRUE(me.rec.bool_(u"mod") || me.rec.bool_(u"lite") || me.rec.bool_(u"admin"));
  EXPECT_EQ(me.rec.str(u"cur"), QStringLiteral("ЦЮ"));
  EXPECT_FALSE(me.rec.str(u"pub").isEmpty());
}

TEST_F(SignIn, StartRefusals) {
  const Answer noConsent = c->get(QStringLiteral("/api/auth/start?app=1"));
  EXPECT_EQ(noConsent.status, 400);
  EXPECT_FALSE(noConsent.rec.str(u"error").isEmpty());
  EXPECT_TRUE(noConsent.rec.str(u"nonce").isEmpty());

  // An unknown nonce and a missing one both read as expired, so a poll with either has a definite
  // end instead of waiting on.
  EXPECT_TRUE(c->get(QStringLiteral("/api/auth/poll?nonce=nope")).rec.bool_(u"expired"));
  EXPECT_TRUE(c->get(QStringLiteral("/api/auth/poll")).rec.bool_(u"expired"));
  // A stale or unknown confirmation link says so instead of confirming anything.
  EXPECT_EQ(c->get(QStringLiteral("/auth/confirm?nonce=nope")).status, 410);
}

TEST_F(SignIn, AnUnconfirmedLinkExpiresAfterTenMinutes) {
  qint64 now = 1'800'000'000'000;
  // The service reads its clock through this function, which returns the local variable by
  // reference. Raising now moves time without waiting. It must be set before the nonce is made, so
  // that both ends of the interval use the same clock.
  svc->state().nowMs = [&] { return now; };
  const QString nonce = c->get(QStringLiteral("/api/auth/start?consent=1&app=1")).rec.str(u"nonce");
  now += 10 * 60 * 1000;
  // Exactly 600000 ms after the start the nonce is still good; one millisecond more and it is
  // gone. The limit itself belongs to the valid time.
  EXPECT_FALSE(c->get(QStringLiteral("/api/auth/poll?nonce=") + nonce).rec.bool_(u"expired"));
  now += 1;
  // An expired nonce is refused on all three ways in: the page, the direct confirm call and the
  // poll.
  EXPECT_EQ(c->get(QStringLiteral("/auth/confirm?nonce=") + nonce).status, 410);
  EXPECT_FALSE(svc->confirm(nonce));
  EXPECT_TRUE(c->get(QStringLiteral("/api/auth/poll?nonce=") + nonce).rec.bool_(u"expired"));
}

TEST_F(SignIn, AutoConfirmGivesTheTokenAtTheFirstPoll) {
  Options o;
  o.autoConfirm = true;
  o.lively = false;
  // A second service on its own port, because the fixture's was started without autoConfirm.
  Service auto_(o);
  ASSERT_NE(auto_.start(0), 0);
  Client a(auto_.baseUrl());
  const QString nonce = a.get(QStringLiteral("/api/auth/start?consent=1&app=1")).rec.str(u"nonce");
  const Answer poll = a.get(QStringLiteral("/api/auth/poll?nonce=") + nonce);
  EXPECT_TRUE(poll.rec.bool_(u"ok"));
  EXPECT_FALSE(poll.rec.str(u"token").isEmpty());
}

TEST_F(SignIn, ModPathsNeedAKnownTokenInHeaderOrCookie) {
  const QString token = c->signIn(*svc);
  ASSERT_FALSE(token.isEmpty());
  // The token is cleared from the client so that the headers of each case are all that can
  // identify the session.
  c->token.clear();

  struct Case {
    const char* name;
    QList<std::pair<QByteArray, QByteArray>> headers;
    int status;
  };
  const QList<Case> cases{
      {"nothing", {}, 401},
      {"unknown bearer", {{"Authorization", "Bearer deadbeef"}}, 401},
      {"empty bearer", {{"Authorization", "Bearer "}}, 401},
      {"unknown cookie", {{"Cookie", "rerar_t=deadbeef"}}, 401},
      {"bearer", {{"Authorization", "Bearer " + token.toUtf8()}}, 200},
      {"cookie alone", {{"Cookie", "theme=dark; rerar_t=" + token.toUtf8()}}, 200},
  };
  for (const QString& path : {QStringLiteral("/api/mod/me"), QStringLiteral("/api/mod/dm"),
                             QStringLiteral("/api/mod/chat?after=0"), QStringLiteral("/api/mod/avatar/x")}) {
    for (const Case& k : cases) {
      const Answer a = c->get(path, k.headers);
      if (k.status == 401) {
        EXPECT_EQ(a.status, 401) << k.name << " " << path.toStdString();
        EXPECT_FALSE(a.rec.str(u"error").isEmpty()) << k.name;
      } else {
        // Any status but 401 will do, as only access is tested: the made-up avatar id has no
        // picture to return even with a good token.
        EXPECT_NE(a.status, 401) << k.name << " " << path.toStdString();
      }
    }
  }

  // After the logout the same token is gone.
  c->token = token;
  // Logging out needs the token restored above; the following request sends the same one and must
  // be refused.
  EXPECT_EQ(c->post(QStringLiteral("/api/logout"), {}).status, 200);
  EXPECT_EQ(c->get(QStringLiteral("/api/mod/me")).status, 401);
}

TEST_F(SignIn, OnlyLoopbackAndAStablePort) {
  // The service answers on 127.0.0.1 and reports the port it took.
  EXPECT_TRUE(svc->baseUrl().startsWith(QStringLiteral("http://127.0.0.1:")));
  EXPECT_EQ(c->get(QStringLiteral("/")).status, 200);
  // Asked without a token, an unknown path outside /api/mod gives 404 and not 401, so the token
  // check doesn't cover it.
  EXPECT_EQ(c->get(QStringLiteral("/api/nothing")).status, 404);
}

}  // namespace
}  // namespace standin::testing
