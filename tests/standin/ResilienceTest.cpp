// The app against a stand-in that misbehaves on purpose: a 429 on an upload,
// a session that stops being valid, a host that is down, answers cut short or
// failing with 5xx, and another person acting while the app polls.
#include "AppFixture.h"

namespace standin::testing {
namespace {

class Resilience : public AppTest {
 protected:
  std::size_t count(const QString& pattern, quint16 port = 0) const { return svc->logged(pattern, port).size(); }
  // The request log, for failure messages.
  std::string logText() const {
    std::string out;
    for (const Logged& l : svc->log())
      out += QStringLiteral("%1 %2 %3 %4 %5\n").arg(l.port).arg(l.method, l.path).arg(l.status).arg(l.fault).toStdString();
    return out;
  }

  const core::Msg* find(const std::shared_ptr<core::ConvState>& s, qint64 id) const {
    for (const core::Msg& m : s->msgs.get())
      if (m.id == id) return &m;
    return nullptr;
  }
  const core::DmThread* thread(const QString& peer) const {
    for (const core::DmThread& t : vm->threads.get())
      if (t.peer.pub == peer) return &t;
    return nullptr;
  }
  const core::Grp* group(const QString& id) const {
    for (const core::Grp& g : vm->groups.get())
      if (g.id == id) return &g;
    return nullptr;
  }
  // Waits out the refresh that coming to the foreground and opening a chat
  // start (they ignore failures, by design), so from here on the polling
  // loop is the only one asking: two more polls of the open chat.
  void settle() {
    const QString poll = QStringLiteral("^/api/mod/dm/[^/]+$");
    const std::size_t seen = count(poll);
    ASSERT_TRUE(spin([&] { return count(poll) >= seen + 2; }));
  }
  // Runs one of the view model's tasks to its end.
  template <typename T>
  bool finish(async::Task<T>& t) {
    return spin([&] { return t.done(); });
  }
};

// ---- uploads: one more try 1.5 s after a 429, and only one

TEST_F(Resilience, AnUploadAnswered429IsTriedOnceMore) {
  struct Case {
    int tooMany;  // how many uploads in a row answer 429
    std::size_t tries;
    bool sent;
  };
  const Case cases[] = {{0, 1, true}, {1, 2, true}, {2, 2, false}, {5, 2, false}};
  signInAndBoot();
  auto s = openDm(anna);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tooMany);
    svc->clearFaults();
    svc->clearLog();
    vm->toast.set(std::nullopt);
    if (c.tooMany) svc->failNextUpload(c.tooMany);
    const qint64 lastBefore = s->lastId();

    vm->sendVoice(QByteArray(256, '\x01'), 4, QStringLiteral("0a1b2c"));
    EXPECT_EQ(vm->uploading.get(), 1);
    const QString voice = QStringLiteral("^/api/mod/voice$");
    qint64 firstAt = 0, secondAt = 0;
    QString toast;  // caught as it shows: it clears itself 2.3 s later
    ASSERT_TRUE(spin([&] {
      if (!firstAt && count(voice) >= 1) firstAt = clock->nowMs();
      if (!secondAt && count(voice) >= 2) secondAt = clock->nowMs();
      if (vm->toast.get()) toast = *vm->toast.get();
      return vm->uploading.get() == 0;
    }));
    pass(5000);  // nothing more comes
    const auto tries = svc->logged(voice);
    ASSERT_EQ(tries.size(), c.tries);
    if (c.tries == 2) {
      EXPECT_EQ(tries[0].status, 429);
      EXPECT_GE(secondAt - firstAt, 1500);  // virtual time: the retry waited its 1.5 s
    }
    EXPECT_EQ(tries.back().status, c.sent ? 200 : 429);
    // The query names the chat on every try.
    for (const Logged& l : tries) EXPECT_TRUE(l.path.contains(QStringLiteral("to=") + anna)) << l.path.toStdString();

