// Groups and the subscription requests.
#include "VmFixture.h"
#include "support/Rid.h"

using namespace vmtest;
using core::Conv;

namespace {

// Checks group creation, group changes, bots, the payment screenshot and the nick style, each as a
// request with its reply, toast and callback. The callback is what lets a caller go on, so it must
// run after success and stay silent after a refusal. A refusal comes in two shapes, an error
// status or a 200 reply with an "error" text, and both must end the same way. A 401 is different:
// it ends the session and raises no toast. SetUp() signs in, and the tests that loop over cases
// build a new view model for each one.
class AppVmGroups : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    signedIn();
  }
};

TEST_F(AppVmGroups, CreateGroup) {
  on("/api/mod/grpnew", R"({"id":"g9"})");
  // The dash tells a callback that never ran from one that ran with an empty id.
  QString got = "-";
  vm->createGroup("Клуб", {"b", "a"}, [&](const QString& id) { got = id; });
  settle();
  // take() removes the request id while reading it, so the rest of the body can be compared
  // exactly.
  QJsonObject sent = body(0);
  EXPECT_FALSE(sent.take("rid").toString().isEmpty()) << "a creation carries its request id";
  EXPECT_EQ(sent, (QJsonObject{{"name", "Клуб"}, {"pubs", QJsonArray{"a", "b"}}})) << "the people in one order";
  EXPECT_EQ(pathsOnly().mid(1, 2), (QStringList{"/api/mod/dm", "/api/mod/grp"}));
  EXPECT_EQ(got, "g9");

  // A reply with neither an id nor an error still counts as success: the callback runs, with an
  // empty id.
  on("/api/mod/grpnew", R"({})");
  vm->createGroup("x", {}, [&](const QString& id) { got = id; });
  settle();
  EXPECT_EQ(got, "");

  got = "-";
  on("/api/mod/grpnew", R"({"error":"Слишком много групп"})");
  vm->createGroup("x", {}, [&](const QString& id) { got = id; });
  settle();
  EXPECT_EQ(got, "-");
  EXPECT_EQ(vm->toast().value_or(""), "Слишком много групп");
}

TEST_F(AppVmGroups, GroupAct) {
  on("/api/mod/grpact", R"({})");
  on("/api/mod/grp/g1", R"({"items":[]})");
  int done = 0;
  // The extra fields are laid over the id and the act, so an "act" among them wins: "rename" is
  // asked for here and "add" is sent.
  vm->groupAct("g1", "rename", QJsonObject{{"name", "Новое"}, {"act", "add"}}, [&] { ++done; });
  settle();
  EXPECT_EQ(testsupport::withoutRid(body(0)), (QJsonObject{{"id", "g1"}, {"act", "add"}, {"name", "Новое"}}));
  EXPECT_EQ(count("/api/mod/grp/g1"), 0);  // not the open conversation
  EXPECT_EQ(done, 1);

  // With the group open, its own poll follows the refresh of the two lists, so the screen shows
  // the change without waiting for the loop.
  vm->cur.set(Conv::grp("g1"));
  fake->clear();
  vm->groupAct("g1", "remove", QJsonObject{{"pub", "p2"}}, [&] { ++done; });
  settle();
  EXPECT_EQ(pathsOnly().mid(0, 4), (QStringList{"/api/mod/grpact", "/api/mod/dm", "/api/mod/grp", "/api/mod/grp/g1"}));
  EXPECT_EQ(done, 2);
}

