#pragma once
// The two figures every polled channel view is measured by: its first
// frame (built, the poll's answer read, laid out and painted) and a poll
// that brings something new (the answer read, the view rebuilt and painted).
#include <functional>

#include "async/Clock.h"
#include "chats/BenchWorld.h"

namespace channelsbench {

inline void firstFrame(benchmark::State& st, const std::function<ui::View()>& view, const ui::Env& env) {
  using namespace benchframes;
  auto img = canvas();
  std::unique_ptr<ui::Tree> t;
  timeFrames(
      st,
      [&] {
        t = std::make_unique<ui::Tree>(view(), env);
        t->setSize(kWin);
        frame(*t, img);
        async::drain();  // the poll's answer
        frame(*t, img);
      },
      [&] {
        t.reset();
        async::drain();
      });
}

// `change` makes the next poll's answer differ (untimed).
inline void pollFrame(benchmark::State& st, async::ScopedVirtualClock& vc, ui::View view, const ui::Env& env,
                      const std::function<void()>& change) {
  using namespace benchframes;
  auto img = canvas();
  auto tree = chatsbench::mounted(std::move(view), env, img);
  timeFrames(
      st,
      [&] {
        vc->advance(4000);
        async::drain();
        frame(*tree, img);
      },
      change);
}

}  // namespace channelsbench
