#pragma once
// Frame timing shared by the drawing benchmarks: a 390 × 844 point window
// at 2x; a frame is rebuilding what changed, layout and paint. Each timed
// frame is one iteration (manual time), and the median and the worst frame
// are reported as counters.
//
// Frame benchmarks take one argument, the way frames are painted, so one run
// shows both: retained:0 paints the whole window on the calling thread each
// frame, every row of every list (as the window did before frames were
// retained); retained:1 paints what changed into a retained frame on the
// paint thread, copying list rows kept as images (as the window does);
// retained:2 is retained:1 painting every list row afresh. Each also
// reports its median in blits: the frame's cost over that of copying one
// whole window-sized frame (see blitMs()).
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QDir>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>
#include <benchmark/benchmark.h>

#include "async/Executor.h"
#include "ui/Frame.h"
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

struct Canvas {
  QImage img;
  bool retained = true;
  std::unique_ptr<ui::FrameBuffer> fb = std::make_unique<ui::FrameBuffer>();
};

inline Canvas canvas(bool retained = true, bool keepRows = true) {
  Canvas c;
  c.img = QImage(int(kWin.w * kScale), int(kWin.h * kScale), QImage::Format_ARGB32_Premultiplied);
  c.img.setDevicePixelRatio(kScale);
  c.retained = retained;
  ui::setPaintOn(retained ? ui::PaintOn::Pool : ui::PaintOn::Caller);
  ui::setKeepRows(retained && keepRows);
  return c;
}

// The canvas for a frame benchmark registered with paths(): retained:2 is
// the retained frame with every list row painted each time (to tell what
// keeping rows brings).
inline Canvas canvas(const benchmark::State& st) { return canvas(st.range(0) != 0, st.range(0) != 2); }

// Registers the ways of painting.
inline void paths(benchmark::internal::Benchmark* b) { b->ArgName("retained")->Arg(0)->Arg(1)->Arg(2); }

// The image the last frame was painted into (what KELVO_BENCH_FRAMES saves).
inline const QImage*& lastImage() {
  static const QImage* img = nullptr;
  return img;
}

// With KELVO_BENCH_FRAMES=<folder>, the last frame of each benchmark is
// saved there, numbered in the order they ran: two builds run with the
// same filter can be compared picture by picture.
inline void saveLastFrame() {
  static int saved = 0;
  const char* dir = std::getenv("KELVO_BENCH_FRAMES");
  if (!dir || !lastImage()) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  lastImage()->save(QStringLiteral("%1/%2.png").arg(QString::fromLocal8Bit(dir)).arg(saved++, 3, 10, QChar('0')));
  lastImage() = nullptr;
}

inline void frame(ui::Tree& t, Canvas& c) {
  t.update();
  if (c.retained) {
    c.fb->paint(t, kScale, Qt::black);
    lastImage() = &c.fb->image();
    return;
  }
  lastImage() = &c.img;
  QPainter p(&c.img);
  p.fillRect(QRectF(0, 0, kWin.w, kWin.h), Qt::black);
  t.paint(p, QRectF(0, 0, kWin.w, kWin.h), kScale);
}

// CPU time of the whole process (every thread, the paint thread included).
inline double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

inline void report(benchmark::State& st, std::vector<double> ms, const char* median = "median_ms",
                   const char* worst = "worst_ms") {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  st.counters[median] = ms[ms.size() / 2];
  st.counters[worst] = ms.back();
}

