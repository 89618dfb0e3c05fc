#pragma once
// What the channel benchmarks share: post texts (a run of Russian words and
// an emoji that differs from seed to seed), the first frame of a screen
// whose first requests are answered at once, and a poll that brings
// something new (the answer read, the view rebuilt and painted).
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>

#include "async/Clock.h"
#include "chats/BenchWorld.h"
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

// The stand-in service's answers, encoded ahead of the frame that asks: the
// service's own work (turning hundreds of posts into JSON) is not the app's,
// and would otherwise be a third of a frame. `encode` runs off the clock
// whenever what the service holds changes.
struct Answers {
  QByteArray full, same;
  static QByteArray bytes(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
};

// Each frame: the screen built and painted, its answers read, painted again.
inline void firstFrames(benchmark::State& st, const std::function<ui::View()>& screen, const ui::Env& env) {
  using namespace benchframes;
  auto img = canvas();
  double bodies = 0;
  timeFirstFrames(
      st,
      [&] {
        auto t = std::make_unique<ui::Tree>(screen(), env);
        t->setSize(kWin);
        frame(*t, img);
        async::drain();
        frame(*t, img);
        bodies += t->builds;
        return t;
      },
      [] { async::drain(); });
  // Views whose body ran for one opening: rows built and thrown away show here.
  if (st.iterations()) st.counters["bodies"] = bodies / double(st.iterations());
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

}  // namespace chbench
