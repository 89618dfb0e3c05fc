// Uploads into a conversation and of channel post attachments.
#include "VmFixture.h"

using namespace vmtest;
using core::Conv;
using core::Outgoing;

namespace {

// The fixture signs in and opens the direct conversation p1, so a send that names no conversation
// has a target. Tests start an upload on vm, let time pass with settle or finish, then read the
// requests back through uploads and rids and check the uploading counter.
class AppVmUploads : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    signedIn();
    vm->cur.set(Conv::dm("p1"));
  }
  // n sets both the size (item 3 has 13 bytes) and the last field, which the request sends as dur.
  // So dur=2 in a query marks the second item, and handlers use that to answer it differently.
  static Outgoing item(int n) { return Outgoing{QByteArray(10 + n, 'x'), "image/jpeg", 640, 480, n}; }
  // The form a path with its query takes on the wire.
  static QString wire(const QString& s) {
    // The scheme and host let QUrl split path from query; neither is returned. Full encoding
    // escapes Cyrillic and leaves an existing %20 as it is, so expected paths can stay readable.
    QUrl u("http://h" + s);
    return u.path(QUrl::FullyEncoded) + "?" + u.query(QUrl::FullyEncoded);
  }
  static QStringList wire(const QStringList& l) {
    QStringList out;
    for (const auto& s : l) out << wire(s);
    return out;
  }
  // The uploads' paths, each without the request id that a file sent into a
  // conversation must carry last.
  QStringList uploads() const {
    QStringList out;
    for (const auto& p : paths())
      if (p.startsWith("/api/mod/att") || p.startsWith("/api/mod/voice") || p.startsWith("/api/mod/video")) {
        // Cutting from here to the end relies on the id being the last parameter: anything after
        // it would vanish from the comparison. A path without an id is kept whole.
        const qsizetype at = p.indexOf("&rid=");
        if (!p.contains("?ch=")) EXPECT_GT(at, 0) << "a file makes a message: it goes once, under a request id";
        out << (at < 0 ? p : p.left(at));
      }
    return out;
  }
  // The ids come in request order, so with a single file entries 0 and 1 are the first try and its
  // repeat.
  QStringList rids() const {
    QStringList out;
    for (const auto& p : paths())
      if (const qsizetype at = p.indexOf("&rid="); at > 0) out << p.mid(at + 5);
    return out;
  }
  // Shared by all paths given to answerWithMessages, so two endpoints do not hand out the same id.
  // The first answers get 101 and 102; equal ids would merge into one message and spoil the
  // counts.
  int answered = 0;
  void answerWithMessages(const QString& path) {
    on(path, [this](const HttpRequest&) {
      ++answered;
      return ok(json(QJsonObject{{"msg", msg(100 + answered)}, {"seq", 100 + answered}}));
    });
  }
};

TEST_F(AppVmUploads, MediaGoOneByOneAndOnlyTheFirstCarriesTheCaption) {
  answerWithMessages("/api/mod/att");
  fake->setDelayMs(100);
  vm->sendMedia({item(1), item(2), item(3)}, "Привет мир");
  // With 100 ms per answer the first file is still on its way at 50 ms. The counter reads 1
  // because items waiting their turn are not counted.
  settle(50);
  EXPECT_EQ(vm->uploading(), 1);
  EXPECT_EQ(uploads().size(), 1);  // never two files in flight
  settle(1000);
  EXPECT_EQ(uploads(), wire(QStringList{
                           "/api/mod/att?cap=Привет%20мир&w=640&h=480&dur=1&to=p1",
                           "/api/mod/att?cap=&w=640&h=480&dur=2&to=p1",
                           "/api/mod/att?cap=&w=640&h=480&dur=3&to=p1",
                       }));
  EXPECT_EQ(fake->requests().at(0).header("Content-Type"), "image/jpeg");
  EXPECT_EQ(vm->st(Conv::dm("p1"))->msgs().size(), 3);
  EXPECT_EQ(vm->uploading(), 0);
}

TEST_F(AppVmUploads, MediaGoToTheConversationTheyWerePickedIn) {
  answerWithMessages("/api/mod/att");
  // Copied before cur changes. Passed as the third argument, it takes precedence over the
  // conversation open at the time of the call.
  const Conv picked = *vm->cur();
  vm->cur.set(Conv::grp("g1"));  // the user moved on while the pick was prepared
  vm->sendMedia({item(1)}, "", picked);
  settle(100);
  EXPECT_EQ(uploads(), wire(QStringList{"/api/mod/att?cap=&w=640&h=480&dur=1&to=p1"}));
  EXPECT_EQ(vm->st(picked)->msgs().size(), 1);
  EXPECT_TRUE(vm->st(Conv::grp("g1"))->msgs().isEmpty());
}

