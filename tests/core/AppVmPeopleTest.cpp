// Profiles, mentions, the own profile, handle and photo, blocking, search.
#include "support/Rid.h"
#include "VmFixture.h"
#include "core/Tabs.h"

using namespace vmtest;
using core::Conv;

namespace {

// Runs the view model's people features against a fake server and checks both the requests it
// sends and the state it shows. SetUp signs in first, so each test starts from an open session. A
// test sets a route with on(), calls the view model, lets time pass with settle() or finish(),
// then reads the requests, the profile sheet, the toast and the session flag. Where a test goes
// through a table, the rows either get a fresh view model or have the shared fields reset by hand,
// because toasts and sheets outlive a call.
class AppVmPeople : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    signedIn();
  }
};

TEST_F(AppVmPeople, OpenProfile) {
  // An empty key is dropped before anything changes: no request goes out and no sheet opens.
  vm->openProfile("");
  settle();
  EXPECT_TRUE(fake->requests().empty());
  EXPECT_FALSE(vm->profilePub());

  // One reply per row. `shown` stands for both the loaded profile and the key, since a failed load
  // closes the sheet again, and an empty `toast` means none is expected.
  struct Case {
    const char* name;
    HttpResponse reply;
    bool shown;
    QString toast;
    bool authed;
  } cases[] = {
      {"profile", ok(R"({"pub":"p1","nick":"Аня"})"), true, "", true},
      {"null error is a profile", ok(R"({"pub":"p1","nick":"Аня","error":null})"), true, "", true},
      {"error text", ok(R"({"error":"Профиль скрыт"})"), false, "Профиль скрыт", true},
      {"api error", status(404, R"({"error":"Нет такого"})"), false, "Нет такого", true},
      {"no host", HttpResponse::notSent(), false, "Нет связи с сервером", true},
      {"session gone", status(401), false, "", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old model goes first, and 5 s pass for whatever it left running, before a new one signs
    // in. Otherwise a toast from one row would still be there in the next.
    vm.reset();
    settle(5000);
    signedIn();
    // The route is given with a plain space, while the request itself must carry it escaped: "p 1"
    // goes out as "p%201".
    on("/api/mod/profile/p 1", [&](const HttpRequest&) { return c.reply; });
    vm->openProfile("p 1");
    // Read before any time passes: the key is set at once, so the sheet can open, and the profile
    // stays empty until the reply comes.
    EXPECT_EQ(vm->profilePub(), std::optional<QString>("p 1"));
    EXPECT_FALSE(vm->profile());
    settle();
    EXPECT_EQ(paths().at(0), "/api/mod/profile/p%201");
    EXPECT_EQ(bool(vm->profile()), c.shown);
    EXPECT_EQ(bool(vm->profilePub()), c.shown);
    EXPECT_EQ(vm->toast().value_or(""), c.toast);
    EXPECT_EQ(vm->authed(), c.authed);
  }
}

TEST_F(AppVmPeople, ALateProfileReplyDoesNotFillAnotherPersonsSheet) {
  on("/api/mod/profile/slow", [](const HttpRequest&) { return ok(R"({"pub":"slow","nick":"Медленный"})"); });
  on("/api/mod/profile/fast", [](const HttpRequest&) { return ok(R"({"pub":"fast","nick":"Быстрый"})"); });
  // Puts the replies in the wrong order: "slow" is asked at 0 ms and due at 500, "fast" is asked
  // at 100 and due at 200. The stale reply lands last and must be dropped because its key is no
  // longer the one shown.
  fake->setDelayMs(500);
  vm->openProfile("slow");
  settle(100);
  fake->setDelayMs(100);
  vm->openProfile("fast");
  settle(1000);
  ASSERT_TRUE(vm->profile());
  EXPECT_EQ(vm->profile()->nick, "Быстрый");
  EXPECT_EQ(vm->profilePub(), std::optional<QString>("fast"));

  // A late failure for a sheet already left closes nothing either.
  on("/api/mod/profile/gone", [](const HttpRequest&) { return ok(R"({"error":"Нет"})"); });
  fake->setDelayMs(500);
  vm->openProfile("gone");
  // Setting the key directly moves the sheet on without a second request, so the late error is the
  // only thing that could close it or raise a toast.
  vm->profilePub.set("fast");
  settle(1000);
  EXPECT_EQ(vm->profilePub(), std::optional<QString>("fast"));
  EXPECT_FALSE(vm->toast());
}

TEST_F(AppVmPeople, RefreshProfileKeepsToTheKeyShownNow) {
  // With no sheet open there is no key to refresh, so nothing is sent.
  vm->refreshProfile();
  settle();
  EXPECT_TRUE(fake->requests().empty());
  vm->profilePub.set("a");
  on("/api/mod/profile/a", R"({"pub":"a","nick":"Новое"})");
  fake->setDelayMs(300);
  vm->refreshProfile();
  // The reply for "a" is due at 300 ms, when "b" is already shown. It must not fill the sheet, so
  // the profile is still empty at 500 ms.
  vm->profilePub.set("b");
  settle(500);
  EXPECT_FALSE(vm->profile());
  vm->profilePub.set("a");
  // The same 401 that ends the session in openProfile must leave it alone here.
  on("/api/mod/profile/a", [](const HttpRequest&) { return status(401); });
  vm->refreshProfile();
  settle(500);
  EXPECT_TRUE(vm->authed());  // every failure is ignored
}

TEST_F(AppVmPeople, Mentions) {
  // What each resolve reply opens. Only a channel with an id switches the tab and closes the chat;
  // tab 0 is the chats tab set before each row, so the other rows expect it unchanged.
  struct Case {
    const char* name;
    QByteArray reply;
    std::optional<QString> profilePub;
    int tab;
    std::optional<QString> channel;
    bool curKept;
  } cases[] = {
      {"person", R"({"person":{"pub":"p7"}})", QString("p7"), 0, {}, true},
      {"channel", R"({"channel":{"id":"c5"}})", {}, core::tabs::channels, QString("c5"), false},
      {"channel without id", R"({"channel":{"id":""}})", {}, 0, {}, true},
      {"nothing", R"({})", {}, 0, {}, true},
      {"error", R"({"error":"Не найдено"})", {}, 0, {}, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One model serves all rows, so the four fields are put back each time. Without this the
    // closed chat and the channels tab would leak from the channel row into the next.
    vm->cur.set(Conv::dm("p1"));
    vm->tab.set(core::tabs::chats);
    vm->profilePub.set(std::nullopt);
    vm->openChannel.set(std::nullopt);
    on("/api/mod/resolve", c.reply);
    // A resolved person goes on to a profile load, and a failed load would clear the key this row
    // expects, so the route has to answer.
    on("/api/mod/profile/p7", R"({"pub":"p7"})");
    vm->openMention("@кто-то");
    settle();
    EXPECT_EQ(vm->profilePub(), c.profilePub);
    EXPECT_EQ(vm->tab(), c.tab);
    EXPECT_EQ(vm->openChannel(), c.channel);
    EXPECT_EQ(bool(vm->cur()), c.curKept);
  }
}

TEST_F(AppVmPeople, SaveProfile) {
  on("/api/mod/profile", R"({})");
  bool done = false;
  // The two fields are trimmed differently: the nick loses only its leading spaces and keeps " \n"
  // at the end, while the about text is trimmed on both sides and keeps what is inside.
  vm->saveProfile("  Ник \n", " \nО себе\n ", [&] { done = true; });
  settle();
  EXPECT_EQ(testsupport::withoutRid(body(0)), (QJsonObject{{"nick", "Ник \n"}, {"about", "О себе"}}));
  // A save is two requests, the save itself and then a reload of the own profile. `done` and the
  // toast belong to the end of both.
  EXPECT_EQ(pathsOnly().at(1), "/api/mod/me");
  EXPECT_TRUE(done);
  EXPECT_EQ(vm->toast().value_or(""), "Сохранено");

  // A refused save says why and is not "Сохранено".
  done = false;
  on("/api/mod/profile", R"({"error":"Ник занят"})");
  vm->saveProfile("x", "y", [&] { done = true; });
  settle();
  EXPECT_FALSE(done);
  EXPECT_EQ(vm->toast().value_or(""), "Ник занят");

  on("/api/mod/profile", R"({})");
  // Here the save is accepted and only the reload fails. `done` must still not run, and the toast
  // tells the reload's error.
  on("/api/mod/me", [](const HttpRequest&) { return status(500); });
  vm->saveProfile("x", "y", [&] { done = true; });
  settle();
  EXPECT_FALSE(done);
  EXPECT_EQ(vm->toast().value_or(""), "Ошибка сервера (500)") << "the server answered: it is not the connection";

  on("/api/mod/me", [](const HttpRequest&) { return HttpResponse::notSent(); });
  vm->saveProfile("x", "y", [&] { done = true; });
  settle();
  EXPECT_FALSE(done);
  EXPECT_EQ(vm->toast().value_or(""), "Нет связи с сервером");
}

TEST_F(AppVmPeople, Shift) {
  on("/api/mod/profile", R"({"error":"Смена закрыта"})");
  vm->setShift(true);
  settle();
  EXPECT_EQ(testsupport::withoutRid(body(0)), (QJsonObject{{"shift", true}}));
  // A refused shift change stops at the first request: the own profile is not reloaded.
  EXPECT_EQ(count("/api/mod/me"), 0);
  EXPECT_EQ(vm->toast().value_or(""), "Смена закрыта");
}

TEST_F(AppVmPeople, Handle) {
  // `done` is the callback's argument: nullopt for success, otherwise the error text. Errors go to
  // the caller alone and leave the toast empty; only a success raises one.
  struct Case {
    const char* name;
    QString handle;
    HttpResponse reply;
    std::optional<QString> done;
    QString toast;
  } cases[] = {
      {"taken", "ivan", ok(R"({"error":"Занято"})"), QString("Занято"), ""},
      {"set", "ivan", ok(R"({})"), std::nullopt, "Имя @ivan теперь твоё"},
      {"removed", "", ok(R"({})"), std::nullopt, "Имя убрано"},
      {"api error", "ivan", status(400, R"({"error":"Коротко"})"), QString("Коротко"), ""},
      {"session error is only told", "ivan", status(401), QString("Не получилось"), ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    vm->toast.set(std::nullopt);
    on("/api/mod/handle", [&](const HttpRequest&) { return c.reply; });
    // Two levels: the outer optional tells that the callback ran, the inner one is what it was
    // given. With a single level, a callback that never ran would look like a success.
    std::optional<std::optional<QString>> got;
    vm->setHandle(c.handle, [&](std::optional<QString> e) { got = e; });
    settle();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.done);
    EXPECT_EQ(vm->toast().value_or(""), c.toast);
    EXPECT_TRUE(vm->authed());
  }
}

TEST_F(AppVmPeople, HandleCheck) {
  on("/api/mod/handle/check", R"({"ok":false,"error":"Занято"})");
  auto t = vm->handleCheck("ivan");
  finish(t);
  EXPECT_EQ(t.result(), (std::pair<bool, QString>{false, "Занято"}));
  EXPECT_EQ(paths().at(0), "/api/mod/handle/check?h=ivan");
  on("/api/mod/handle/check", [](const HttpRequest&) { return HttpResponse::notSent(); });
  auto t2 = vm->handleCheck("ivan");
  finish(t2);
  EXPECT_EQ(t2.result(), (std::pair<bool, QString>{false, "Нет связи с сервером"}));
  // A 401 comes back as a failed check with its own short text, not the one for a request never
  // sent. It neither ends the session nor raises a toast.
  on("/api/mod/handle/check", [](const HttpRequest&) { return status(401); });
  auto t3 = vm->handleCheck("ivan");
  finish(t3);
  EXPECT_EQ(t3.result(), (std::pair<bool, QString>{false, "Нет связи"}));
  EXPECT_TRUE(vm->authed());
  EXPECT_FALSE(vm->toast());
}

TEST_F(AppVmPeople, AvatarChangesEmptyTheImageCache) {
  int cleared = 0;
  // Counts the clearings across the whole test: 1 after the accepted upload, still 1 after the
  // refused one, 2 after the accepted removal, still 2 after the refused one.
  vm->hooks.clearImageCache = [&] { ++cleared; };
  on("/api/mod/avatar", R"({})");
  vm->uploadAvatar("jpeg");
  settle();
  EXPECT_EQ(fake->requests().at(0).header("Content-Type"), "image/jpeg");
  EXPECT_EQ(count("/api/mod/me"), 1);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(vm->toast().value_or(""), "Фото обновлено");

  on("/api/mod/avatar", R"({"error":"Не картинка"})");
  vm->uploadAvatar("x");
  settle();
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(vm->toast().value_or(""), "Не картинка");

  on("/api/mod/avatar/del", R"({})");
  vm->deleteAvatar();
  settle();
  // Apart from the request id, which withoutRid takes off, the removal sends an empty object.
  EXPECT_EQ(testsupport::withoutRid(lastBody("/api/mod/avatar/del")), QJsonObject{});
  EXPECT_EQ(cleared, 2);
  EXPECT_EQ(vm->toast().value_or(""), "Фото удалено");

  on("/api/mod/avatar/del", R"({"error":"Нечего удалять"})");
  vm->deleteAvatar();
  settle();
  EXPECT_EQ(cleared, 2);
  EXPECT_EQ(vm->toast().value_or(""), "Нечего удалять");
}

TEST_F(AppVmPeople, Block) {
  on("/api/mod/block", R"({})");
  int done = 0;
  // `on` false takes a block away, and the toast follows the flag that was sent.
  vm->blockUser("p1", false, [&] { ++done; });
  settle();
  EXPECT_EQ(testsupport::withoutRid(body(0)), (QJsonObject{{"pub", "p1"}, {"on", false}}));
  EXPECT_EQ(vm->toast().value_or(""), "Разблокирован");
  vm->blockUser("p1", true, [&] { ++done; });
  settle();
  EXPECT_EQ(vm->toast().value_or(""), "Заблокирован");
  EXPECT_EQ(done, 2);
  on("/api/mod/block", R"({"error":"Нельзя"})");
  vm->blockUser("p1", true, [&] { ++done; });
  settle();
  // The counter stays at 2 after the third call, because a refusal skips the callback.
  EXPECT_EQ(done, 2);
  EXPECT_EQ(vm->toast().value_or(""), "Нельзя");
}

TEST_F(AppVmPeople, SearchPeople) {
  // A query of blanks alone gives an empty result without asking the server.
  auto t = vm->searchPeople(" \t ", 20);
  finish(t);
  EXPECT_TRUE(t.result().isEmpty());
  EXPECT_TRUE(fake->requests().empty());
  on("/api/mod/dm/people", R"({"items":[{"pub":"a","nick":"Ник"},{"pub":"b","name":"Имя","bot":true}]})");
  // Only the ends are trimmed: "  ан на " is sent as "ан на", with the limit 6 passed through as
  // `lim`.
  auto t2 = vm->searchPeople("  ан на ", 6);
  finish(t2);
  ASSERT_EQ(t2.result().size(), 2);
  EXPECT_EQ(t2.result()[0].name, "Ник");
  EXPECT_TRUE(t2.result()[1].bot);
  EXPECT_EQ(fake->requests().at(0).url.query(QUrl::FullyDecoded), "lim=6&q=ан на");
  // The caller sees an expired session as an empty result; the search itself does not sign the
  // user out.
  on("/api/mod/dm/people", [](const HttpRequest&) { return status(401); });
  auto t3 = vm->searchPeople("x", 20);
  finish(t3);
  EXPECT_TRUE(t3.result().isEmpty());
  EXPECT_TRUE(vm->authed());
}

}  // namespace

// A screen that shows a failed people search hears why; nobody found, an
// ended session and a search never sent tell nothing. The people list keeps
// why its load failed, for the pickers, until a load comes (what it held
// stays meanwhile).
TEST_F(AppVmPeople, AFailedPeopleLoadSaysWhy) {
  // `why` is expected twice, from the search callback and from peopleFailed(). The last row is a
  // successful status with broken JSON, which has a text of its own.
  struct Case {
    const char* name;
    HttpResponse reply;
    QString why;
  } cases[] = {
      {"session gone", status(401), ""},
      {"error text", ok(R"({"error":"Поиск недоступен"})"), "Поиск недоступен"},
      {"server error", status(500), "Ошибка сервера (500)"},
      {"no host", HttpResponse::notSent(), "Нет связи с сервером"},
      {"cut short", ok(R"({"items":[{"pub":)"), "Не получилось прочитать ответ сервера"},
  };
  // Size of the list before any failure. Each failed load must leave it as it was, not empty it.
  const qsizetype had = vm->people().size();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    on("/api/mod/dm/people", [&](const HttpRequest&) { return c.reply; });
    // Starts empty for each row, so a callback that is never called matches the row whose `why` is
    // empty.
    QString heard;
    auto t = vm->searchPeople("ан", 20, [&](const QString& e) { heard = e; });
    finish(t);
    EXPECT_TRUE(t.result().isEmpty());
    EXPECT_EQ(heard, c.why);
    auto l = vm->loadPeople();
    finish(l);
    EXPECT_EQ(vm->peopleFailed(), c.why);
    EXPECT_EQ(vm->people().size(), had);
    EXPECT_TRUE(vm->authed());
  }
  // The last failed row left a reason behind, so this good but empty load has to clear
  // peopleFailed() and also replace the list with an empty one.
  on("/api/mod/dm/people", R"({"items":[]})");
  bool told = false;
  auto t = vm->searchPeople("ан", 20, [&](const QString&) { told = true; });
  finish(t);
  EXPECT_FALSE(told) << "nobody found is no failure";
  auto l = vm->loadPeople();
  finish(l);
  EXPECT_TRUE(vm->peopleFailed().isEmpty());
  EXPECT_TRUE(vm->people().isEmpty());
}