TEST_F(AppVmGroups, FailedOrRefusedGroupActKeepsTheSheet) {
  struct Case {
    const char* name;
    HttpResponse reply;
    QString toast;
    bool authed;
  } cases[] = {
      {"refused leave", ok(R"({"error":"Владелец не может выйти"})"), "Владелец не может выйти", true},
      {"api error", status(403, R"({"error":"Нет прав"})"), "Нет прав", true},
      {"api error without text", status(403, R"({})"), "Ошибка сервера (403)", true},
      {"session gone", status(401), "", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    vm.reset();
    settle(5000);
    signedIn();
    vm->cur.set(Conv::grp("g1"));
    // Read back after a refusal, the group is still there.
    on("/api/mod/grp", R"({"items":[{"id":"g1","name":"Клуб"}]})");
    on("/api/mod/grpact", [&](const HttpRequest&) { return c.reply; });
    bool done = false;
    vm->groupAct("g1", "leave", {}, [&] { done = true; });
    settle();
    // Running the callback would close the sheet although nothing was changed.
    EXPECT_FALSE(done);
    EXPECT_EQ(vm->toast().value_or(""), c.toast);
    EXPECT_EQ(vm->authed(), c.authed);
    // A full refresh asks for the direct chats too, so their absence shows that none followed;
    // reading back the groups alone does not count here.
    EXPECT_EQ(count("/api/mod/dm"), 0);
  }
}

TEST_F(AppVmGroups, GroupBot) {
  on("/api/mod/grpbot", R"({})");
  on("/api/mod/grp/g1", R"({"items":[]})");
  vm->cur.set(Conv::grp("g1"));
  int done = 0;
  // The toast depends on the act, "del" first and "add" below, and the open group is polled after
  // either.
  vm->groupBot("g1", "del", "b1", [&] { ++done; });
  settle();
  EXPECT_EQ(testsupport::withoutRid(body(0)), (QJsonObject{{"id", "g1"}, {"act", "del"}, {"bot", "b1"}}));
  EXPECT_EQ(pathsOnly().at(1), "/api/mod/grp/g1");
  EXPECT_EQ(vm->toast().value_or(""), "Бот убран");
  vm->groupBot("g1", "add", "b1", [&] { ++done; });
  settle();
  EXPECT_EQ(vm->toast().value_or(""), "Бот добавлен");
  EXPECT_EQ(done, 2);

  fake->clear();
  on("/api/mod/grpbot", [](const HttpRequest&) { return status(400, R"({"error":"Бот занят"})"); });
  vm->groupBot("g1", "add", "b1", [&] { ++done; });
  settle();
  EXPECT_EQ(done, 2);
  EXPECT_EQ(vm->toast().value_or(""), "Бот занят");
  // The refusal is told once the group read back does not show the bot in.
  EXPECT_EQ(pathsOnly(), (QStringList{"/api/mod/grpbot", "/api/mod/grp/g1"}));
}

TEST_F(AppVmGroups, VeltoPay) {
  struct Case {
    const char* name;
    HttpResponse reply;
    bool result;
    QString toast;
    bool authed;
  } cases[] = {
      {"lost", HttpResponse::lost(), false, "Ответ не дошёл — возможно, всё прошло", true},
      {"taken", ok(R"({"error":null})"), true, "Скриншот отправлен на проверку", true},
      {"refused", ok(R"({"error":"Уже на проверке"})"), false, "Уже на проверке", true},
      {"api error", status(413, R"({"error":"Большой файл"})"), false, "Большой файл", true},
      {"session gone", status(401), false, "", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    vm.reset();
    settle(5000);
    signedIn();
    on("/api/mod/velto/pay", [&](const HttpRequest&) { return c.reply; });
    auto t = vm->veltoPay("jpeg", "plan=m1");
    finish(t);
    // Even after a 401 the result can be read without an exception; the lost session shows in
    // authed() instead.
    EXPECT_EQ(t.result().ok(), c.result);
    EXPECT_EQ(vm->toast().value_or(""), c.toast);
    EXPECT_EQ(vm->authed(), c.authed);
    // The request id is appended to the query the caller passed, which stays first and unchanged.
    EXPECT_TRUE(paths().at(0).startsWith("/api/mod/velto/pay?plan=m1&rid=")) << paths().at(0).toStdString();
    EXPECT_EQ(fake->requests().at(0).header("Content-Type"), "image/jpeg");
  }
}

TEST_F(AppVmGroups, VeltoSaveNick) {
  on("/api/mod/profile", R"({})");
  vm->veltoSaveNick("#ff0000", "#00ff00", "grad", false, "star");
  settle();
  EXPECT_EQ(testsupport::withoutRid(body(0)),
            (QJsonObject{{"nickc", QJsonObject{{"c", "#ff0000"}, {"c2", "#00ff00"}, {"st", "grad"}, {"glow", false}, {"ic", "star"}}}}));
  EXPECT_EQ(vm->toast().value_or(""), "Ник обновлён");

  // The save goes through and then the account is loaded again; when that second step fails, its
  // error is the toast left showing.
  on("/api/mod/me", [](const HttpRequest&) { return status(400, R"({"error":"Сбой"})"); });
  vm->veltoSaveNick("a", "b", "c", true, "d");
  settle();
  EXPECT_EQ(vm->toast().value_or(""), "Сбой");

  on("/api/mod/profile", R"({"error":"Нужна подписка"})");
  // Clearing drops the recorded requests but keeps the routes, so the refusal set above still
  // answers. The count below then covers this call alone, and a refused save loads no account.
  fake->clear();
  vm->veltoSaveNick("a", "b", "c", true, "d");
  settle();
  EXPECT_EQ(vm->toast().value_or(""), "Нужна подписка");
  EXPECT_EQ(count("/api/mod/me"), 0);
}

}  // namespace
