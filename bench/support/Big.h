#pragma once
// Screens given lists 20 000 items long (a server gone wrong, or a hostile
// one): the first frame from the open to the answer read, laid out and
// painted, with the process's memory beside it, and scrolling such a list one
// screen per frame. The answers are the screens' usual ones with every list
// grown as the stand-in's `grow` rule grows them (standin::grownAnswer).
#include <QCoreApplication>
#include <QFile>
#include <functional>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "async/Worker.h"
#include "support/Frames.h"
#include "ui/RasterCache.h"
#include "ui/Scratch.h"

namespace ui {
void dropTextLayouts();  // Text.cpp
}

namespace benchbig {

using namespace benchframes;

inline constexpr int kItems = 20000;

// Resident and peak resident memory of the process, MiB; the peak is
// counted again from now on after resetPeak().
inline double statusMib(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}
inline void resetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Gives the memory the allocator holds free back to the system now (what
// the benchmarks before this one freed), so that the process's figures read
// next are this benchmark's, not theirs.
inline void giveBackFreeMemory() {
  ui::lay::letGoSpareScratch();
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// What the benchmarks run before this one in the same process left in the
// view layer's caches (the layouts of their texts, the rasters their screens
// kept) goes, and the memory they freed goes back to the system: a
// benchmark's resident figures then count its own screens, not theirs too.
inline void startAfresh() {
  ui::dropTextLayouts();
  ui::letGoUnusedRasters();
  ui::letGoUnusedRasters();  // the second call takes what the first only marked unused
  giveBackFreeMemory();
}

// An answer this large is read off the main thread and comes back through
// the event loop: runs it until the screen has taken the answer (its body
// ran again), then paints.
inline void frameWithAnswer(ui::Tree& t, Canvas& img) {
  const auto builds = t.builds;
  const double t0 = nowMs();
  while (t.builds == builds && !t.needsUpdate() && nowMs() - t0 < 30000) {
    async::detail::settleWorkers();
    QCoreApplication::processEvents();
    async::drain();
  }
  frame(t, img);
}

// What an open waits for besides the first answer taken: a screen that asks
// more than one thing may take a small answer before its list's own.
using Shows = std::function<bool(const ui::Tree&)>;

// The screen `make` builds, opened: its first frame, then the frame with its
// answer (with `shows`, the frames until it holds).
template <class Make>
std::unique_ptr<ui::Tree> opened(Make make, Canvas& img, const Shows& shows = {}) {
  std::unique_ptr<ui::Tree> t = make();
  t->setSize(kWin);
  frame(*t, img);
  frameWithAnswer(*t, img);
  const double t0 = nowMs();
  while (shows && !shows(*t) && nowMs() - t0 < 30000) frameWithAnswer(*t, img);
  return t;
}

// What the user waits for from the tap: the screen opened, its answer read
// and the list painted. rss_mib is the process after the last open (the
// screen still shown), peak_mib the highest it went during the opens (read
// before the blit is timed: its sweep through 128 MiB is not the opens'),
// both beside base_mib before the first, with the memory freed before then
// given back; own_mib is rss_mib over base_mib; answer_mib is the size of
// the answer.
template <class Make>
void timeOpens(benchmark::State& st, Canvas& img, Make make, double answerBytes, const Shows& shows = {}) {
  giveBackFreeMemory();
  const double base = statusMib("VmRSS:");
  resetPeak();
  timeFirstFrames(
      st, [&] { return opened(make, img, shows); },
      [&] {
        async::drain();
        st.counters["rss_mib"] = statusMib("VmRSS:");
        st.counters["peak_mib"] = statusMib("VmHWM:");
      });
  st.counters["base_mib"] = base;
  // Beside base_mib, which holds what earlier benchmarks in the process left
  // and could not give back, the figure of this screen alone.
  st.counters["own_mib"] = st.counters["rss_mib"] - base;
  st.counters["answer_mib"] = answerBytes / (1 << 20);
}

}  // namespace benchbig
