// Nothing typed is lost: the text of a send that did not go through comes
// back to its own conversation, whether or not that conversation is on
// screen, in front of anything newer; a send answered 401 keeps its text for
// the same account's next sign-in and never shows it to another; a send
// whose answer was lost waits for a poll before its text is offered again.
#include "AppFixture.h"

namespace standin::testing {
namespace {

class Drafts : public AppTest {
 protected:
  Fault postFault(int status, int delayMs = 0) {
    Fault f;
    f.method = QStringLiteral("POST");
    f.path = QStringLiteral("^/api/mod/dm/[^/]+$");
    f.status = status;
    f.delayMs = delayMs;
    f.times = 1;
    return f;
  }
  int stored(const QString& text) {
    int k = 0;
    for (const Message& m : svc->state().dm(svc->state().mePub, anna, false)->msgs) k += m.text == text;
    return k;
  }
  // What the composer does: no failure closure, the view model keeps the text.
  void send(const QString& text) { vm->send(text, 0, [] {}, nullptr); }
};

TEST_F(Drafts, AFailedSendReturnsToItsConversationAfterTheUserLeftIt) {
  struct Case {
    const char* what;
    Fault fault;
    std::function<void()> away;
  } cases[] = {
      {"a slow 503, chat closed", postFault(503, 400), [&] { vm->close(); }},
      {"a slow 500, another chat opened", postFault(500, 400), [&] { vm->open(core::Conv::general()); }},
  };
  signInAndBoot();
  int n = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = openDm(anna);
    svc->clearFaults();
    // 503 moves on to the next host: every try fails the same way.
    c.fault.times = c.fault.status == 503 ? 4 : 1;
    svc->addFault(c.fault);
    const QString text = QStringLiteral("Не потеряйся %1").arg(++n);
    send(text);
    c.away();
    ASSERT_TRUE(spin([&] { return s->pend.get().isEmpty(); }));
    EXPECT_EQ(s->draft.get(), text);
    EXPECT_EQ(stored(text), 0);
    s->takeDraft();
  }
}

TEST_F(Drafts, ReturnedTextGoesInFrontOfANewerOne) {
  signInAndBoot();
  auto s = openDm(anna);
  s->giveBack(QStringLiteral("новое"));
  svc->addFault(postFault(500));
  send(QStringLiteral("старое"));
  ASSERT_TRUE(spin([&] { return s->pend.get().isEmpty(); }));
  EXPECT_EQ(s->draft.get(), QStringLiteral("старое\nновое"));
}

TEST_F(Drafts, A401KeepsTheTextForTheSameAccountOnly) {
  signInAndBoot();
  const QString me = vm->me.get()->pub;
  auto s = openDm(anna);
  svc->addFault(postFault(401));
  send(QStringLiteral("Дождись меня"));
  ASSERT_TRUE(spin([&] { return !vm->authed.get(); }));
  EXPECT_TRUE(vm->convs.empty());

  // Someone else signs in on this machine: nothing of it shows.
  svc->clearFaults();
  Person* other = svc->state().person(misha);
  ASSERT_TRUE(other);
  other->lite = true;
  svc->state().mePub = misha;
  signInAndBoot();
  ASSERT_EQ(vm->me.get()->pub, misha);
  EXPECT_TRUE(vm->st(core::Conv::dm(anna))->draft.get().isEmpty());
  EXPECT_TRUE(vm->general->draft.get().isEmpty());
  vm->logout();

  // The same account again: the text is back in its conversation.
  svc->state().mePub = me;
  signInAndBoot();
  EXPECT_EQ(vm->st(core::Conv::dm(anna))->draft.get(), QStringLiteral("Дождись меня"));
  EXPECT_EQ(stored(QStringLiteral("Дождись меня")), 0);
}

TEST_F(Drafts, ALostAnswerWaitsForAPollBeforeTheTextComesBack) {
  signInAndBoot();
  auto s = openDm(anna);
  // Stored, answer lost: the poll shows the own message; nothing comes back.
  Fault lose = postFault(0);
  lose.lose = true;
  svc->addFault(lose);
  send(QStringLiteral("Дошло?"));
  ASSERT_TRUE(spin([&] { return s->pend.get().isEmpty(); }));
  EXPECT_TRUE(s->draft.get().isEmpty());
  EXPECT_EQ(stored(QStringLiteral("Дошло?")), 1);
  EXPECT_FALSE(vm->toast.get().has_value());

  // Not stored, connection dropped (twice: the HTTP stack tries once more
  // by itself): the poll shows nothing new, so the text comes back.
  svc->clearFaults();
  Fault drop = postFault(0);
  drop.drop = true;
  drop.times = 2;
  svc->addFault(drop);
  send(QStringLiteral("А это?"));
  ASSERT_TRUE(spin([&] { return s->pend.get().isEmpty(); }));
  EXPECT_EQ(s->draft.get(), QStringLiteral("А это?"));
  EXPECT_EQ(stored(QStringLiteral("А это?")), 0);
  EXPECT_EQ(vm->toast.get().value_or(QString()), QStringLiteral("Нет связи с сервером"));

  // The same text sent before does not count: only a message newer than
  // the send's start does.
  s->takeDraft();
  svc->clearFaults();
  svc->addFault(drop);
  send(QStringLiteral("Дошло?"));
  ASSERT_TRUE(spin([&] { return s->pend.get().isEmpty(); }));
  EXPECT_EQ(s->draft.get(), QStringLiteral("Дошло?"));
}

}  // namespace
}  // namespace standin::testing