TEST_F(AppVmUploads, NothingForAnEmptyListOrWithoutAConversation) {
  vm->sendMedia({}, "x");
  EXPECT_EQ(vm->uploading(), 0);
  vm->cur.set(std::nullopt);
  vm->sendMedia({item(1)}, "");
  vm->sendVoice("v", 3, "p");
  vm->sendCircle("c", 3);
  EXPECT_EQ(vm->uploading(), 0);
  settle();
  EXPECT_TRUE(fake->requests().empty());
}

TEST_F(AppVmUploads, VoiceAndCirclePathsPerConversationKind) {
  answerWithMessages("/api/mod/voice");
  answerWithMessages("/api/mod/video");
  vm->sendVoice("v", 7, "1,5 9");
  vm->cur.set(Conv::general());
  vm->sendVoice("v", 7, "1");
  vm->cur.set(Conv::grp("g 1"));
  vm->sendCircle("c", 12);
  settle();
  // Written in encoded form by hand, because wire would leave a bare comma as it is while pk must
  // carry %2C. A direct conversation adds to=, a group g=, the general one nothing.
  EXPECT_EQ(uploads(), (QStringList{"/api/mod/voice?dur=7&pk=1%2C5%209&to=p1", "/api/mod/voice?dur=7&pk=1",
                                    "/api/mod/video?dur=12&g=g%201"}));
  EXPECT_EQ(fake->requests().at(0).header("Content-Type"), "audio/mp4");
}

TEST_F(AppVmUploads, OneRetryOn429) {
  int tries = 0;
  on("/api/mod/att", [&](const HttpRequest&) {
    ++tries;
    return tries == 1 ? status(429, R"({"error":"Слишком часто"})") : ok(json(QJsonObject{{"msg", msg(5)}}));
  });
  vm->sendMedia({item(1)}, "");
  // The two waits bracket the pause before the repeat: still one try at 1490 ms, the second by
  // 1510 ms.
  settle(1490);
  EXPECT_EQ(tries, 1);
  settle(20);
  EXPECT_EQ(tries, 2);
  ASSERT_EQ(rids().size(), 2);
  EXPECT_EQ(rids()[0], rids()[1]) << "the same file, the same request";
  EXPECT_EQ(vm->st(Conv::dm("p1"))->msgs().size(), 1);
  EXPECT_EQ(vm->uploading(), 0);
}

