// A PaintHere keeps the paint jobs of its thread on that thread while it
// lives, nested or not, and the pool takes them again once the last one
// ends; other threads' jobs still go to the pool meanwhile.
#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>
#include <optional>
#include <thread>

#include "ui/Frame.h"

namespace ui {
namespace {

// Where a paint job run from this thread ran.
enum class Ran { Here, Pool, Elsewhere };
Ran whereAJobRuns() {
  QThread* const caller = QThread::currentThread();
  Ran ran = Ran::Elsewhere;
  runPaintJob([&] {
    if (QThread::currentThread() == caller) ran = Ran::Here;
    else if (QThreadPool::globalInstance()->contains(QThread::currentThread())) ran = Ran::Pool;
  });
  return ran;
}

TEST(PaintHere, KeepsThisThreadsJobsHereWhileOneLives) {
  ASSERT_EQ(paintOn(), PaintOn::Pool);
  EXPECT_EQ(whereAJobRuns(), Ran::Pool) << "before";
  {
    PaintHere outer;
    EXPECT_EQ(whereAJobRuns(), Ran::Here) << "in one";
    {
      PaintHere inner;
      EXPECT_EQ(whereAJobRuns(), Ran::Here) << "in two";
    }
    EXPECT_EQ(whereAJobRuns(), Ran::Here) << "the inner one ended, the outer one lives";
    // Another thread's jobs are not held here.
    std::optional<Ran> other;
    std::thread t([&] { other = whereAJobRuns(); });
    t.join();
    EXPECT_EQ(other, Ran::Pool) << "another thread";
  }
  EXPECT_EQ(whereAJobRuns(), Ran::Pool) << "after";
}

}  // namespace
}  // namespace ui
