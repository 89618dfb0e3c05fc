#pragma once
// What the channel benchmarks share: post texts (a run of Russian words and
// an emoji that differs from seed to seed) and the first frame of a screen
// whose first requests are answered at once.
#include <QString>
#include <functional>
#include <memory>

#include "async/Clock.h"
#include "support/Frames.h"
#include "ui/View.h"

namespace chbench {

inline QString sentence(int seed, int words) {
  static const QString kWords[] = {"новости", "обновление", "подарки", "канал", "сегодня", "фото", "маршрут", "кофе",
                                   "🎄", "конкурс", "неделя", "итоги", "читайте", "подробнее", "выходные", "город"};
  QString s;
  for (int i = 0; i < words; ++i) s += (i ? " " : "") + kWords[(seed * 7 + i * 13) % 16];
  return s;
}

// Each frame: the screen built and painted, its answers read, painted again.
inline void firstFrames(benchmark::State& st, const std::function<ui::View()>& screen, const ui::Env& env) {
  using namespace benchframes;
  auto img = canvas();
  std::unique_ptr<ui::Tree> t;
  timeFrames(
      st,
      [&] {
        t = std::make_unique<ui::Tree>(screen(), env);
        t->setSize(kWin);
        frame(*t, img);
        async::drain();
        frame(*t, img);
      },
      [&] {
        t.reset();
        async::drain();
      });
}

}  // namespace chbench