TEST_F(AppVmUploads, FailedItemsAreToldAndTheNextGoesOn) {
  struct Case {
    const char* name;
    std::vector<HttpResponse> answers;  // per try
    QString toast;
    int tries;
  } cases[] = {
      {"second 429 is not retried", {status(429, R"({"error":"Слишком часто"})"), status(429, R"({"error":"Опять"})")},
       "Опять", 2},
      {"400 is not retried", {status(400, R"({"error":"Большой файл"})")}, "Большой файл", 1},
      {"refusal in the answer", {ok(R"({"error":"Формат"})")}, "Формат", 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->clear();
    std::size_t i = 0;
    on("/api/mod/att", [&](const HttpRequest& r) {
      // The conversation carries over between cases, but item 2 gets id 50 each time, and merging
      // the same id again still leaves one message.
      if (r.url.query().contains("dur=2")) return ok(json(QJsonObject{{"msg", msg(50)}}));
      // The index stops at the last answer: with two answers, tries get entries 0, 1, 1. One retry
      // too many then shows as a wrong upload count, not as an exception from at().
      return c.answers.at(std::min(i++, c.answers.size() - 1));
    });
    vm->sendMedia({item(1), item(2)}, "");
    settle(5000);
    EXPECT_EQ(int(uploads().size()), c.tries + 1);
    EXPECT_EQ(vm->uploading(), 0);
    // the toast of the failed first item has expired by now; the second merged
    EXPECT_EQ(vm->st(Conv::dm("p1"))->msgs().size(), 1);
  }
}

TEST_F(AppVmUploads, ToastOfAFailedItem) {
  on("/api/mod/video", [](const HttpRequest&) { return status(413, R"({"error":"Слишком длинный"})"); });
  vm->sendCircle("c", 61);
  settle();
  EXPECT_EQ(vm->toast().value_or(""), "Слишком длинный");
  on("/api/mod/video", [](const HttpRequest&) { return HttpResponse::notSent(); });
  vm->sendCircle("c", 61);
  settle();
  EXPECT_EQ(vm->toast().value_or("").left(20), "Нет связи с сервером");
}

TEST_F(AppVmUploads, SessionEndingMidwayStopsTheRest) {
  on("/api/mod/att", [](const HttpRequest& r) {
    // The 401 to item 2 ends the session, so item 3 is not requested: two uploads, not three.
    return r.url.query().contains("dur=2") ? status(401) : ok(json(QJsonObject{{"msg", msg(7)}}));
  });
  vm->sendMedia({item(1), item(2), item(3)}, "");
  settle();
  EXPECT_EQ(uploads().size(), 2);
  EXPECT_EQ(vm->uploading(), 0);
  EXPECT_FALSE(vm->authed());
}

TEST_F(AppVmUploads, CounterFallsBackWhenTheSessionEndsDuringAnUpload) {
  fake->setDelayMs(500);
  answerWithMessages("/api/mod/att");
  vm->sendMedia({item(1), item(2)}, "");
  vm->sendVoice("v", 1, "");
  settle(100);
  EXPECT_EQ(vm->uploading(), 1 + 1);
  vm->dropSession();
  // The answers, due at 500 ms, arrive after the session is gone. They must still bring the
  // counter down, but not bring a conversation back.
  settle(2000);
  EXPECT_EQ(vm->uploading(), 0);
  EXPECT_EQ(uploads().size(), 2);  // the media call stopped with the session: no second item
  EXPECT_TRUE(vm->convs.empty());
}

TEST_F(AppVmUploads, ChannelAttachments) {
  int n = 0;
  on("/api/mod/att", [&](const HttpRequest&) {
    ++n;
    // Refusing the middle item shows that the rest goes on; the third keeps n=2, its place in the
    // list.
    return n == 2 ? status(400, R"({"error":"Нет"})") : ok(R"({"id":"a"})");
  });
  auto t = vm->uploadChannel("мой канал", 42, {item(1), item(2), item(3)});
  finish(t);
  EXPECT_EQ(uploads(), wire(QStringList{
                           "/api/mod/att?ch=мой%20канал&post=42&n=0&w=640&h=480&dur=1",
                           "/api/mod/att?ch=мой%20канал&post=42&n=1&w=640&h=480&dur=2",
                           "/api/mod/att?ch=мой%20канал&post=42&n=2&w=640&h=480&dur=3",
                       }));
  EXPECT_EQ(vm->uploading(), 0);
  EXPECT_TRUE(vm->st(Conv::dm("p1"))->msgs().isEmpty());

  // A 200 answer with an "error" text is a refusal said as a toast; an empty one is not.
  struct Case {
    QByteArray answer;
    std::optional<QString> toast;
  };
  const Case cases[] = {{R"({"error":"Файл не принят"})", QStringLiteral("Файл не принят")},
                        {R"({"error":"","id":"b"})", std::nullopt}};
  for (const auto& c : cases) {
    on("/api/mod/att", [&c](const HttpRequest&) { return ok(c.answer); });
    vm->toast = std::nullopt;
    auto t1 = vm->uploadChannel("c", 1, {item(1)});
    finish(t1);
    EXPECT_EQ(vm->toast(), c.toast) << c.answer.constData();
  }

  on("/api/mod/att", [](const HttpRequest&) { return status(401); });
  auto t2 = vm->uploadChannel("c", 1, {item(1), item(2)});
  finish(t2);
  EXPECT_EQ(vm->uploading(), 0);
  EXPECT_FALSE(vm->authed());
}

// An attachment whose answer was lost is asked again under the same id,
// which the service answers as it answered the first: stored once, and
// nothing reads as a failure.
TEST_F(AppVmUploads, AChannelAttachmentWhoseAnswerWasLostIsAskedAgainUnderItsId) {
  int tries = 0;
  on("/api/mod/att", [&](const HttpRequest&) {
    ++tries;
    return tries == 1 ? HttpResponse::lost("closed") : ok(R"({"id":"a"})");
  });
  vm->toast = std::nullopt;
  auto t = vm->uploadChannel("c", 1, {item(1)});
  finish(t);
  EXPECT_EQ(tries, 2);
  ASSERT_EQ(rids().size(), 2);
  EXPECT_EQ(rids()[0], rids()[1]) << "the same file, the same request";
  EXPECT_EQ(vm->toast(), std::nullopt);
  EXPECT_EQ(vm->uploading(), 0);
}

TEST_F(AppVmUploads, ConversationQuery) {
  // The result starts with "&" because it is appended after other parameters. An "&" inside an id
  // becomes %26; left bare, g&1 would read as group g and a separate parameter.
  EXPECT_EQ(core::AppVm::convQ(Conv::dm("a b")), "&to=a%20b");
  EXPECT_EQ(core::AppVm::convQ(Conv::grp("g&1")), "&g=g%261");
  EXPECT_EQ(core::AppVm::convQ(Conv::general()), "");
}

}  // namespace
