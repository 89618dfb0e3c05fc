// Start-up, boot, the account check, sign-in, the call wrapper, the toast and
// sign-out of the view model.
#include <QFile>
#include <QTemporaryDir>

#include "VmFixture.h"
#include "core/Tabs.h"

using namespace vmtest;
using core::Conv;

namespace {

class AppVmBoot : public VmFixture {};

TEST_F(AppVmBoot, WithoutATokenNothingIsAsked) {
  for (QString stored : {QString(), QString("")}) {
    vault.set(stored);
    makeVm();
    vm->init();
    settle(5000);
    EXPECT_FALSE(vm->authed());
    EXPECT_FALSE(vm->booting());
    EXPECT_FALSE(vm->intro());
    EXPECT_TRUE(fake->requests().empty());
  }
}

TEST_F(AppVmBoot, StoredValuesAreReadAtStartUp) {
  settings.setStrings("pins", {"g:", "d:p1"});
  settings.setStrings("mutes", {"p:g1"});
  settings.setStrings("hints_seen", {"chats"});
  settings.setValue("seen_g", 42);
  makeVm();
  vm->init();
  EXPECT_EQ(vm->pins(), (QSet<QString>{"g:", "d:p1"}));
  EXPECT_EQ(vm->mutes(), (QSet<QString>{"p:g1"}));
  EXPECT_EQ(vm->hintsSeen(), (QSet<QString>{"chats"}));
  EXPECT_EQ(vm->seenG(), 42);
}

// The account is asked first; once it answered for the session, the chat
// list, the general chat and the people go out together (group chats after
// the direct ones, so a refused session stops before them).
TEST_F(AppVmBoot, BootRunsItsStepsInOrderAndStartsTheLoop) {
  bootRoutes();
  vault.set("tok");
  makeVm();
  vm->init();
  EXPECT_TRUE(vm->authed());
  EXPECT_TRUE(vm->intro());  // "intro_done" not stored
  EXPECT_TRUE(vm->booting());
  settle();
  const QStringList sent = paths();
  ASSERT_EQ(sent.size(), 5);
  EXPECT_EQ(sent.first(), "/api/mod/me");
  QStringList rest = sent.mid(1);
  EXPECT_LT(rest.indexOf("/api/mod/dm"), rest.indexOf("/api/mod/grp"));
  rest.sort();
  EXPECT_EQ(rest, (QStringList{"/api/mod/chat?after=0", "/api/mod/dm", "/api/mod/dm/people", "/api/mod/grp"}));
  EXPECT_EQ(fake->requests().at(0).header("Authorization"), "Bearer tok");
  EXPECT_FALSE(vm->booting());
  ASSERT_TRUE(vm->me());
  EXPECT_EQ(vm->me()->display(), "Я сам");
  EXPECT_EQ(vm->threads().size(), 1);
  EXPECT_EQ(vm->groups().size(), 1);
  EXPECT_EQ(vm->people().size(), 1);
  EXPECT_TRUE(vm->general->loaded);
  EXPECT_TRUE(vm->loopRunning());
  EXPECT_FALSE(vm->offline());
}

// With every answer taking 100 ms the boot takes three round trips (the
// account; the chat list, the general chat and the people together; the group
// chats), not five one after another.
TEST_F(AppVmBoot, BootAsksForTheRestTogetherOnceTheAccountAnswered) {
  bootRoutes();
  fake->setDelayMs(100);
  vault.set("tok");
  makeVm();
  vm->init();
  settle(150);
  EXPECT_TRUE(vm->me());
  EXPECT_EQ(paths().size(), 4);  // the account, then three at once
  settle(200);
  EXPECT_FALSE(vm->booting());
  EXPECT_EQ(vm->threads().size(), 1);
  EXPECT_EQ(vm->groups().size(), 1);
  EXPECT_EQ(vm->people().size(), 1);
  EXPECT_TRUE(vm->general->loaded);
}

// ---- the chat list kept from the last run

class AppVmSnapshot : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    file = dir.filePath("cache/chatlist.json");
  }
  // A run of the app with the snapshot on: init, and the boot to its end.
  void run(const QString& token, qint64 ms = 10'000) {
    vault.set(token);
    makeVm();
    vm->useSnapshot(file);
    vm->init();
    settle(ms);
  }
  void flush() {
    if (vm && vm->snapshot()) vm->snapshot()->settle();
  }
  QTemporaryDir dir;
  QString file;
};

