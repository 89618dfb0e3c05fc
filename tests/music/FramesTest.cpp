// The shared frames of the music animations and the player's clock: what
// is due at one moment runs in one turn, on whole multiples of its period,
// and what is cancelled leaves no timer behind.
#include "music/MFrames.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <map>
#include <vector>

#include "async/Clock.h"
#include "async/Executor.h"
#include "async/Task.h"
#include "music/MusicPlayer.h"

namespace {

using music::frames::at;

TEST(Frames, ThingsDueAtOneMomentRunInOneTurnOnMultiplesOfTheirPeriods) {
  async::ScopedVirtualClock clock;
  clock->advance(30);  // not on any frame
  // Each waiter notes the moment it ran and waits again; every turn of the
  // queue between two waiters shows as "|".
  QStringList seen;
  struct Waiter {
    QString name;
    double period;
  };
  const Waiter waiters[] = {{"wave", 50}, {"aurora", 1000.0 / 24}, {"eq", 100}, {"clock", 250}};
  std::function<void(const Waiter&)> wait = [&](const Waiter& w) {
    at(w.period, [&, w] {
      seen << QStringLiteral("%1@%2").arg(w.name).arg(async::clock().nowMs());
      async::post([&] { seen << "|"; });
      wait(w);
    });
  };
  for (const auto& w : waiters) wait(w);
  clock->advance(1000 - 30);
  // What ran in each turn: its names by the moment they ran at.
  std::vector<std::map<qint64, QStringList>> turns(1);
  for (const QString& s : seen) {
    if (s == "|") {
      if (!turns.back().empty()) turns.emplace_back();
      continue;
    }
    turns.back()[s.section('@', 1).toLongLong()] << s.section('@', 0, 0);
  }
  if (turns.back().empty()) turns.pop_back();
  std::map<qint64, QStringList> byMoment;
  for (const auto& t : turns) {
    ASSERT_EQ(t.size(), 1u) << "one turn, one moment";
    const auto& [moment, names] = *t.begin();
    EXPECT_FALSE(byMoment.count(moment)) << "two turns at " << moment;
    byMoment[moment] = names;
    byMoment[moment].sort();
  }
  EXPECT_EQ(byMoment[250], (QStringList{"aurora", "clock", "wave"}));
  EXPECT_EQ(byMoment[500], (QStringList{"aurora", "clock", "eq", "wave"}));
  EXPECT_EQ(byMoment[42], QStringList{"aurora"});
  EXPECT_EQ(byMoment[125], QStringList{"aurora"});  // 3 × 1000 / 24 exactly
  EXPECT_EQ(byMoment[150], (QStringList{"wave"}));
  const auto count = [&](const QString& name) {
    int n = 0;
    for (const auto& [m, names] : byMoment) n += names.count(name);
    return n;
  };
  // From 30 ms to a second, both ends' moments included.
  EXPECT_EQ(count("wave"), 20);
  EXPECT_EQ(count("aurora"), 24);
  EXPECT_EQ(count("eq"), 10);
  EXPECT_EQ(count("clock"), 4);
  // 58 waits, 40 moments: the tenths and the quarters fall on the wave's
  // frames, and the aurora's meet the wave's on the quarters.
  EXPECT_EQ(int(byMoment.size()), 40);
}

TEST(Frames, TheAnimationsFramesFallOnTheClocksQuarterSeconds) {
  for (double period : {music::kHomeFrameMs, music::kPlayerFrameMs}) {
    const double n = music::MusicPlayer::kTickMs / period;
    EXPECT_NEAR(n, std::round(n), 1e-9) << period;
  }
}

TEST(Frames, ACancelledWaitLeavesNoTimerAndATaskWaitingIsWokenOrCancelled) {
  async::ScopedVirtualClock clock;
  int ran = 0;
  const quint64 a = at(50, [&] { ++ran; });
  at(50, [&] { ++ran; });
  music::frames::cancel(a);
  clock->advance(50);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(clock->pending(), 0u);

  // A task waiting for frames: woken on each, and gone without a trace.
  auto frames = std::make_shared<QList<qint64>>();
  async::Handle task = async::spawn([frames]() -> async::Task<void> {
    for (;;) {
      const bool ok = co_await music::frames::next(100);
      if (!ok) co_return;
      frames->push_back(async::clock().nowMs());
    }
  });
  clock->advance(320);
  EXPECT_EQ(*frames, (QList<qint64>{100, 200, 300}));
  task.cancel();
  async::drain();
  EXPECT_EQ(clock->pending(), 0u);
  clock->advance(500);
  EXPECT_EQ(frames->size(), 3);
}

}  // namespace
