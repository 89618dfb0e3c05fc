#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include "async/Testing.h"
#include "async/Worker.h"

using namespace async;

namespace {

// Runs fn off the main thread; gives its result and the thread the task
// resumed on.
Task<std::pair<std::optional<int>, QThread*>> viaPool(std::function<int()> fn) {
  auto work = offMain<int>(std::move(fn));
  std::optional<int> r = co_await work;
  co_return std::pair{r, QThread::currentThread()};
}

}  // namespace

TEST(WorkerTest, WorkRunsOnAPoolThreadAndTheTaskResumesOnTheMainOne) {
  QThread* ranOn = nullptr;
  auto t = viaPool([&] {
    ranOn = QThread::currentThread();
    return 42;
  });
  ASSERT_TRUE(runUntilDone(t, nullptr, 10'000));
  auto [value, resumedOn] = t.result();
  EXPECT_EQ(value, 42);
  EXPECT_NE(ranOn, QThread::currentThread());
  EXPECT_EQ(resumedOn, QThread::currentThread());
}

TEST(WorkerTest, ACancelledTaskResumesAtOnceWithNothing) {
  // The work waits until the test lets it go: the task must not wait for it.
  auto gate = std::make_shared<QSemaphore>(0);
  auto t = viaPool([gate] {
    gate->acquire();
    return 7;
  });
  drain();
  EXPECT_FALSE(t.done());
  t.cancel();
  ASSERT_TRUE(runUntilDone(t, nullptr, 10'000));
  EXPECT_FALSE(t.result().first);
  gate->release();
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();  // the late result goes nowhere
  drain();
}