    if (c.sent) {
      ASSERT_TRUE(spin([&] { return s->lastId() > lastBefore; }));
      EXPECT_EQ(s->msgs.get().last().kind, QStringLiteral("voice"));
      EXPECT_TRUE(s->msgs.get().last().mine);
      EXPECT_TRUE(toast.isEmpty());
    } else {
      EXPECT_EQ(toast, QStringLiteral("Слишком много запросов, подожди немного"));
      EXPECT_EQ(s->lastId(), lastBefore);
    }
    EXPECT_TRUE(vm->authed.get());
  }
}

// ---- sending through trouble: the text is never lost and never made twice

TEST_F(Resilience, ASendThroughTroubleKeepsTheTextAndMakesAtMostOneMessage) {
  struct Case {
    const char* what;
    Fault fault;
    bool made;        // the service stored the message
    QString failure;  // the toast, and the text goes back to the composer; empty: sent
    std::size_t tries = 1;
  };
  auto rule = [](int status, bool truncate, bool drop, int delayMs) {
    Fault f;
    f.method = QStringLiteral("POST");
    f.path = QStringLiteral("^/api/mod/dm/[^/]+$");
    f.status = status;
    f.truncate = truncate;
    f.drop = drop;
    f.delayMs = delayMs;
    f.times = 1;
    return f;
  };
  const Case cases[] = {
      {"a slow answer", rule(0, false, false, 300), true, {}},
      {"a 500", rule(500, false, false, 0), false, QStringLiteral("Сервис временно недоступен")},
      {"a 429", rule(429, false, false, 0), false, QStringLiteral("Слишком много запросов, подожди немного")},
      // Stored, but the answer was lost on the way: the next poll shows the
      // own message, so it counts as sent and its text is not offered again.
      {"an answer cut short", rule(0, true, false, 0), true, {}},
      // "Unavailable" means nothing was taken: the next host may have it.
      {"a 503", rule(503, false, false, 0), true, {}, 2},
  };
  signInAndBoot();
  auto s = openDm(anna);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    svc->clearFaults();
    svc->addFault(c.fault);
    const QString text = QStringLiteral("Сообщение номер %1").arg(++n);
    auto stored = [&] {
      int k = 0;
      for (const Message& m : svc->state().dm(svc->state().mePub, anna, false)->msgs) k += m.text == text;
      return k;
    };
    bool cleared = false;
    QString back, toast;
    const qint64 mark = svc->log().empty() ? 0 : svc->log().back().n;
    vm->send(text, 0, [&] { cleared = true; }, [&](const QString& t) { back = t; });
    EXPECT_TRUE(cleared);
    ASSERT_EQ(s->pend.get().size(), 1);  // shown at once
    EXPECT_EQ(s->pend.get().first().text, text);
    ASSERT_TRUE(spin([&] {
      if (vm->toast.get()) toast = *vm->toast.get();
      return s->pend.get().isEmpty();
    }));
    std::vector<Logged> posts;
    for (const Logged& l : svc->logged(QStringLiteral("^/api/mod/dm/[^/]+$")))
      if (l.method == u"POST" && l.n > mark) posts.push_back(l);
    EXPECT_EQ(posts.size(), c.tries) << logText();  // a POST that may have been taken is not sent again
    EXPECT_EQ(stored(), c.made ? 1 : 0);
    EXPECT_EQ(toast, c.failure);
    EXPECT_EQ(back, c.failure.isEmpty() ? QString() : text);
    // What the service holds shows once, whether the answer came or not.
    if (c.made) {
      ASSERT_TRUE(spin([&] {
        int k = 0;
        for (const core::Msg& m : s->msgs.get()) k += m.text == text;
        return k == 1;
      }));
    }
    pass(5000);
    int shown = 0;
    for (const core::Msg& m : s->msgs.get()) shown += m.text == text;
    EXPECT_EQ(shown, c.made ? 1 : 0);
    EXPECT_EQ(stored(), c.made ? 1 : 0);
    EXPECT_TRUE(vm->authed.get());
  }
}