TEST_F(AppVmSnapshot, TheNextStartShowsTheLastListBeforeAnyAnswer) {
  bootRoutes();
  run("tok");
  flush();
  ASSERT_TRUE(QFile::exists(file));
  EXPECT_EQ(QFile(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

  // The next run: the service is slow, yet the list is there at once.
  fake->clear();
  on("/api/mod/dm", R"({"items":[{"peer":{"pub":"p2","name":"Боря"},"ts":9,"last":"new"}]})");
  fake->setDelayMs(300);
  run("tok", 0);
  EXPECT_TRUE(vm->booting());
  ASSERT_TRUE(vm->me());
  EXPECT_EQ(vm->me()->display(), "Я сам");
  ASSERT_EQ(vm->threads().size(), 1);
  EXPECT_EQ(vm->threads().first().peer.pub, "p1");
  EXPECT_EQ(vm->groups().size(), 1);
  // The boot then puts the fresh list in, and the file follows it.
  settle(1000);
  EXPECT_FALSE(vm->booting());
  ASSERT_EQ(vm->threads().size(), 1);
  EXPECT_EQ(vm->threads().first().peer.pub, "p2");
  flush();
  fake->setDelayMs(0);
  run("tok", 0);
  ASSERT_EQ(vm->threads().size(), 1);
  EXPECT_EQ(vm->threads().first().peer.pub, "p2");
}

// A long list keeps its 200 newest chats for the next start, in the order
// they came; of those at the oldest time kept, the first ones.
TEST_F(AppVmSnapshot, ALongListKeepsItsNewestChats) {
  bootRoutes();
  QStringList items, want;
  int ties = 2;  // three chats at time 133, the oldest kept: the first two
  for (int i = 0; i < 600; ++i) {
    const int ts = (i * 37) % 600 / 3;  // 0 to 199, each three times, mixed
    items << QStringLiteral(R"({"peer":{"pub":"p%1","name":"N%1"},"ts":%2,"last":"x"})").arg(i).arg(ts);
    if (ts > 133 || (ts == 133 && ties-- > 0)) want << QStringLiteral("p%1").arg(i);
  }
  ASSERT_EQ(want.size(), 200);
  on("/api/mod/dm", QStringLiteral(R"({"items":[%1]})").arg(items.join(',')).toUtf8());
  run("tok");
  ASSERT_EQ(vm->threads().size(), 600);
  flush();

  fake->clear();
  fake->setDelayMs(300);
  run("tok", 0);
  QStringList got;
  for (const core::DmThread& t : vm->threads()) got << t.peer.pub;
  EXPECT_EQ(got, want);
}

// Another session (a new sign-in, another account) and a file that is not a
// snapshot of ours show nothing, and nothing breaks.
TEST_F(AppVmSnapshot, WhatIsNotThisSessionsListIsIgnored) {
  bootRoutes();
  run("tok");
  flush();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();

  struct Case {
    const char* name;
    QByteArray bytes;
    const char* token;
  };
  QByteArray otherVersion = good;
  otherVersion.replace("\"v\":1", "\"v\":99");
  const Case cases[] = {
      {"another session", good, "other-token"},
      {"cut short", good.left(good.size() / 2), "tok"},
      {"not JSON", "\xff\xfe garbage", "tok"},
      {"empty", "", "tok"},
      {"another version", otherVersion, "tok"},
      {"fields of the wrong kind", R"({"v":1,"session":"x","me":[],"dm":1,"grp":"a"})", "tok"},
  };
  fake->setDelayMs(300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    flush();  // the last run's own write first
    QFile w(file);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
    w.write(c.bytes);
    w.close();
    run(c.token, 0);
    EXPECT_FALSE(vm->me());
    EXPECT_TRUE(vm->threads().isEmpty());
    EXPECT_TRUE(vm->groups().isEmpty());
    settle(1000);  // the boot still brings the list
    EXPECT_EQ(vm->threads().size(), 1);
  }
}

TEST_F(AppVmSnapshot, EndingTheSessionRemovesIt) {
  bootRoutes();
  run("tok");
  flush();
  ASSERT_TRUE(QFile::exists(file));
  vm->logout();
  flush();
  EXPECT_FALSE(QFile::exists(file));

  // A session the service refuses at start-up takes its list with it.
  run("tok");
  flush();
  ASSERT_TRUE(QFile::exists(file));
  on("/api/mod/me", [](const HttpRequest&) { return status(401); });
  run("tok");
  flush();
  EXPECT_FALSE(vm->authed());
  EXPECT_FALSE(QFile::exists(file));
}

// ---- the kept list as the first frame, before the keychain answers

class AppVmEarlyList : public AppVmSnapshot {
 protected:
  void TearDown() override {
    started.reset();
    AppVmSnapshot::TearDown();
  }
  // A new process whose keychain answers after 300 ms holding `stored` (none
  // when empty): start() as the application entry calls it.
  void launch(const QString& stored) {
    started.reset();
    vm.reset();
    settle();
    secrets->all().clear();
    if (!stored.isEmpty()) secrets->all().insert("token", stored);
    secrets->setDelayMs(300);
    ownVault = std::make_unique<platform::TokenVault>(secrets);
    ownPrefs = std::make_unique<core::Prefs>(settings, *ownVault);
    vm = std::make_unique<core::AppVm>(*ownPrefs, net);
    vm->useSnapshot(file);
    started = vm->start();
  }
  // A session "tok" that booted once and kept its list.
  void keptOnce() {
    settings.setValue("intro_done", true);
    bootRoutes();
    run("tok");
    flush();
    ASSERT_TRUE(QFile::exists(file));
    fake->clear();
  }
  std::unique_ptr<platform::TokenVault> ownVault;
  std::unique_ptr<core::Prefs> ownPrefs;
  std::optional<async::Task<void>> started;
};

TEST_F(AppVmEarlyList, TheKeptListIsTheFirstFrameThenTheBootReplacesIt) {
  keptOnce();
  on("/api/mod/dm", R"({"items":[{"peer":{"pub":"p2","name":"Боря"},"ts":9,"last":"new"}]})");
  launch("tok");
  // Before the keychain answered: the kept list, standing for the account.
  EXPECT_FALSE(vm->sessionKnown());
  EXPECT_TRUE(vm->authed());
  EXPECT_FALSE(vm->intro());
  ASSERT_TRUE(vm->me());
  ASSERT_EQ(vm->threads().size(), 1);
  EXPECT_EQ(vm->threads().first().peer.pub, "p1");
  // What the screen asks for meanwhile waits for the token.
  auto asked = net.call(QStringLiteral("/api/mod/grp"));
  settle(100);
  EXPECT_TRUE(fake->requests().empty());
  settle(1000);
  ASSERT_TRUE(started->done());
  ASSERT_TRUE(asked.done());
  EXPECT_TRUE(vm->sessionKnown());
  EXPECT_FALSE(net.held());
  ASSERT_FALSE(fake->requests().empty());
  for (const auto& r : fake->requests()) EXPECT_EQ(r.header("Authorization"), "Bearer tok") << r.url.path().toStdString();
  ASSERT_EQ(vm->threads().size(), 1);
  EXPECT_EQ(vm->threads().first().peer.pub, "p2");
  EXPECT_FALSE(vm->booting());
}

// The keychain holds no session, or another one (a sign-in elsewhere): the
// kept list goes when it answers, with its file, and the request held
// meanwhile leaves with the stored token or, signed out, without one.
TEST_F(AppVmEarlyList, AnotherSessionOrNoneTakesTheKeptListBack) {
  struct Case {
    const char* name;
    QString stored;
  };
  for (const Case& c : {Case{"signed out", ""}, Case{"another session", "other-token"}}) {
    SCOPED_TRACE(c.name);
    keptOnce();
    on("/api/mod/me", R"({"auth":true,"mod":true,"pub":"me2","nick":"Другой","balance":0})");
    on("/api/mod/dm", R"({"items":[]})");
    on("/api/mod/grp", R"({"items":[]})");
    fake->setDelayMs(200);
    launch(c.stored);
    ASSERT_TRUE(vm->me());
    EXPECT_EQ(vm->me()->display(), "Я сам");
    settle(300);
    ASSERT_TRUE(started->done());
    // The keychain answered: nothing of the kept list is left.
    EXPECT_FALSE(vm->me());
    EXPECT_TRUE(vm->threads().isEmpty());
    EXPECT_TRUE(vm->groups().isEmpty());
    EXPECT_EQ(vm->authed(), !c.stored.isEmpty());
    vm->snapshot()->settle();
    if (c.stored.isEmpty()) EXPECT_FALSE(QFile::exists(file));
    settle(1000);
    fake->setDelayMs(0);
    EXPECT_FALSE(vm->booting());
    if (!c.stored.isEmpty()) {
      ASSERT_TRUE(vm->me());
      EXPECT_EQ(vm->me()->display(), "Другой");
    }
    // The next start shows nothing of the first session either way.
    flush();
    launch(c.stored);
    if (vm->me()) EXPECT_EQ(vm->me()->display(), "Другой");
    EXPECT_EQ(vm->me().has_value(), !c.stored.isEmpty());
    EXPECT_TRUE(vm->threads().isEmpty());
    settle(2000);
    bootRoutes();
  }
}

// A file that is not a kept list of ours shows nothing before the keychain
// answers, holds no request, and the boot still brings the list.
TEST_F(AppVmEarlyList, ADamagedFileShowsTheSplashAsBefore) {
  keptOnce();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();
  QByteArray noSession = good;
  noSession.replace("\"session\":", "\"sessio_\":");
  for (const QByteArray& bytes : {good.left(good.size() / 2), QByteArray("\xff\xfe garbage"), QByteArray(), noSession}) {
    SCOPED_TRACE(bytes.left(40).toStdString());
    flush();
    QFile w(file);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
    w.write(bytes);
    w.close();
    launch("tok");
    EXPECT_FALSE(vm->me());
    EXPECT_FALSE(vm->authed());
    EXPECT_FALSE(net.held());
    settle(1500);
    EXPECT_EQ(vm->threads().size(), 1);
  }
}

// A new sign-in drops the list an earlier session kept at once: a start
// before the new session's boot ended shows none.
TEST_F(AppVmEarlyList, ANewSignInDropsTheEarlierSessionsList) {
  keptOnce();
  vm->snapshot()->settle();
  on("/api/auth/start", R"({"nonce":"n"})");
  on("/api/auth/poll", R"({"ok":true,"token":"t2"})");
  on("/api/mod/me", [](const HttpRequest&) { return status(503); });  // the new boot does not end
  vm->startLogin("tg", nullptr);
  settle(100);
  ASSERT_EQ(vm->prefs().token(), "t2");
  flush();
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(AppVmBoot, StartReadsTheTokenFromTheKeychainFirst) {
  bootRoutes();
  secrets->all().insert("token", "from-keychain");
  secrets->setDelayMs(400);
  makeVm();
  auto t = vm->start();
  settle(100);
  EXPECT_FALSE(t.done());
  EXPECT_TRUE(fake->requests().empty());
  EXPECT_FALSE(vm->sessionKnown()) << "the screen would offer the sign-in before the stored session";
  settle(400);
  ASSERT_TRUE(t.done());
  EXPECT_TRUE(vm->authed());
  EXPECT_TRUE(vm->sessionKnown());
  EXPECT_EQ(fake->requests().at(0).header("Authorization"), "Bearer from-keychain");
}

TEST_F(AppVmBoot, WithoutAKeychainTheSessionLastsForThisRunOnly) {
  secrets->setReachable(false);
  makeVm();
  auto t = vm->start();
  settle();
  ASSERT_TRUE(t.done());
  EXPECT_FALSE(vm->authed());
  EXPECT_TRUE(vm->sessionKnown()) << "no keychain: the sign-in shows";
  EXPECT_TRUE(vault.memoryOnly());
  bootRoutes();
  on("/api/auth/start", R"({"nonce":"n"})");
  on("/api/auth/poll", R"({"ok":true,"token":"t"})");
  vm->startLogin("tg", nullptr);
  settle();
  EXPECT_TRUE(vm->authed());
  EXPECT_EQ(prefs.token(), "t");
  EXPECT_TRUE(secrets->all().isEmpty());
  EXPECT_FALSE(settings.contains("token"));
}

TEST_F(AppVmBoot, IntroIsNotShownOnceDone) {
  settings.setValue("intro_done", true);
  signedIn();
  EXPECT_FALSE(vm->intro());
}

TEST_F(AppVmBoot, AccountCheck) {
  struct Case {
    const char* name;
    QByteArray reply;
    bool signedIn;
    bool offline;
    QString loginStatus;
  } cases[] = {
      {"lite without auth key", R"({"lite":true,"pub":"me1","balance":0})", true, false, ""},
      {"mod", R"({"auth":true,"mod":1,"pub":"me1","balance":"12"})", true, false, ""},
      {"auth false beats admin", R"({"auth":false,"admin":true})", false, false, ""},
      {"no access flag", R"({"auth":true})", false, false, "Мессенджер для этого аккаунта пока недоступен"},
      {"auth null counts as absent", R"({"auth":null,"admin":"true","pub":"me1","balance":0})", true, false, ""},
      // A passing server failure must not end the session.
      {"error text", R"({"error":"Сервер занят"})", true, true, ""},
      {"error text with auth false", R"({"auth":false,"error":"Сессия истекла"})", false, false, ""},
      {"access flag false", R"({"mod":false})", false, false, "Мессенджер для этого аккаунта пока недоступен"},
      // Only a plain verdict ends the session: flags of the wrong type or a
      // document that says nothing leave the client offline and signed in.
      {"auth of the wrong type", R"({"auth":"yes"})", true, true, ""},
      {"auth null alone", R"({"auth":null})", true, true, ""},
      {"access flag of the wrong type", R"({"auth":true,"mod":"yes"})", true, true, ""},
      {"access flag as an object", R"({"admin":{}})", true, true, ""},
      {"nothing said", R"({})", true, true, ""},
      // An account that may be used but cannot be shown (no key, no balance
      // as a number, a name of another kind) is an answer that could not be
      // read: offline, still signed in.
      {"no balance", R"({"auth":true,"mod":true,"pub":"me1"})", true, true, ""},
      {"a null balance", R"({"auth":true,"mod":true,"pub":"me1","balance":null,"name":null})", true, true, ""},
      {"a balance of words", R"({"auth":true,"mod":true,"pub":"me1","balance":"много"})", true, true, ""},
      {"no key", R"({"auth":true,"mod":true,"balance":5})", true, true, ""},
      {"a name as a number", R"({"auth":true,"mod":true,"pub":"me1","balance":5,"name":12345})", true, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vm.reset();
    settle();
    bootRoutes();
    on("/api/mod/me", c.reply);
    vault.set("tok");
    makeVm();
    vm->init();
    settle();
    EXPECT_EQ(vm->authed(), c.signedIn);
    EXPECT_EQ(vm->offline(), c.offline);
    EXPECT_EQ(vm->me().has_value(), c.signedIn && !c.offline) << "an account is shown only from a readable answer";
    EXPECT_EQ(vm->loginStatus(), c.loginStatus);
    EXPECT_EQ(prefs.token().isEmpty(), !c.signedIn);
    EXPECT_FALSE(vm->booting());
    EXPECT_TRUE(vm->loopRunning() || !c.signedIn);
  }
}

TEST_F(AppVmBoot, NoServerMarksOfflineAndSkipsTheRest) {
  fake->onRequest([](const HttpRequest&) { return HttpResponse::notSent(); });
  vault.set("tok");
  makeVm();
  vm->init();
  settle();
  EXPECT_TRUE(vm->offline());
  EXPECT_FALSE(vm->me());
  EXPECT_FALSE(vm->booting());
  EXPECT_TRUE(vm->authed());
  EXPECT_EQ(pathsOnly(), QStringList(4, "/api/mod/me"));  // one try per host, nothing after
  EXPECT_TRUE(vm->loopRunning());
}

TEST_F(AppVmBoot, AuthFailureInTheChatListEndsTheSession) {
  bootRoutes();
  on("/api/mod/dm", [](const HttpRequest&) { return status(401); });
  vault.set("tok");
  settings.setValue("last_notify", 7);
  makeVm();
  vm->init();
  settle();
  EXPECT_FALSE(vm->authed());
  EXPECT_FALSE(vm->booting());
  EXPECT_FALSE(vm->me());
  EXPECT_EQ(prefs.token(), "");
  EXPECT_FALSE(settings.contains("last_notify"));
  EXPECT_EQ(net.token(), std::nullopt);
  EXPECT_EQ(count("/api/mod/grp"), 0);
  auto f = vault.flush();
  finish(f);
  EXPECT_FALSE(secrets->all().contains("token"));
}

// ---- sign-in

class AppVmLogin : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    makeVm();
    vm->init();
  }
  QList<QUrl> opened;
  void login(const QString& via = "tg") {
    vm->startLogin(via, [this](const QUrl& u) { opened << u; });
  }
};

TEST_F(AppVmLogin, StartFailures) {
  struct Case {
    const char* name;
    HttpResponse reply;
    QString status;
  } cases[] = {
      {"refused with a text", status(400, R"({"error":"Вход закрыт"})"), "Вход закрыт"},
      {"no host", HttpResponse::notSent(), "Нет связи с сервером"},
      {"401 is no ApiError", status(401), "Не удалось начать вход"},
      {"no nonce with error", ok(R"({"link":"https://x","error":"Лимит"})"), "Лимит"},
      {"no nonce", ok(R"({"link":"https://x"})"), "Вход сейчас недоступен"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    on("/api/auth/start", [&](const HttpRequest&) { return c.reply; });
    login();
    EXPECT_TRUE(vm->loginBusy());
    EXPECT_EQ(vm->loginStatus(), "Открываю браузер…");
    settle();
    EXPECT_EQ(vm->loginStatus(), c.status);
    EXPECT_FALSE(vm->loginBusy());
    EXPECT_FALSE(vm->authed());
    EXPECT_TRUE(opened.isEmpty());
  }
}

TEST_F(AppVmLogin, ConfirmedSignInStoresTheTokenInTheKeychainAndBoots) {
  bootRoutes();
  settings.setValue("last_notify", 9);
  settings.setValue("intro_done", true);
  on("/api/auth/start", R"({"link":"https://kelvo.test/c?n=1","nonce":"a b"})");
  int polls = 0;
  on("/api/auth/poll", [&](const HttpRequest&) {
    return ++polls < 3 ? ok(R"({"ok":false})") : ok(R"({"ok":true,"token":"sekret"})");
  });
  int asked = 0;
  vm->hooks.requestNotifyAuth = [&] { ++asked; };
  login("max");
  settle();
  EXPECT_EQ(paths().at(0), "/api/auth/start?via=max&consent=1&app=1");
  EXPECT_EQ(paths().at(1), "/api/auth/poll?nonce=a%20b");
  EXPECT_EQ(vm->loginStatus(), "Подтверди вход в MAX и вернись сюда");
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].toString(), "https://kelvo.test/c?n=1");
  settle(1999);
  EXPECT_EQ(polls, 1);
  settle(1);
  EXPECT_EQ(polls, 2);
  settle(2000);
  EXPECT_EQ(polls, 3);
  EXPECT_TRUE(vm->authed());
  EXPECT_FALSE(vm->intro());
  EXPECT_EQ(vm->loginStatus(), "");
  EXPECT_FALSE(vm->loginBusy());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(net.token(), std::optional<QString>("sekret"));
  EXPECT_FALSE(settings.contains("last_notify"));
  EXPECT_TRUE(vm->me());  // booted
  auto f = vault.flush();
  finish(f);
  EXPECT_EQ(secrets->all().value("token"), "sekret");
  for (const auto& v : settings.all()) EXPECT_NE(v.toString(), "sekret");
}

TEST_F(AppVmLogin, PollOutcomes) {
  struct Case {
    const char* name;
    QByteArray reply;
    QString status;
    bool authed;
  } cases[] = {
      {"expired", R"({"expired":true})", "Ссылка устарела — попробуй снова", false},
      {"ok without token", R"({"ok":true})", "Сервер не выдал сессию", false},
      {"ok and expired", R"({"ok":true,"expired":true,"token":"t2"})", "", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    vm->dropSession();
    bootRoutes();
    on("/api/auth/start", R"({"link":"","nonce":"n"})");
    on("/api/auth/poll", c.reply);
    login();
    settle();
    EXPECT_EQ(vm->loginStatus(), c.status);
    EXPECT_EQ(vm->authed(), c.authed);
    EXPECT_FALSE(vm->loginBusy());
    EXPECT_TRUE(opened.isEmpty());  // an empty link opens nothing
  }
}

TEST_F(AppVmLogin, PollFailureEndsTheSignIn) {
  on("/api/auth/start", R"({"nonce":"n"})");
  on("/api/auth/poll", [](const HttpRequest&) { return status(429, R"({"error":"Слишком часто"})"); });
  login();
  settle();
  EXPECT_EQ(vm->loginStatus(), "Слишком часто");
  EXPECT_EQ(count("/api/auth/poll"), 1);
}

TEST_F(AppVmLogin, GivesUpAfter150Polls) {
  on("/api/auth/start", R"({"nonce":"n"})");
  on("/api/auth/poll", R"({})");
  login("tg");
  settle();
  EXPECT_EQ(paths().at(0), "/api/auth/start?consent=1&app=1");
  EXPECT_EQ(vm->loginStatus(), "Подтверди вход в Telegram и вернись сюда");
  settle(149 * 2000);
  EXPECT_EQ(count("/api/auth/poll"), 150);
  EXPECT_TRUE(vm->loginBusy());  // the last wait still runs
  settle(2000);
  EXPECT_EQ(count("/api/auth/poll"), 150);
  EXPECT_EQ(vm->loginStatus(), "Не дождались подтверждения. Попробуй снова");
  EXPECT_FALSE(vm->loginBusy());
}

TEST_F(AppVmLogin, ASecondStartWhileBusyDoesNothing) {
  on("/api/auth/start", R"({"nonce":"n"})");
  on("/api/auth/poll", R"({})");
  login();
  login();
  settle();
  EXPECT_EQ(count("/api/auth/start"), 1);
}

// ---- call wrapper and toast

class AppVmCall : public VmFixture {};

TEST_F(AppVmCall, Outcomes) {
  struct Case {
    const char* name;
    HttpResponse reply;
    bool withFail;
    bool result;
    QString failed;
    QString toast;
    bool authed;
  } cases[] = {
      {"reply", ok(R"({"a":1})"), true, true, "", "", true},
      {"empty error is no error", ok(R"({"error":""})"), false, true, "", "", true},
      {"error to fail", ok(R"({"error":"Нельзя"})"), true, false, "Нельзя", "", true},
      {"error to toast", ok(R"({"error":"Нельзя"})"), false, false, "", "Нельзя", true},
      {"api error to fail", status(400, R"({"error":"Плохо"})"), true, false, "Плохо", "", true},
      {"api error to toast", HttpResponse::notSent(), false, false, "", "Нет связи с сервером", true},
      {"401 ends the session quietly", status(401), true, false, "", "", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    vm.reset();
    settle(5000);
    signedIn();
    on("/x", [&](const HttpRequest&) { return c.reply; });
    QString failed;
    std::function<void(const QString&)> fail;
    if (c.withFail) fail = [&](const QString& t) { failed = t; };
    auto t = vm->call("/x", QJsonObject{{"k", 1}}, fail);
    finish(t);
    EXPECT_EQ(t.result().has_value(), c.result);
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(vm->toast().value_or(""), c.toast);
    EXPECT_EQ(vm->authed(), c.authed);
    EXPECT_EQ(fake->requests().back().method, "POST");
  }
}

// Requests made once read an answer's "error" as call() does; raw uploads
// take any "error" as a refusal, an empty one told in their own words.
TEST_F(AppVmCall, OnceOutcomesReadErrorsLikeCall) {
  struct Case {
    const char* name;
    bool upload;
    const char* body;
    bool answered;
    QString failed;
  } cases[] = {
      {"call: reply", false, R"({"a":1})", true, ""},
      {"call: empty error is no error", false, R"({"error":""})", true, ""},
      {"call: error", false, R"({"error":"Нельзя"})", false, "Нельзя"},
      {"upload: reply", true, R"({"a":1})", true, ""},
      {"upload: empty error", true, R"({"error":""})", false, "Не вышло"},
      {"upload: error", true, R"({"error":"Велик"})", false, "Велик"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    vm.reset();
    settle(5000);
    signedIn();
    on("/x", QByteArray(c.body));
    QString failed;
    auto fail = [&](const QString& t) { failed = t; };
    auto t = c.upload ? vm->uploadOnce("/x", "bytes", "audio/mpeg", "Не вышло", fail)
                      : vm->callOnce("/x", QJsonObject{{"k", 1}}, fail);
    finish(t);
    EXPECT_EQ(t.result().rec.has_value(), c.answered);
    EXPECT_EQ(failed, c.failed);
  }
}

TEST_F(AppVmCall, ToastKeepsANewerText) {
  // A text said again while it still shows gets its whole time again, as a
  // different one does: the first one's timer must not clear it.
  for (const char* second : {"два", "один"}) {
    SCOPED_TRACE(second);
    makeVm();
    vm->say("один");
    settle(1000);
    vm->say(second);
    settle(1300);  // the first text's time is over
    EXPECT_EQ(vm->toast(), std::optional<QString>(second));
    settle(990);
    EXPECT_EQ(vm->toast(), std::optional<QString>(second));
    settle(10);
    EXPECT_EQ(vm->toast(), std::nullopt);
  }
}

// ---- sign-out

class AppVmSignOut : public VmFixture {};

TEST_F(AppVmSignOut, DropSessionClearsTheAccountAndKeepsTheLocalMarks) {
  settings.setStrings("pins", {"g:"});
  signedIn();
  vm->seeHint("chats");
  vm->general->pend.set({core::Msg::parse(core::Rec(msg(-1)))});
  vm->general->pin.set(core::Reply{5, "a", "b"});
  vm->general->merge({core::Rec(msg(3))});
  vm->general->seq = 3;
  vm->st(Conv::dm("p1"))->merge({core::Rec(msg(1))});
  vm->cur.set(Conv::dm("p1"));
  vm->profilePub.set("p9");
  vm->tab.set(core::tabs::settings);
  vm->seenG.set(3);
  vm->offline.set(true);
  vm->dropSession();
  EXPECT_FALSE(vm->authed());
  EXPECT_FALSE(vm->me());
  EXPECT_TRUE(vm->threads().isEmpty());
  EXPECT_TRUE(vm->groups().isEmpty());
  EXPECT_TRUE(vm->people().isEmpty());
  EXPECT_TRUE(vm->convs.empty());
  EXPECT_TRUE(vm->general->msgs().isEmpty());
  EXPECT_EQ(vm->general->seq, 0);
  EXPECT_FALSE(vm->general->loaded);
  EXPECT_EQ(vm->general->pend().size(), 1);
  EXPECT_TRUE(vm->general->pin());
  EXPECT_FALSE(vm->cur());
  EXPECT_FALSE(vm->profilePub());
  EXPECT_EQ(vm->tab(), core::tabs::chats);
  EXPECT_FALSE(vm->loopRunning());
  // What stays
  EXPECT_EQ(vm->pins(), QSet<QString>{"g:"});
  EXPECT_EQ(vm->seenG(), 3);
  EXPECT_TRUE(vm->hintsSeen().contains("chats"));
  EXPECT_TRUE(vm->offline());
  EXPECT_EQ(settings.strings("hints_seen"), QStringList{"chats"});
}

TEST_F(AppVmSignOut, LogoutCarriesTheEndingSessionsToken) {
  signedIn();
  vm->logout();
  EXPECT_FALSE(vm->authed());
  settle();
  ASSERT_EQ(pathsOnly(), QStringList{"/api/logout"});
  EXPECT_EQ(fake->requests()[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(fake->requests()[0].method, "POST");
}

// Replies of a session that has ended never reach the next one.
TEST_F(AppVmSignOut, LateRepliesOfAnOldSessionAreDropped) {
  signedIn();
  fake->setDelayMs(1000);
  on("/api/mod/dm", R"({"items":[{"peer":{"pub":"old"}}]})");
  on("/api/mod/grp", R"({"items":[{"id":"old"}]})");
  on("/api/mod/x", [](const HttpRequest&) { return status(401); });
  auto t = vm->loadThreads();
  auto c = vm->call("/api/mod/x");
  settle(10);
  vm->dropSession();
  // a new account signs in meanwhile
  vault.set("tok2");
  net.setToken("tok2");
  vm->authed.set(true);
  settle(3000);
  EXPECT_TRUE(t.done());
  EXPECT_TRUE(c.done());
  EXPECT_TRUE(vm->threads().isEmpty());
  EXPECT_TRUE(vm->groups().isEmpty());
  EXPECT_TRUE(vm->authed());  // the old session's 401 ends nothing
  EXPECT_EQ(net.token(), std::optional<QString>("tok2"));
}

TEST_F(AppVmSignOut, ALateSendAnswerMergesNothingAfterSignOut) {
  signedIn();
  vm->cur.set(Conv::dm("p1"));
  fake->setDelayMs(500);
  on("/api/mod/dm/p1", json(QJsonObject{{"msg", msg(50)}, {"seq", 50}}));
  bool failed = false;
  vm->send("привет", 0, nullptr, [&](const QString&) { failed = true; });
  vm->dropSession();
  settle(1000);
  EXPECT_TRUE(vm->convs.empty());
  EXPECT_FALSE(failed);
}

TEST_F(AppVmBoot, DeepLinkKeptUntilASignedInBoot) {
  bootRoutes();
  on("/api/mod/me", [](const HttpRequest&) { return status(401); });
  vault.set("tok");
  makeVm();
  vm->deeplink("https://kelvo.test/#general");
  vm->init();
  settle();
  EXPECT_FALSE(vm->authed());
  EXPECT_FALSE(vm->cur());
  EXPECT_EQ(vm->pendingHash, std::optional<QString>("https://kelvo.test/#general"));
  // the next sign-in's boot opens it
  bootRoutes();
  on("/api/auth/start", R"({"nonce":"n"})");
  on("/api/auth/poll", R"({"ok":true,"token":"t"})");
  vm->startLogin("tg", nullptr);
  settle();
  EXPECT_EQ(vm->cur(), std::optional<Conv>(Conv::general()));
  EXPECT_FALSE(vm->pendingHash);
}

}  // namespace
