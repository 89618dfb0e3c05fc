// The real pipeline against the stand-in on loopback: the time from play()
// to the first samples reaching the equaliser (target ≤ 150 ms), and the CPU
// the whole process spends while a track plays with no window (target ≤ 3 %
// of one core). Plays into the default output, or the silent clock where
// there is none.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <ctime>

#include "async/Executor.h"
#include "core/Net.h"
#include "music/MEqualizer.h"
#include "music/MusicModels.h"
#include "music/MusicTap.h"
#include "platform/MusicPipe.h"
#include "platform/Settings.h"
#include "standin/Service.h"

namespace {

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Polls without sleeping, handling Qt events and the executor's queue in turn, so it burns CPU
// itself while it waits. The condition is tested before the time limit; false means that more than
// ms milliseconds passed without it holding.
bool spin(const std::function<bool()>& until, int ms) {
  QElapsedTimer t;
  t.start();
  while (!until()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    async::drain();
  }
  return true;
}

// Members go in reverse order of declaration: out before the tap it was made with, and the tap
// before the eq and beat it was built on. If the pipeline does not load, out stays null and why
// goes into the benchmarks' skip message.
struct World {
  World() {
    svc.start(0);
    const QString h = svc.baseUrl();
    net.configure({h, h, h, h});
    net.setToken(signIn());
    pipe = platform::MusicPipe::load(&why);
    if (!pipe) return;
    tap = std::make_unique<music::MusicTap>(eq, beat);
    out = pipe->makeOut(tap.get());
    eq.pick(music::MEqualizer::presets()[4]);
  }
  // Calls the service directly, without HTTP. The confirmation comes between start and poll, so
  // one poll is enough; an answer that does not parse gives an empty string.
  QString signIn() {
    // The sign-in page's button, pressed from here.
    standin::Req r;
    r.method = "GET";
    r.seg = QStringList{"api", "auth", "start"};
    r.query = QUrlQuery("consent=1&app=1");
    const auto start = core::parseRec(svc.handle(r).body);
    const QString nonce = start ? start->str(u"nonce") : QString();
    svc.confirm(nonce);
    standin::Req p;
    p.method = "GET";
    p.seg = QStringList{"api", "auth", "poll"};
    p.query = QUrlQuery("nonce=" + nonce);
    const auto poll = core::parseRec(svc.handle(p).body);
    return poll ? poll->str(u"token") : QString();
  }
  // Both filePath and authedRequest must yield a value for id, as each result is dereferenced at
  // once.
  QNetworkRequest request(const QString& id) { return net.authedRequest(*music::filePath(id))->request(); }

  standin::Service svc{standin::Options{.lively = false}};
  core::Net net;
  QString why;
  std::shared_ptr<platform::MusicPipe> pipe;
  platform::MemSettings settings;
  music::MEqualizer eq{settings};
  music::MBeat beat;
  std::unique_ptr<music::MusicTap> tap;
  std::unique_ptr<platform::MusicOut> out;
};

World& world() {
  // Built at the first call, when main's QCoreApplication exists, then shared, so sign-in and
  // loading stay outside the timed part.
  static World w;
  return w;
}

void BM_PlayToFirstSample(benchmark::State& state) {
  World& w = world();
  if (!w.out) return state.SkipWithError(("no pipeline: " + w.why).toStdString().c_str());
  for (auto _ : state) {
    // Without the reset, samples fed in the previous round could satisfy the wait at once.
    w.beat.reset();
    QElapsedTimer t;
    // Started ahead of load(), so opening the track counts too; clear() falls outside.
    t.start();
    w.out->load(w.request("m05"));
    w.out->play();
    if (!spin([&] { return w.beat.lastFeed() > 0; }, 5000)) return state.SkipWithError("no samples in 5 s");
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    w.out->clear();
  }
}

void BM_PlayingCpuPerCore(benchmark::State& state) {
  World& w = world();
  if (!w.out) return state.SkipWithError(("no pipeline: " + w.why).toStdString().c_str());
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    w.out->load(w.request("m02"));
    w.out->play();
    // Start-up is left out: CPU is read only after playback has moved past half a second.
    spin([&] { return w.out->position() > 0.5; }, 5000);
    const double c0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    QEventLoop idle;  // the app at rest: nothing but the pipeline's own work
    QTimer::singleShot(3000, &idle, &QEventLoop::quit);
    idle.exec();
    // Wall time is measured, as the timer may fire late: 0.06 s of CPU over 3 s gives 2 %.
    wall += double(t.nsecsElapsed()) / 1e9;
    cpu += cpuSeconds() - c0;
    w.out->clear();
  }
  state.counters["cpu_%_of_core"] = 100.0 * cpu / wall;
}

}  // namespace

BENCHMARK(BM_PlayToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PlayingCpuPerCore)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
