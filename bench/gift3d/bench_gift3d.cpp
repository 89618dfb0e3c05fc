// What a live gift model costs while it shows: the detail's hero in a real
// window, its frames pulled from the real renderer page. Reports frames a
// second, main-thread milliseconds a frame, and the CPU of this process
// (the engine's GPU thread runs in it) and of the engine's own processes
// (the page's renderer), in per cent of one core.
//
//   QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1 \
//     xvfb-run -a -s "-screen 0 1024x768x24" build/bin/bench_gift3d
//
// (the sandbox variable only when running as root). KELVO_BENCH_STILL=1
// measures the same window with the still picture instead, for the baseline;
// KELVO_BENCH_COVERED=1 with a dialog of the screen's over the model.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

#include "core/Json.h"
#include "gifts/Detail.h"
#include "gifts/Gift3D.h"
#include "shell/Registry.h"
#include "standin/Service.h"
#include "ui/Ui.h"
#include "ui/Window.h"

namespace {

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double processCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double rssMiB(int pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}

// CPU (ms) and resident memory (MiB) of every process descended from this
// one (the engine's zygote and renderers), from /proc.
double childrenCpuMs(double* rss = nullptr) {
  const long tick = sysconf(_SC_CLK_TCK);
  QHash<int, int> parent;
  QHash<int, double> cpu;
  for (const QString& d : QDir("/proc").entryList(QDir::Dirs)) {
    bool ok = false;
    const int pid = d.toInt(&ok);
    if (!ok) continue;
    QFile f("/proc/" + d + "/stat");
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray s = f.readAll();
    const int close = s.lastIndexOf(')');
    if (close < 0) continue;
    const QList<QByteArray> fields = s.mid(close + 2).split(' ');
    if (fields.size() < 13) continue;
    parent[pid] = fields[1].toInt();
    cpu[pid] = (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / tick;
  }
  const int self = int(getpid());
  double sum = 0;
  for (auto it = parent.constBegin(); it != parent.constEnd(); ++it) {
    int p = it.value();
    for (int hops = 0; p > 1 && hops < 8; ++hops, p = parent.value(p, 0))
      if (p == self) {
        sum += cpu.value(it.key());
        if (rss) *rss += rssMiB(it.key());
        break;
      }
  }
  return sum;
}

struct World {
  standin::Service svc;
  std::shared_ptr<gifts::Gifts> g;
  shell::Registry reg;
  World() {
    svc.start();
    qputenv("KELVO_WEB", svc.baseUrl().toUtf8());
    g = std::make_shared<gifts::Gifts>(gifts::GiftStore::Options{.cacheFile = "/nonexistent/x.json"});
    g->store.load();
    reg.services.webView = [](const platform::WebPageOptions& o) { return platform::WebView::real(o); };
  }
};

void BM_LiveModelInTheDetailHero(benchmark::State& state) {
  static World w;
  const bool still = qEnvironmentVariable("KELVO_BENCH_STILL") == u"1";
  gifts::GvHeroIn in{.g = w.g,
                     .doc = gifts::GiftFacts::parse(*core::parseRec(R"({"gid":"bear","name":"Плюшевый мишка","tier":"rare"})")),
                     .own = true,
                     .ok3d = !still,
                     .covered = qEnvironmentVariable("KELVO_BENCH_COVERED") == u"1"};
  in.on3dFail = [] { std::fprintf(stderr, "the live model failed: no WebGL here\n"); };
  ui::Env env;
  w.reg.putInto(env);
  ui::Window win(ui::View(gifts::gvHero(in)).frame({.maxWidth = ui::inf, .maxHeight = ui::inf, .alignment = ui::align::top}),
                 env);
  win.resize(390, 844);
  win.show();
  auto pump = [](int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  };
  // The live frame's serial, from the node that paints it (" live N").
  auto serial = [&]() -> long {
    long out = -1;
    std::function<void(ui::Node*)> walk = [&](ui::Node* n) {
      if (!n) return;
      if (n->name() == u"LiveFrame") {
        QString d;
        n->elem->describe(*n, d);
        if (d.startsWith(u" live ")) out = d.mid(6).toLong();
      }
      for (auto& k : n->kids) walk(k.get());
    };
    walk(win.tree().root());
    return out;
  };
  // The first frame (the engine starts, the page loads the pack).
  pump(still ? 2000 : 12000);
  const int paints0 = win.paints;
  const long serial0 = serial();
  if (!still && serial0 < 0) state.SkipWithError("no live frame within 12 s");
  const double main0 = threadCpuMs(), proc0 = processCpuMs(), kids0 = childrenCpuMs();
  QElapsedTimer wall;
  wall.start();
  for (auto _ : state) pump(1000);
  const double secs = wall.elapsed() / 1000.0;
  const int frames = still ? win.paints - paints0 : int(serial() - serial0);
  state.counters["paints"] = win.paints - paints0;
  const double mainMs = threadCpuMs() - main0;
  state.counters["fps"] = frames / secs;
  state.counters["main_ms_per_frame"] = frames ? mainMs / frames : 0;
  state.counters["main_cpu_pct"] = 100.0 * mainMs / (secs * 1000);
  state.counters["process_cpu_pct"] = 100.0 * (processCpuMs() - proc0) / (secs * 1000);
  double engineRss = 0;
  state.counters["engine_cpu_pct"] = 100.0 * (childrenCpuMs(&engineRss) - kids0) / (secs * 1000);
  state.counters["rss_mib"] = rssMiB(int(getpid()));
  state.counters["engine_rss_mib"] = engineRss;
}
BENCHMARK(BM_LiveModelInTheDetailHero)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
