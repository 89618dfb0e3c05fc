#pragma once
// Frame timing shared by the drawing benchmarks: a 390 × 844 point window
// at 2x; a frame is rebuilding what changed, layout and paint. Each timed
// frame is one iteration (manual time), and the median and the worst frame
// are reported as counters.
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <algorithm>
#include <ctime>
#include <vector>
#include <benchmark/benchmark.h>

#include "ui/Input.h"
#include "ui/Ui.h"

namespace benchframes {

inline constexpr ui::Size kWin{390, 844};
inline constexpr double kScale = 2;

inline double nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

inline QImage canvas() {
  QImage img(int(kWin.w * kScale), int(kWin.h * kScale), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(kScale);
  return img;
}

inline void frame(ui::Tree& t, QImage& img) {
  t.update();
  QPainter p(&img);
  t.paint(p, QRectF(0, 0, kWin.w, kWin.h), kScale);
}

inline void report(benchmark::State& st, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  st.counters["median_ms"] = ms[ms.size() / 2];
  st.counters["worst_ms"] = ms.back();
}

// Times `step` once per iteration; `untimed` runs after each, off the clock.
template <class Step, class Untimed>
void timeFrames(benchmark::State& st, Step step, Untimed untimed) {
  std::vector<double> times;
  for (auto _ : st) {
    const double t0 = nowMs();
    step();
    const double dt = nowMs() - t0;
    times.push_back(dt);
    st.SetIterationTime(dt / 1000);
    untimed();
  }
  report(st, times);
}

template <class Step>
void timeFrames(benchmark::State& st, Step step) {
  timeFrames(st, step, [] {});
}

// The wheel under `at` moves the list one screen per frame, first in
// direction `dir` (1: towards the start), turning back at either end, so rows
// keep being built and measured as they first come into view.
inline void wheelScreens(benchmark::State& st, ui::Tree& t, QImage& img, QPointF at, double dir) {
  ui::Input in(t);
  timeFrames(st, [&] {
    if (!in.wheel(at, {0, dir * kWin.h})) {
      dir = -dir;
      in.wheel(at, {0, dir * kWin.h});
    }
    frame(t, img);
  });
}

}  // namespace benchframes