TEST_F(Resilience, AnAnswerLostAfterTheServiceStoredItMakesNoSecondCopy) {
  struct Case {
    const char* what;
    QString path;  // of the request whose answer is lost
    std::function<void()> act;
    QString failure;
  };
  const QString text = QStringLiteral("Только один раз");
  const Case cases[] = {
      // The poll after the lost answer finds the own message: sent, no toast.
      {"a sent text", QStringLiteral("^/api/mod/dm/[^/]+$"),
       [&] { vm->send(text, 0, [] {}, [](const QString&) {}); }, QString()},
      // The same for an upload, which carries its request id: the poll shows
      // the voice note arrived, so nothing reads as a failure.
      {"an uploaded voice note", QStringLiteral("^/api/mod/voice$"),
       [&] { vm->sendVoice(QByteArray(128, '\x02'), 2, QString()); }, QString()},
  };
  signInAndBoot();
  auto s = openDm(anna);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fault f;
    f.method = QStringLiteral("POST");
    f.path = c.path;
    f.lose = true;  // stored, then the connection closes before the answer
    f.times = 1;
    svc->clearFaults();
    svc->addFault(f);
    const std::size_t before = svc->state().dm(svc->state().mePub, anna, false)->msgs.size();
    const qint64 mark = svc->log().empty() ? 0 : svc->log().back().n;
    QString toast;
    c.act();
    ASSERT_TRUE(spin([&] {
      if (vm->toast.get()) toast = *vm->toast.get();
      return s->pend.get().isEmpty() && vm->uploading.get() == 0;
    }));
    spin([&] {
      if (vm->toast.get()) toast = *vm->toast.get();
      return false;
    }, 200);
    std::size_t posts = 0;
    for (const Logged& l : svc->logged(c.path))
      posts += l.method == u"POST" && l.n > mark;
    EXPECT_EQ(posts, 1u) << logText();
    EXPECT_EQ(svc->state().dm(svc->state().mePub, anna, false)->msgs.size(), before + 1);
    EXPECT_EQ(toast, c.failure);
  }
}

// ---- a 401 inside the polling loop ends the session

