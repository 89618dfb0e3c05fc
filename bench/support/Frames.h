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
// reports its median in blits: the frame's cost over that of handing one
// whole window-sized frame to the window (see blitMs()).
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QDir>
#include <sys/mman.h>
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
// the benchmark's scale handed to the window whole (a "blit"), ms. Frames
// reported in blits compare across machines and sittings where milliseconds
// do not.
//
// What a blit copies: a frame in the window's format (32-bit RGB, as the
// backing store of a 24-bit window is) that the processor's caches no longer
// hold, into the window's image, which they do not hold either, through
// QPainter::drawImage. That is what handing a frame to the window system
// costs (it copies the store's pixels out, as a plain copy of this size):
// between two frames the program, the window system and the other programs
// go through far more memory than the caches hold. Both images are pushed
// out of the caches by reading a buffer larger than the last-level cache
// before each copy (off the clock). The median of a few copies. (A copy that
// also converts, from the premultiplied frames the benchmarks paint into a
// 32-bit RGB image, goes through Qt's converter at about twice the time:
// that is not what a present does, the window's frames being painted in its
// own format.)
//
// blitWarmMs() is the copy as first measured: the same frame copied again
// and again into the same image, both staying in the caches (~35 GB/s, 5×
// to 10× less than a blit). It is reported beside it (blit_warm_ms, and
// blits_warm) to compare with figures taken with it.
namespace detail {
struct BlitImages {
  QImage frame, window;
  BlitImages() {
    const int w = int(kWin.w * kScale), h = int(kWin.h * kScale);
    frame = QImage(w, h, QImage::Format_RGB32);
    frame.setDevicePixelRatio(kScale);
    window = QImage(w, h, QImage::Format_RGB32);
    window.setDevicePixelRatio(kScale);
    // Not one colour, so no copy can take a shortcut.
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<quint32*>(frame.scanLine(y));
      for (int x = 0; x < w; ++x) line[x] = 0xff000000u | quint32(x * 2654435761u ^ y * 40503u) >> 8;
    }
    window.fill(Qt::black);
  }
};
inline BlitImages& blitImages() {
  static BlitImages b;
  return b;
}
inline double copyMs(QImage& window, const QImage& frame) {
  const double t0 = nowMs();
  {
    QPainter p(&window);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), frame);
  }
  return nowMs() - t0;
}
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
}  // namespace detail

inline double blitMs() {
  auto& b = detail::blitImages();
  // Larger than the last-level cache of any processor this runs on; let go
  // after (the memory benchmarks read the resident size after this). Mapped
  // apart from the allocator: a block this large freed would raise glibc's
  // threshold for mapping large blocks, and change how the benchmarks that
  // follow get their images.
  constexpr std::size_t kSweep = std::size_t(128) << 20;
  void* mapped = mmap(nullptr, kSweep, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return 0;
  auto* sweep = static_cast<unsigned char*>(mapped);
  for (std::size_t i = 0; i < kSweep; i += 4096) sweep[i] = static_cast<unsigned char>(i >> 12);
  std::vector<double> ms;
  volatile unsigned sink = 0;
  for (int i = 0; i < 9; ++i) {
    unsigned sum = 0;
    for (std::size_t j = 0; j < kSweep; j += 64) sum += sweep[j];
    sink = sink + sum;
    ms.push_back(detail::copyMs(b.window, b.frame));
  }
  munmap(mapped, kSweep);
  return detail::median(std::move(ms));
}

inline double blitWarmMs() {
  auto& b = detail::blitImages();
  std::vector<double> ms;
  for (int i = 0; i < 25; ++i) ms.push_back(detail::copyMs(b.window, b.frame));
  return detail::median(std::move(ms));
}

// Reports a frame benchmark's median (`median`, already among the counters)
// also in blits, both measures timed now beside it.
inline void reportBlits(benchmark::State& st, const char* median = "median_ms") {
  const double blit = blitMs(), warm = blitWarmMs();
  st.counters["blit_ms"] = blit;
  st.counters["blit_warm_ms"] = warm;
  if (!st.counters.count(median)) return;
  if (blit > 0) st.counters["blits"] = st.counters[median] / blit;
  if (warm > 0) st.counters["blits_warm"] = st.counters[median] / warm;
}

// Times `step` once per iteration; `untimed` runs after each, off the clock.
// Wall time is what the user waits; the CPU time of the process beside it
// tells the work from the waiting on a machine busy with other programs.
template <class Step, class Untimed>
void timeFrames(benchmark::State& st, Step step, Untimed untimed) {
  std::vector<double> times, cpu;
  ui::rowStats() = ui::RowStats{.bytes = ui::rowStats().bytes};
  const quint64 clips0 = ui::clipLayersMade();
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
    st.counters["clip_layers"] = double(ui::clipLayersMade() - clips0) / double(times.size());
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
// keep being built and measured as they first come into view. `across`: a
// row of cards, the wheel turned sideways by a window's width.
inline void wheelScreens(benchmark::State& st, ui::Tree& t, Canvas& img, QPointF at, double dir, double screens = 1,
                         bool across = false) {
  ui::Input in(t);
  auto turn = [&] { return across ? QPointF(dir * kWin.w * screens, 0) : QPointF(0, dir * kWin.h * screens); };
  timeFrames(st, [&] {
    if (!in.wheel(at, turn())) {
      dir = -dir;
      in.wheel(at, turn());
    }
    frame(t, img);
  });
}

}  // namespace benchframes
