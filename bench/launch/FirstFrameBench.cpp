// The window's first frame as in a process that just started: a window of
// 390 × 844 points at 2x is shown and its first frame laid out, painted and
// copied into the backing store. Every window-sized image is fresh memory
// here (as at start-up: big blocks come straight from the system until the
// allocator has seen some freed), and the texts are laid out afresh, so the
// frame pays what the launch's first frame pays for both.
//
// One argument: ahead:1 maps the frame's and the backing store's memory in
// beside the layout (as the window does), ahead:0 lets the painting and the
// copy fault it in.
//
//   build/bin/bench_launch --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <vector>
#include <benchmark/benchmark.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "ui/Frame.h"
#include "ui/Ui.h"
#include "ui/Window.h"

namespace ui {
void dropTextLayouts();
}

using namespace ui;

namespace {

const QString kNames[] = {"Анна Петрова", "Team Kelvo", "Мама", "Иван", "Design review", "Книжный клуб",
                          "Олег Смирнов", "Weekend trip", "Соседи", "Music"};
const QString kLines[] = {"Привет! Как дела? Созвонимся вечером?", "Sent the file, take a look when you can",
                          "Купи хлеба по дороге 🙂", "Завтра в 10 у входа", "Looks great, ship it",
                          "Кто читал вторую главу?", "Посмотри ссылку, там всё написано", "Who brings the tent?"};

// A chat list: a title, a search field and rows of a photo, a name, a time,
// the last message and a badge.
View chatList() {
  std::vector<View> rows;
  for (int i = 0; i < 14; ++i)
    rows.push_back(HStack({.spacing = 12},
                          {Circle().fill(QColor(60 + 12 * i, 140, 220)).frame(54, 54),
                           VStack({.spacing = 3, .align = HGuide::Leading},
                                  {HStack({Text(kNames[i % 10]).font(Font::system(16, Weight::Semibold)), Spacer(),
                                           Text(QStringLiteral("%1:%2").arg(9 + i % 12).arg(i * 7 % 60, 2, 10, QChar('0')))
                                               .font(Font::system(13))}),
                                   HStack({Text(kLines[i % 8]).font(Font::system(15)).lineLimit(2), Spacer(),
                                           Text(QString::number(i + 1))
                                               .font(Font::system(13, Weight::Semibold))
                                               .padding(4)
                                               .background(Capsule().fill(QColor(60, 140, 240)))})})})
                       .padding(10));
  return VStack({.spacing = 0},
                {Text("Чаты").font(Font::system(28, Weight::Bold)).padding(12),
                 RoundedRectangle(10).fill(QColor(238, 238, 242)).frame({.height = 36}).padding(12),
                 ScrollView({}, VStack({.spacing = 0}, rows))})
      .background(Rectangle().fill(Qt::white));
}

void BM_WindowFirstFrame(benchmark::State& st) {
  setMapFramesAhead(st.range(0) != 0);
  std::vector<double> ms;
  for (auto _ : st) {
    dropTextLayouts();
    QElapsedTimer t;
    t.start();
    {
      Window w(chatList());
      w.show();
      while (w.paints == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      ms.push_back(t.nsecsElapsed() / 1e6);
      st.SetIterationTime(ms.back() / 1e3);
    }
    QCoreApplication::processEvents();
  }
  std::sort(ms.begin(), ms.end());
  st.counters["median_ms"] = ms[ms.size() / 2];
  setMapFramesAhead(true);
}
BENCHMARK(BM_WindowFirstFrame)->ArgName("ahead")->Arg(0)->Arg(1)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
#if defined(__GLIBC__)
  // A fixed threshold: window-sized blocks stay fresh mappings, as they are
  // at start-up, instead of being handed back from freed memory.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
  QGuiApplication app(argc, argv);
  fonts::install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