TEST_F(Resilience, A401InThePollingLoopEndsTheSession) {
  struct Case {
    const char* what;
    std::function<void()> fault;
  };
  const Case cases[] = {
      {"the token was revoked", [&] { EXPECT_EQ(svc->revokeSessions(), 1); }},
      {"the poll of the open chat answers 401 once",
       [&] {
         Fault f;
         f.path = QStringLiteral("^/api/mod/dm/") + anna + u'$';
         f.status = 401;
         f.times = 1;
         svc->addFault(f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    signInAndBoot();
    auto s = openDm(anna);
    ASSERT_TRUE(vm->loopRunning());
    ASSERT_FALSE(prefs.token().isEmpty());
    settle();

    c.fault();
    ASSERT_TRUE(spin([&] { return !vm->authed.get(); })) << logText();
    EXPECT_TRUE(prefs.token().isEmpty());
    EXPECT_TRUE(net.token().value_or(QString()).isEmpty());
    EXPECT_FALSE(vm->loopRunning());
    EXPECT_FALSE(vm->me.get());
    EXPECT_TRUE(vm->threads.get().isEmpty());
    EXPECT_FALSE(vm->cur.get());
    EXPECT_TRUE(vm->general->msgs.get().isEmpty());

    // The loop asks nothing more once the session is over.
    svc->clearLog();
    pass(10'000);
    EXPECT_EQ(count(QStringLiteral("^/api/mod/")), 0u);
    svc->clearFaults();
  }
}

// ---- a host that is down costs one failed try

TEST_F(Resilience, AHostThatIsDownCostsOneFailedTry) {
  enum class Down { Refuse, Drop, Unavailable };
  struct Case {
    const char* what;
    Down how;
  };
  const Case cases[] = {
      {"nothing listens", Down::Refuse},
      {"the connection closes unanswered", Down::Drop},
      {"a gateway answers 503 with a page", Down::Unavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // a fresh world and view model for each way of being down
    const quint16 a = svc->port();
    const quint16 b = svc->addPort();
    ASSERT_NE(b, 0);
    net.configure({svc->urlOf(a), svc->urlOf(b)}, nullptr);  // tried as a, b, a, b
    signInAndBoot();
    ASSERT_EQ(net.hostIdx(), 0);

    Fault f;
    f.port = a;
    if (c.how == Down::Refuse) ASSERT_TRUE(svc->refuse(a));
    if (c.how == Down::Drop) f.drop = true;
    if (c.how == Down::Unavailable) {
      f.status = 503;
      f.html = true;
    }
    if (c.how != Down::Refuse) svc->addFault(f);
    svc->clearLog();

    auto first = vm->loadThreads();
    ASSERT_TRUE(finish(first));
    EXPECT_EQ(net.hostIdx(), 1);
    EXPECT_FALSE(vm->offline.get());
    EXPECT_FALSE(vm->threads.get().isEmpty());
    // One try went to a, for the first request only; everything was answered on b.
    const std::size_t onA = count(QStringLiteral("."), a);
    if (c.how == Down::Refuse) EXPECT_EQ(onA, 0u);  // nothing there to see it
    if (c.how == Down::Unavailable) EXPECT_EQ(count(QStringLiteral("^/api/mod/dm$"), a), 1u);
    // A request whose connection closes unanswered is sent once more by the
    // HTTP stack itself (QNetworkAccessManager); to the app it is still one try.
    if (c.how == Down::Drop) {
      EXPECT_GE(count(QStringLiteral("^/api/mod/dm$"), a), 1u);
      EXPECT_LE(count(QStringLiteral("^/api/mod/dm$"), a), 2u);
    }
    EXPECT_EQ(count(QStringLiteral("^/api/mod/grp$"), a), 0u);
    EXPECT_EQ(count(QStringLiteral("^/api/mod/dm$"), b), 1u);
    EXPECT_EQ(count(QStringLiteral("^/api/mod/grp$"), b), 1u);

    // Later requests, the polling loop's and a send included, start at b.
    auto s = openDm(anna);
    bool sent = false;
    vm->send(QStringLiteral("Через запасной адрес"), 0, [] {}, [](const QString&) {});
    ASSERT_TRUE(spin([&] {
      sent = !s->msgs.get().isEmpty() && s->msgs.get().last().text == u"Через запасной адрес";
      return sent && s->pend.get().isEmpty() && count(QStringLiteral("^/api/mod/dm$"), b) >= 3;
    }));
    EXPECT_EQ(count(QStringLiteral("."), a), onA);
    EXPECT_EQ(net.hostIdx(), 1);
    EXPECT_TRUE(vm->authed.get());

    // a is back: the app stays where it is until b fails.
    svc->clearFaults();
    svc->refuse(a, false);
    auto again = vm->loadThreads();
    ASSERT_TRUE(finish(again));
    EXPECT_EQ(count(QStringLiteral("."), a), onA);
    EXPECT_EQ(net.hostIdx(), 1);
    TearDown();
  }
}

// ---- another person acts; the next poll shows it

TEST_F(Resilience, AnotherPersonTypesWritesReactsAndGoesOffline) {
  signInAndBoot();
  auto s = openDm(anna);
  ASSERT_TRUE(svc->setOnline(anna, true).ok());
  ASSERT_TRUE(spin([&] { return s->peer.get() && s->peer.get()->online; }));

  ASSERT_TRUE(svc->type(anna, QStringLiteral("d")).ok());
  ASSERT_TRUE(spin([&] { return s->typing.get() == QStringList{QStringLiteral("Анна Кузнецова")}; }));

  const Outcome said = svc->say(anna, QStringLiteral("d"), QStringLiteral("Смотри, что нашла!"));
  ASSERT_TRUE(said.ok());
  ASSERT_TRUE(spin([&] { return s->lastId() == said.id; }));
  EXPECT_EQ(s->msgs.get().last().text, QStringLiteral("Смотри, что нашла!"));
  EXPECT_FALSE(s->msgs.get().last().mine);
  EXPECT_TRUE(s->typing.get().isEmpty());  // writing ends typing

  ASSERT_TRUE(svc->react(anna, QStringLiteral("d"), said.id, QStringLiteral("heart")).ok());
  ASSERT_TRUE(spin([&] {
    const core::Msg* m = find(s, said.id);
    return m && !m->rx.isEmpty();
  }));
  const core::Msg* m = find(s, said.id);
  ASSERT_EQ(m->rx.size(), 1);
  EXPECT_EQ(m->rx[0].first, QStringLiteral("heart"));
  EXPECT_EQ(m->rx[0].second.n, 1);
  EXPECT_FALSE(m->rx[0].second.me);
  int copies = 0;
  for (const core::Msg& x : s->msgs.get()) copies += x.id == said.id;
  EXPECT_EQ(copies, 1);

  ASSERT_TRUE(svc->setOnline(anna, false).ok());
  ASSERT_TRUE(spin([&] { return s->peer.get() && !s->peer.get()->online; }));
  EXPECT_GT(s->peer.get()->seen, 0);
}

TEST_F(Resilience, WritingInChatsThatAreNotOpenReachesTheListAndTheGeneralChat) {
  signInAndBoot();
  openDm(anna);
  const int unreadBefore = vm->generalUnread();
  // Over the admin path, as a script or a second terminal would.
  Client admin(svc->baseUrl());
  const Answer g = admin.post(QStringLiteral("/_admin/say"),
                              {{"as", "mK4tR7vB2nHs"}, {"chat", "g"}, {"text", "Всем добрый вечер!"}});
  ASSERT_EQ(g.status, 200) << g.body.toStdString();
  const Outcome dm = svc->say(misha, QStringLiteral("d"), QStringLiteral("Ты завтра в офисе?"));
  const Outcome grp = svc->say(anna, QStringLiteral("p:gKarelia01"), QStringLiteral("Поезд в 7:40"));
  ASSERT_TRUE(dm.ok() && grp.ok());

  ASSERT_TRUE(spin([&] {
    const core::DmThread* t = thread(misha);
    const core::Grp* k = group(QStringLiteral("gKarelia01"));
    return vm->general->lastId() == g.rec.i64(u"id") && t && t->last == u"Ты завтра в офисе?" && k &&
           k->last.contains(u"Поезд в 7:40");
  }));
  EXPECT_GE(thread(misha)->unread, 1);
  EXPECT_FALSE(thread(misha)->mine);
  EXPECT_GE(group(QStringLiteral("gKarelia01"))->unread, 1);
  EXPECT_EQ(vm->generalUnread(), unreadBefore + 1);
}

// ---- a slow, stale answer lands after a newer one

TEST_F(Resilience, AHeldPollThatLandsLateLosesAndDoublesNothing) {
  signInAndBoot();
  auto s = openDm(anna);
  settle();
  Fault slow;
  slow.method = QStringLiteral("GET");
  slow.path = QStringLiteral("^/api/mod/dm/") + anna + u'$';
  slow.delayMs = 600;  // real time: many rounds of the virtual clock
  slow.times = 1;
  svc->addFault(slow);
  // The loop's next poll is answered now and delivered late; meanwhile
  // things happen, and a refresh on coming to the foreground sees them.
  ASSERT_TRUE(spin([&] { return count(QStringLiteral("^/api/mod/dm/[^/]+$")) && svc->log().back().fault == u"delay"; }));
  const Outcome first = svc->say(anna, QStringLiteral("d"), QStringLiteral("Первое"));
  vm->send(QStringLiteral("Второе"), 0, [] {}, [](const QString&) {});
  ASSERT_TRUE(spin([&] { return s->pend.get().isEmpty(); }));
  vm->onVisible(true);
  ASSERT_TRUE(spin([&] { return s->lastId() >= first.id; }));
  const Outcome third = svc->say(anna, QStringLiteral("d"), QStringLiteral("Третье"));
  ASSERT_TRUE(spin([&] { return s->lastId() == third.id; }));  // the held answer has landed by now
  ASSERT_TRUE(svc->faults().empty());
  pass(5000);

  Conv* dm = svc->state().dm(svc->state().mePub, anna, false);
  QList<qint64> want, got;
  for (const Message& m : dm->msgs) want << m.id;
  for (const core::Msg& m : s->msgs.get()) got << m.id;
  EXPECT_EQ(got, want);  // every message once, in order
  EXPECT_EQ(s->seq, dm->seq);
}

// ---- the chat list survives answers cut short and 5xx

TEST_F(Resilience, TheChatListSurvivesTruncatedJsonAnd5xx) {
  struct Case {
    const char* what;
    Fault fault;
    bool threadsFresh, groupsFresh, offline;
  };
  auto rule = [](const char* path, bool truncate, int status, int times) {
    Fault f;
    f.path = QString::fromLatin1(path);
    f.truncate = truncate;
    f.status = status;
    f.times = times;
    return f;
  };
  const Case cases[] = {
      // Not a JSON object: the next host is tried, and it answers.
      {"direct chats cut short once", rule("^/api/mod/dm$", true, 0, 1), true, true, false},
      {"direct chats cut short on every host", rule("^/api/mod/dm$", true, 0, -1), false, true, false},
      {"groups answer 502 on every host", rule("^/api/mod/grp$", false, 502, -1), true, false, false},
      {"both lists answer 500", rule("^/api/mod/(dm|grp)$", false, 500, -1), false, false, true},
      {"both lists cut short", rule("^/api/mod/(dm|grp)$", true, 0, -1), false, false, true},
  };
  signInAndBoot();
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    svc->clearFaults();
    auto settle = vm->loadThreads();
    ASSERT_TRUE(finish(settle));
    ASSERT_FALSE(vm->offline.get());
    // Something new in both lists, so a list that was refreshed can be told from one kept.
    const QString dmText = QStringLiteral("Новость %1").arg(++round);
    const QString grpText = QStringLiteral("В группе %1").arg(round);
    ASSERT_TRUE(svc->say(misha, QStringLiteral("d"), dmText).ok());
    ASSERT_TRUE(svc->say(anna, QStringLiteral("p:gKarelia01"), grpText).ok());
    const QString oldDm = thread(misha)->last;
    const QString oldGrp = group(QStringLiteral("gKarelia01"))->last;
    svc->addFault(c.fault);
    svc->clearLog();

    auto t = vm->loadThreads();
    ASSERT_TRUE(finish(t));
    EXPECT_NO_THROW(t.result());  // only an ended session would fail it
    EXPECT_EQ(thread(misha)->last, c.threadsFresh ? dmText : oldDm);
    EXPECT_TRUE(group(QStringLiteral("gKarelia01"))->last.contains(c.groupsFresh ? grpText : oldGrp));
    EXPECT_EQ(vm->offline.get(), c.offline);
    EXPECT_TRUE(vm->authed.get());
    EXPECT_FALSE(prefs.token().isEmpty());
    EXPECT_FALSE(vm->threads.get().isEmpty());
    // A failing list is asked of all four hosts, no more; a good one once.
    // The service's own refusal (a 500) is not asked of the same host again:
    // the four host entries here all name the one stand-in.
    const std::size_t failing = c.fault.status == 500 ? 1u : 4u;
    EXPECT_EQ(count(QStringLiteral("^/api/mod/dm$")), c.threadsFresh ? (c.fault.times == 1 ? 2u : 1u) : failing);
    EXPECT_EQ(count(QStringLiteral("^/api/mod/grp$")), c.groupsFresh ? 1u : failing);
  }
  // Once the service is well again, the next refresh brings it all back.
  svc->clearFaults();
  auto t = vm->loadThreads();
  ASSERT_TRUE(finish(t));
  EXPECT_FALSE(vm->offline.get());
  EXPECT_EQ(thread(misha)->last, QStringLiteral("Новость %1").arg(round));
}

TEST_F(Resilience, TheLoopKeepsGoingThroughFailingRounds) {
  signInAndBoot();
  auto s = openDm(anna);
  settle();
  Fault f;
  f.path = QStringLiteral("^/api/mod/(dm|grp|chat)$");
  f.status = 500;
  svc->addFault(f);
  Fault cut;
  cut.path = QStringLiteral("^/api/mod/dm/") + anna + u'$';
  cut.truncate = true;
  svc->addFault(cut);
  // A round already under way may still ask for the list; from the first failed poll on, none does.
  ASSERT_TRUE(spin([&] { return svc->logged(QStringLiteral("^/api/mod/dm/")).size() && svc->log().back().fault == u"truncate"; }));
  svc->clearLog();
  // Several rounds fail whole: the open chat's poll is cut short everywhere.
  ASSERT_TRUE(spin([&] { return count(QStringLiteral("^/api/mod/dm/")) >= 12; }));
  EXPECT_TRUE(vm->authed.get());
  EXPECT_TRUE(vm->loopRunning());
  EXPECT_FALSE(s->msgs.get().isEmpty());
  // A failed poll skips the rest of its round: no chat-list request went out.
  EXPECT_EQ(count(QStringLiteral("^/api/mod/(dm|grp|chat)$")), 0u) << logText();

  svc->clearFaults();
  const Outcome said = svc->say(anna, QStringLiteral("d"), QStringLiteral("Ну что, получилось?"));
  ASSERT_TRUE(spin([&] { return s->lastId() == said.id; }));
  ASSERT_TRUE(spin([&] { return !vm->offline.get() && thread(anna) && thread(anna)->last == u"Ну что, получилось?"; }));
}

// ---- start-up with a failing account request: offline, still signed in

TEST_F(Resilience, BootWithAFailingAccountRequestStaysSignedInAndOffline) {
  struct Case {
    const char* what;
    bool truncate;
    int status;
  };
  const Case cases[] = {{"500", false, 500}, {"cut short", true, 0}, {"503 page", false, 503}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Fault f;
    f.path = QStringLiteral("^/api/mod/me$");
    f.truncate = c.truncate;
    f.status = c.status;
    f.html = c.status == 503;
    svc->addFault(f);
    QUrl link;
    vm->startLogin(QStringLiteral("tg"), [&](const QUrl& u) { link = u; });
    ASSERT_TRUE(spin([&] { return !link.isEmpty(); }));
    ASSERT_TRUE(svc->confirm(QUrlQuery(link).queryItemValue(QStringLiteral("nonce"))));
    ASSERT_TRUE(spin([&] { return vm->authed.get() && !vm->booting.get(); }));
    EXPECT_TRUE(vm->offline.get());
    EXPECT_FALSE(vm->me.get());
    EXPECT_FALSE(prefs.token().isEmpty());
    // The later steps were skipped.
    EXPECT_EQ(count(QStringLiteral("^/api/mod/(dm|grp|chat)$")), 0u) << logText();

    svc->clearFaults();
    vm->reloadMe();
    ASSERT_TRUE(spin([&] { return vm->me.get().has_value(); }));
    EXPECT_FALSE(vm->offline.get());
    TearDown();
  }
}

}  // namespace
}  // namespace standin::testing
