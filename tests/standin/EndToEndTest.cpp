// The app's own view model against the stand-in over real loopback HTTP:
// sign-in through the confirmation page, boot, open a chat, send, poll.
#include "AppFixture.h"

namespace standin::testing {
namespace {

using EndToEnd = AppTest;

TEST_F(EndToEnd, SignInBootsWithTheSeededWorld) {
  signInAndBoot();
  EXPECT_EQ(vm->me.get()->handle, QStringLiteral("dima_volkov"));
  EXPECT_EQ(vm->me.get()->cur, QStringLiteral("ЦЮ"));
  EXPECT_FALSE(vm->offline.get());
  EXPECT_GE(vm->threads.get().size(), 8);
  EXPECT_EQ(vm->groups.get().size(), 3);
  EXPECT_GE(vm->people.get().size(), 13);
  EXPECT_FALSE(vm->general->msgs.get().isEmpty());
  ASSERT_TRUE(vm->general->pin.get());
  EXPECT_FALSE(vm->general->pin.get()->text.isEmpty());
  EXPECT_FALSE(prefs.token().isEmpty());
}

TEST_F(EndToEnd, SendAndReceiveInADirectChat) {
  signInAndBoot();
  vm->onVisible(true);
  const core::Conv c = core::Conv::dm(anna);
  vm->open(c);
  auto s = vm->st(c);
  ASSERT_TRUE(spin([&] { return s->loaded && !s->msgs.get().isEmpty(); }));
  ASSERT_TRUE(s->peer.get());
  EXPECT_EQ(s->peer.get()->name, QStringLiteral("Анна Кузнецова"));
  const qint64 before = s->seq;

  bool done = false;
  QString failed;
  vm->send(QStringLiteral("  Привет из теста  "), 0, [&] { done = true; }, [&](const QString& t) { failed = t; });
  EXPECT_TRUE(done);
  ASSERT_TRUE(spin([&] { return s->pend.get().isEmpty() && s->lastId() > 0 && s->msgs.get().last().mine; }));
  EXPECT_TRUE(failed.isEmpty());
  EXPECT_GT(s->seq, before);
  auto countMine = [&] {
    int n = 0;
    for (const auto& m : s->msgs.get()) n += m.text == u"Привет из теста";
    return n;
  };
  EXPECT_EQ(countMine(), 1);

  // Anna writes back; the polling loop brings it in, once, and our copy stays single.
  Conv* dm = svc->state().dm(svc->state().mePub, anna, false);
  ASSERT_NE(dm, nullptr);
  const qint64 hers = svc->state().post(*dm, anna, QStringLiteral("text"), QStringLiteral("И тебе привет!")).id;
  ASSERT_TRUE(spin([&] { return s->lastId() == hers; }));
  pass(5000);  // two more rounds of the loop change nothing
  EXPECT_EQ(countMine(), 1);
  int theirs = 0;
  for (const auto& m : s->msgs.get()) theirs += m.id == hers;
  EXPECT_EQ(theirs, 1);
  EXPECT_EQ(s->seq, dm->seq);
}

}  // namespace
}  // namespace standin::testing