// The least a frame can cost on this machine, now: one window-sized frame at
// the benchmark's scale copied whole into the window's image (a "blit"),
// the median of a few copies, ms. Frames reported in blits compare across
// machines and sittings where milliseconds do not.
inline double blitMs() {
  const int w = int(kWin.w * kScale), h = int(kWin.h * kScale);
  static QImage frame, window;
  if (frame.isNull()) {
    frame = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    window = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    // Not one colour, so no copy can take a shortcut.
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<quint32*>(frame.scanLine(y));
      for (int x = 0; x < w; ++x) line[x] = 0xff000000u | quint32(x * 2654435761u ^ y * 40503u) >> 8;
    }
    window.fill(Qt::black);
  }
  std::vector<double> ms;
  for (int i = 0; i < 25; ++i) {
    const double t0 = nowMs();
    {
      QPainter p(&window);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(0, 0, frame);
    }
    ms.push_back(nowMs() - t0);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// Reports a frame benchmark's median (`median`, already among the counters)
// also in blits, timed now beside it.
inline void reportBlits(benchmark::State& st, const char* median = "median_ms") {
  const double blit = blitMs();
  st.counters["blit_ms"] = blit;
  if (blit > 0 && st.counters.count(median)) st.counters["blits"] = st.counters[median] / blit;
}

// Times `step` once per iteration; `untimed` runs after each, off the clock.
// Wall time is what the user waits; the CPU time of the process beside it
// tells the work from the waiting on a machine busy with other programs.
template <class Step, class Untimed>
void timeFrames(benchmark::State& st, Step step, Untimed untimed) {
  std::vector<double> times, cpu;
  ui::rowStats() = ui::RowStats{.bytes = ui::rowStats().bytes};
  for (auto _ : st) {
    const double t0 = nowMs(), c0 = cpuMs();
    step();
    const double dt = nowMs() - t0;
    cpu.push_back(cpuMs() - c0);
    times.push_back(dt);
    st.SetIterationTime(dt / 1000);
    untimed();
  }
  report(st, times);
  report(st, cpu, "cpu_median_ms", "cpu_worst_ms");
  reportBlits(st);
  saveLastFrame();
  // List rows per frame: copied from their kept images, painted afresh.
  if (!times.empty()) {
    st.counters["rows_copied"] = double(ui::rowStats().copied) / double(times.size());
    st.counters["rows_painted"] = double(ui::rowStats().painted) / double(times.size());
    st.counters["rows_kept"] = double(ui::rowStats().kept) / double(times.size());
  }
  // What the kept images hold at the end: rows, and the effects' layers.
  st.counters["rows_mib"] = double(ui::rowStats().bytes) / (1 << 20);
  st.counters["layers_mib"] = double(ui::keptLayerBytes()) / (1 << 20);
}

template <class Step>
void timeFrames(benchmark::State& st, Step step) {
  timeFrames(st, step, [] {});
}

// A screen's first frames: `open` makes the screen's tree and paints it
// (timed, into the frame image the canvas keeps, as the window keeps its
// own). The tree is torn down after each, off the clock: the app tears a
// screen down after it left, not before the new one's frame. Teardown is
// reported on its own (teardown_ms); `untimed` runs after it.
template <class Open, class Untimed>
void timeFirstFrames(benchmark::State& st, Open open, Untimed untimed) {
  std::unique_ptr<ui::Tree> t;
  std::vector<double> down;
  timeFrames(
      st, [&] { t = open(); },
      [&] {
        const double t0 = nowMs();
        t.reset();
        down.push_back(nowMs() - t0);
        untimed();
      });
  report(st, down, "teardown_ms", "teardown_worst_ms");
}

// A screen's first frames: the tree `make` builds is sized to the window and
// painted; with `answered`, the screen's first answers are taken and it is
// painted again (all timed, as the user waits for both).
template <class MakeTree>
void timeScreenFirstFrames(benchmark::State& st, Canvas& img, MakeTree make, bool answered = false) {
  timeFirstFrames(
      st,
      [&] {
        auto t = make();
        t->setSize(kWin);
        frame(*t, img);
        if (answered) {
          async::drain();
          frame(*t, img);
        }
        return t;
      },
      [] { async::drain(); });
}

// The wheel under `at` moves the list one screen per frame, first in
// direction `dir` (1: towards the start), turning back at either end, so rows
// keep being built and measured as they first come into view.
inline void wheelScreens(benchmark::State& st, ui::Tree& t, Canvas& img, QPointF at, double dir, double screens = 1) {
  ui::Input in(t);
  timeFrames(st, [&] {
    if (!in.wheel(at, {0, dir * kWin.h * screens})) {
      dir = -dir;
      in.wheel(at, {0, dir * kWin.h * screens});
    }
    frame(t, img);
  });
}

}  // namespace benchframes
