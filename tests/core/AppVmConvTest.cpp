// Opening and closing conversations, and deep links.
#include "VmFixture.h"
#include "core/Tabs.h"

using namespace vmtest;
using core::Conv;

namespace {

// Runs a view model against a fake server and checks which conversation, tab and profile it shows
// and which requests it makes. Each test queues replies with on(), calls the view model, looks at
// what changed at once, then lets the pending work run with settle() or finish() and looks again.
// Opening sets the current conversation first and polls it afterwards, so many checks stand on
// both sides of settle(). The per-conversation state outlives closing, and its cursor decides what
// the next poll asks for.
class AppVmConv : public VmFixture {};

TEST_F(AppVmConv, StatesAreMadeOncePerConversation) {
  makeVm();
  auto a = vm->st(Conv::dm("x"));
  EXPECT_EQ(vm->st(Conv::dm("x")), a);
  EXPECT_NE(vm->st(Conv::grp("x")), a);
  EXPECT_EQ(vm->st(Conv::general()), vm->general);
  // Three states were asked for but only two are in the map: the general chat lives in its own
  // member. The key prefix, "d:" or "p:", keeps a direct chat and a group with the same id apart.
  EXPECT_EQ(vm->convs.size(), 2u);
  EXPECT_TRUE(vm->convs.count("d:x"));
  EXPECT_TRUE(vm->convs.count("p:x"));
}

TEST_F(AppVmConv, OpenPollsThenRefreshesTheChatList) {
  signedIn();
  // Starts on another tab so that the switch to the chats by open() shows.
  vm->tab.set(core::tabs::settings);
  on("/api/mod/dm/p1", R"({"items":[{"id":1}],"seq":1})");
  vm->open(Conv::dm("p1"));
  EXPECT_EQ(vm->cur(), std::optional<Conv>(Conv::dm("p1")));
  EXPECT_EQ(vm->tab(), core::tabs::chats);
  settle();
  EXPECT_EQ(pathsOnly(), (QStringList{"/api/mod/dm/p1", "/api/mod/dm", "/api/mod/grp"}));
  EXPECT_EQ(vm->st(Conv::dm("p1"))->msgs().size(), 1);

  vm->close();
  EXPECT_FALSE(vm->cur());
  settle();
  // One request came from opening and one from closing; the poll of "/api/mod/dm/p1" is another
  // path and is not counted.
  EXPECT_EQ(count("/api/mod/dm"), 2);
  // Reopening shows what is held and asks only for what came after.
  fake->clear();
  vm->open(Conv::dm("p1"));
  EXPECT_EQ(vm->st(Conv::dm("p1"))->msgs().size(), 1);
  settle();
  EXPECT_EQ(paths().at(0), "/api/mod/dm/p1?after=1");
}

TEST_F(AppVmConv, IdsThatNameNothingOpenNothing) {
  signedIn();
  // In a URL path "." and ".." are resolved away, so such an id would reach another route than the
  // one meant. Each entry point is tried by itself, since pollConv() and openProfile() can be
  // called without open().
  for (const Conv& c : {Conv::dm(""), Conv::dm("."), Conv::dm(".."), Conv::grp("..."), Conv::grp(".")}) {
    vm->open(c);
    EXPECT_FALSE(vm->cur()) << c.key().toStdString();
    auto p = vm->pollConv(c);
    finish(p);
    vm->openProfile(c.id);
    settle();
    EXPECT_FALSE(vm->cur()) << c.key().toStdString();
    EXPECT_FALSE(vm->profilePub()) << c.key().toStdString();
  }
  EXPECT_EQ(fake->requests().size(), 0u) << paths().join(' ').toStdString();
}

TEST_F(AppVmConv, OpeningTheGeneralChatMarksItSeen) {
  signedIn();
  on("/api/mod/chat", R"({"items":[{"id":30}],"seq":30})");
  vm->open(Conv::general());
  settle();
  // The view was never made visible here, so the mark comes from opening itself; a plain poll of
  // the open chat leaves it alone while hidden.
  EXPECT_EQ(vm->seenG(), 30);
}

// A conversation that could not be loaded keeps why in its state, where its
// screen shows it with another try (no toast besides).
TEST_F(AppVmConv, OpenFailures) {
  struct Case {
    const char* name;
    HttpResponse reply;
    // An empty text means that nothing is kept in the state, as when the session ends.
    QString failed;
    bool authed;
  } cases[] = {
      {"api error", status(403, R"({"error":"Чат закрыт"})"), "Чат закрыт", true},
      {"no host", HttpResponse::notSent(), "Нет связи с сервером", true},
      {"session gone", status(401), "", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    vm.reset();
    // Time runs on after the old view model is gone, so that what it left waiting is over before
    // the next case sets its routes.
    settle(5000);
    signedIn();
    on("/api/mod/grp/g1", [&](const HttpRequest&) { return c.reply; });
    vm->open(Conv::grp("g1"));
    settle();
    EXPECT_EQ(vm->st(Conv::grp("g1"))->failed(), c.failed);
    EXPECT_FALSE(vm->toast());
    EXPECT_EQ(vm->authed(), c.authed);
    EXPECT_EQ(count("/api/mod/dm"), 0);  // the chat list refresh is skipped
    EXPECT_EQ(bool(vm->cur()), c.authed);  // the screen stays on what is held
  }

  // The next poll that gets through clears it; a later failure is only thrown.
  vm.reset();
  settle(5000);
  signedIn();
  const Conv g = Conv::grp("g1");
  // A reply without an error text of its own gets the general message with the status code in it.
  on("/api/mod/grp/g1", [](const HttpRequest&) { return status(500); });
  vm->open(g);
  settle();
  EXPECT_EQ(vm->st(g)->failed(), "Ошибка сервера (500)");
  on("/api/mod/grp/g1", R"({"items":[{"id":5,"text":"Привет"}],"seq":5})");
  auto p = vm->pollConv(g);
  finish(p);
  EXPECT_TRUE(vm->st(g)->loaded);
  EXPECT_TRUE(vm->st(g)->failed().isEmpty());
  on("/api/mod/grp/g1", [](const HttpRequest&) { return status(500); });
  auto again = vm->pollConv(g);
  finish(again);
  EXPECT_TRUE(vm->st(g)->failed().isEmpty()) << "what was loaded stays, with no failure over it";
  EXPECT_EQ(vm->st(g)->msgs().size(), 1);
}

TEST_F(AppVmConv, DeepLinks) {
  struct Case {
    const char* link;
    // Expected right after deeplink(), before any reply, as are the tab and the channel.
    std::optional<Conv> cur;
    QString request;  // first request made, empty for none
    // The loop starts on the settings tab, which is 2, so 2 here means that the link moved
    // nothing.
    int tab;
    std::optional<QString> channel;
  } cases[] = {
      {"general", Conv::general(), "/api/mod/chat?after=0", 0, {}},
      {"https://kelvo.test/x?y=1#general", Conv::general(), "/api/mod/chat?after=0", 0, {}},
      {"generalx", {}, "", 2, {}},
      {"#dm=abc", Conv::dm("abc"), "/api/mod/dm/abc?after=0", 0, {}},
      {"#dm=%D0%BA%20x", Conv::dm("к x"), "/api/mod/dm/%D0%BA%20x?after=0", 0, {}},
      {"#dm=%zz", Conv::dm("%zz"), "/api/mod/dm/%25zz?after=0", 0, {}},
      {"#dm=%FF", Conv::dm("%FF"), "/api/mod/dm/%25FF?after=0", 0, {}},
      {"#grp=g%201", Conv::grp("g 1"), "/api/mod/grp/g%201?after=0", 0, {}},
      {"#@nick", {}, "/api/mod/profile/%40nick", 2, {}},
      {"#ch=a%2Fb", {}, "", 3, QString("a/b")},
      {"#dm=", {}, "", 2, {}},
      {"#dm=..", {}, "", 2, {}},
      {"#dm=%2E%2E", {}, "", 2, {}},
      {"#grp=.", {}, "", 2, {}},
      {"#@", {}, "", 2, {}},
      {"#ch=", {}, "", 2, {}},
      {"#unknown=1", {}, "", 2, {}},
      {"", {}, "", 2, {}},
      {"a#b#general", {}, "", 2, {}},
  };
  // What counts is the text after the first "#", or the whole link without one: "a#b#general"
  // gives "b#general", which names nothing. Ids are percent-decoded before they are checked, so
  // "%2E%2E" is refused just like "..". An id that does not decode to valid text stays as written,
  // and its "%" is then encoded in the request: "%zz" is asked for as "%25zz".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    vm.reset();
    settle(5000);
    signedIn();
    on("/api/mod/profile/@nick", R"({"pub":"p1","nick":"Ник"})");
    vm->cur.set(std::nullopt);
    vm->tab.set(core::tabs::settings);
    // A profile is open beforehand only for channel links, to see that they close it.
    vm->profilePub.set(c.channel ? std::optional<QString>("p5") : std::nullopt);
    vm->deeplink(c.link);
    EXPECT_EQ(vm->cur(), c.cur);
    EXPECT_EQ(vm->tab(), c.tab);
    EXPECT_EQ(vm->openChannel(), c.channel);
    if (c.channel) EXPECT_FALSE(vm->profilePub());
    settle();
    EXPECT_EQ(fake->requests().empty() ? QString() : paths().at(0), c.request);
  }
}

TEST_F(AppVmConv, AMentionDeepLinkOpensTheProfile) {
  signedIn();
  on("/api/mod/profile/@nick", R"({"pub":"p1","nick":"Ник"})");
  vm->deeplink("#@nick");
  // The handle stands in for the key until the profile has loaded.
  EXPECT_EQ(vm->profilePub(), std::optional<QString>("@nick"));
  settle();
  ASSERT_TRUE(vm->profile());
  EXPECT_EQ(vm->profile()->nick, "Ник");
}

TEST_F(AppVmConv, ALinkBeforeStartUpWaitsForTheBoot) {
  bootRoutes();
  vault.set("tok");
  makeVm();
  vm->init();
  // init() has started but nothing has run yet, so the link can only be kept. There is room for
  // one, and the boot takes it out once it is followed.
  vm->deeplink("#grp=g1");  // the account is not known yet
  EXPECT_FALSE(vm->cur());
  vm->deeplink("#dm=p1");  // replaces the one kept before
  settle();
  EXPECT_EQ(vm->cur(), std::optional<Conv>(Conv::dm("p1")));
  EXPECT_FALSE(vm->pendingHash);
}

}  // namespace
