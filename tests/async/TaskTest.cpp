/*
 * Drives coroutine tasks through eager start, queued resumption, sleeping, exceptions,
 * cancellation and lifetime. The fixture puts a virtual clock in place, so a sleep ends only when
 * a test advances the time or cancels the task. `drain` runs queued resumptions without moving
 * that time, which lets a test tell a cancelled sleep from one that ran out.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "async/Clock.h"
#include "async/Task.h"
#include "async/Testing.h"

using namespace async;

namespace {

Task<int> after(qint64 ms, int v) {
  bool ok = co_await async::sleep(ms);
  // A cancelled sleep returns false instead of throwing, so the helper turns that into an
  // exception itself.
  if (!ok) throw Cancelled{};
  co_return v;
}

Task<int> sum(qint64 ms) {
  int a = co_await after(ms, 2);
  int b = co_await after(ms, 3);
  co_return a + b;
}

Task<void> fails() {
  // Suspends first, so the exception is raised on resumption and not during the eager start.
  co_await yield();
  throw std::runtime_error("boom");
}

}  // namespace

class TaskTest : public ::testing::Test {
 protected:
  ScopedVirtualClock clock;
};

TEST_F(TaskTest, EagerStartRunsUntilFirstSuspension) {
  int steps = 0;
  auto body = [&]() -> Task<void> {
    ++steps;
    co_await yield();
    ++steps;
  };
  auto t = body();
  EXPECT_EQ(steps, 1);  // started at once
  EXPECT_FALSE(t.done());
  drain();
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(t.done());
}

TEST_F(TaskTest, ResumptionIsQueuedNotInline) {
  // A child that finishes synchronously still resumes its parent only through
  // the queue when the parent had to suspend.
  std::vector<int> order;
  auto child = [&]() -> Task<void> {
    co_await yield();
    order.push_back(1);
  };
  auto parent = [&]() -> Task<void> {
    auto c = child();
    co_await c;
    order.push_back(2);
  };
  auto t = parent();
  // The parent is already suspended on its child here, so 0 goes in before either of them resumes.
  order.push_back(0);
  drain();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(TaskTest, SleepsFollowTheVirtualClock) {
  auto t = sum(1000);
  clock->advance(999);
  EXPECT_FALSE(t.done());
  // The first sleep ends at 1000 and only then does the second begin, so the sum 2 + 3 is ready at
  // 2000.
  clock->advance(1);
  EXPECT_FALSE(t.done());  // second sleep started
  clock->advance(1000);
  ASSERT_TRUE(t.done());
  EXPECT_EQ(t.result(), 5);
}

TEST_F(TaskTest, ExceptionsReachTheAwaiter) {
  auto outer = []() -> Task<std::string> {
    try {
      auto f = fails();
      co_await f;
    } catch (const std::runtime_error& e) {
      co_return e.what();
    }
    co_return "none";
  };
  auto t = outer();
  ASSERT_TRUE(runUntilDone(t, &clock.get()));
  EXPECT_EQ(t.result(), "boom");
}

TEST_F(TaskTest, CancelPropagatesToAwaitedTasksAndStopsSleepEarly) {
  bool childSawFalse = false;
  auto child = [&]() -> Task<void> {
    bool ok = co_await async::sleep(60'000);
    childSawFalse = !ok;
  };
  auto parent = [&]() -> Task<int> {
    auto c = child();
    co_await c;
    // The child ends normally after its sleep returns false, so the parent resumes here and has to
    // ask whether it was cancelled itself.
    bool gone = co_await cancelled();
    co_return gone ? -1 : 1;
  };
  auto t = parent();
  clock->advance(10);
  t.cancel();
  drain();
  ASSERT_TRUE(t.done());
  EXPECT_TRUE(childSawFalse);
  EXPECT_EQ(t.result(), -1);
  EXPECT_EQ(clock->pending(), 0u);  // the timer was withdrawn
}

TEST_F(TaskTest, CancelBeforeAwaitingStillReachesTheChild) {
  auto parent = [&]() -> Task<bool> {
    co_await yield();
    auto s = async::sleep(5000);
    bool ok = co_await s;
    co_return ok;
  };
  auto t = parent();
  t.cancel();  // cancelled while suspended in yield; the sleep starts cancelled
  // Time never moves in this test, so the 5000 ms sleep can end only through the cancellation.
  drain();
  ASSERT_TRUE(t.done());
  EXPECT_FALSE(t.result());
}

TEST_F(TaskTest, CheckpointThrowsCancelled) {
  auto body = []() -> Task<void> {
    co_await yield();
    co_await checkpoint();
  };
  auto t = body();
  t.cancel();
  drain();
  ASSERT_TRUE(t.done());
  EXPECT_THROW(t.result(), Cancelled);
}

TEST_F(TaskTest, HandleCancelsOnDestruction) {
  int finishedNormally = 0, stopped = 0;
  {
    Handle h = spawn([&]() -> Task<void> {
      bool ok = co_await async::sleep(1000);
      (ok ? finishedNormally : stopped)++;
    });
    clock->advance(100);
  }
  drain();
  EXPECT_EQ(stopped, 1);
  // Goes well past the 1000 ms the sleep would have taken, to show that no late wake-up follows.
  clock->advance(5000);
  EXPECT_EQ(finishedNormally, 0);
}

TEST_F(TaskTest, SpawnKeepsCapturesAliveAndSwallowsCancelled) {
  auto data = std::make_shared<int>(41);
  std::weak_ptr<int> weak = data;
  int seen = 0;
  auto t = spawn([data = std::move(data), &seen]() -> Task<void> {
    co_await async::sleep(10);
    seen = ++*data;
    throw Cancelled{};
  });
  EXPECT_FALSE(weak.expired());
  clock->advance(10);
  ASSERT_TRUE(t.done());
  EXPECT_EQ(seen, 42);
  // A spawned task absorbs Cancelled, whereas the plain task in the checkpoint test rethrows it
  // from result().
  EXPECT_NO_THROW(t.result());
  // t is still in scope, so finishing the task is what frees the captures, not destroying t.
  EXPECT_TRUE(weak.expired());  // released with the task
}

TEST_F(TaskTest, DroppedTaskRunsToItsEnd) {
  int done = 0;
  auto body = [&]() -> Task<void> {  // named: the frame reads captures through it
    co_await async::sleep(50);
    ++done;
  };
  {
    // Dropping a plain Task doesn't cancel it, unlike a Handle, so the sleep still runs out.
    auto t = body();
  }
  clock->advance(50);
  EXPECT_EQ(done, 1);
}

TEST(VirtualClockTest, TimersFireInDueOrderThenCreationOrder) {
  VirtualClock c;
  std::vector<int> order;
  c.schedule(20, [&] { order.push_back(3); });
  c.schedule(10, [&] { order.push_back(1); });
  auto id = c.schedule(10, [&] { order.push_back(99); });
  c.schedule(10, [&] { order.push_back(2); });
  c.unschedule(id);
  c.advance(15);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // The clock stands at the time advanced to, not at 10 where the last timer fired; the one due at
  // 20 still waits.
  EXPECT_EQ(c.nowMs(), 15);
  c.advance(5);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(RealClockTest, SleepEndsOnTheRealLoop) {
  // The closure is a temporary that dies with this statement, which is fine only because it
  // captures nothing the suspended frame would read.
  auto t = []() -> Task<bool> {
    bool ok = co_await async::sleep(5);
    co_return ok;
  }();
  ASSERT_TRUE(runUntilDone(t, nullptr, 2000));
  EXPECT_TRUE(t.result());
}
