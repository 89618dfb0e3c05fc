// The desktop client's entry: one phone-sized window whose content is the
// root view, the view model that lives as long as the process, and the
// translation of the window's state into scene phases.
//
// Developer options (not shown anywhere), for looking at the screens on a
// machine without anyone at it: --screenshot PATH@MS writes the window's
// content as PNG MS milliseconds after start; --tap TEXT@MS taps the first
// view showing TEXT then; --login VIA starts a sign-in with that provider;
// --quit-after MS ends the program; --size WxH sets the window's size. The
// shot and tap options repeat; so do --click X,Y[,right]@MS, --wheel
// X,Y,DY@MS, --key NAME@MS and --drop X,Y,PATH|PATH@MS (points of the window, DY negative scrolls
// down). --report-launch waits for the first painted
// frame of the chat list after a signed-in boot, then prints
// "launch_ms=N main_ms=N rss_kib=N" and quits (launch_ms counts from the
// process start the kernel recorded, main_ms from the first line of main;
// the resident size is read a second after that frame). With
// KELVO_LAUNCH_TRACE set, the start-up's phases are printed to stderr as they
// pass, in ms since the first line of main.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QApplication>
#include <QImage>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include "async/Bus.h"
#include "async/Task.h"
#include "app/Registry.h"
#include "app/StartupHeap.h"
#include "core/AppVm.h"
#include "core/Net.h"
#include "core/Prefs.h"
#include "media/Players.h"
#include "music/MusicHub.h"
#include "core/Tabs.h"
#include "ui/Input.h"
#include "platform/NotificationSink.h"
#include "platform/QuitSignals.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/TokenVault.h"
#include "platform/VideoPlayer.h"
#include "shell/App.h"
#include "shell/Assets.h"
#include "shell/ImgCache.h"
#include "shell/NotifShow.h"
#include "shell/Root.h"
#include "shell/AppTheme.h"
#include "shell/Tray.h"
#include "ui/Font.h"
#include "ui/Harness.h"
#include "ui/Frame.h"
#include "ui/Window.h"

namespace {

// Milliseconds since the kernel started this process: the start time in
// /proc/self/stat (clock ticks since boot, so within one tick) against the
// boot clock now. -1 when it cannot be read.
qint64 msSinceProcessStart() {
  QFile f(QStringLiteral("/proc/self/stat"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray stat = f.readAll();
  const auto fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');  // from field 3 on
  if (fields.size() < 20) return -1;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const qint64 startMs = fields[19].toLongLong() * 1000 / sysconf(_SC_CLK_TCK);
  return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000 - startMs;
}

qint64 rssKib() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// The longest the main thread kept a 20 ms timer waiting since the last
// memory line: how long the window stopped answering.
struct Stalls {
  QElapsedTimer clock;
  qint64 last = 0, longest = 0;
  void tick() {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last - 20);
    last = now;
  }
  qint64 take() { return std::exchange(longest, 0); }
};
Stalls& stalls() {
  static Stalls s;
  return s;
}

// KELVO_MEM_LOG=SECONDS: every so many seconds a line on stderr with the
// resident size and what holds it: the allocator (in use, free but kept,
// mapped apart), the kept layers and rasters, the kept row images and the
// picture cache, in MiB, and the longest stall of the main thread since the
// line before, in ms. Silent unless asked for.
void logMemory() {
  qint64 anon = -1;
  QFile f(QStringLiteral("/proc/self/status"));
  if (f.open(QIODevice::ReadOnly))
    for (const QByteArray& line : f.readAll().split('\n'))
      if (line.startsWith("RssAnon:")) anon = line.mid(8).trimmed().split(' ').value(0).toLongLong();
  auto mib = [](double bytes) { return bytes / (1 << 20); };
#if defined(__GLIBC__)
  const struct mallinfo2 mi = mallinfo2();
  const double used = mi.uordblks, kept = mi.fordblks, mapped = mi.hblkhd;
#else
  const double used = -1, kept = -1, mapped = -1;
#endif
  std::fprintf(stderr,
               "mem: rss %.1f anon %.1f | malloc used %.1f free %.1f mapped %.1f | layers %.1f rows %.1f "
               "| pictures %.1f (%d) | stall %lld\n",
               rssKib() / 1024.0, anon / 1024.0, mib(used), mib(kept), mib(mapped), mib(ui::keptLayerBytes()),
               mib(ui::rowStats().bytes), mib(shell::ImgCache::c().totalCost()), shell::ImgCache::c().count(),
               static_cast<long long>(stalls().take()));
}

// Start-up phases on stderr (KELVO_LAUNCH_TRACE): where launch time goes,
// without a profiler. Silent unless asked for.
struct LaunchTrace {
  QElapsedTimer& since;
  bool on = qEnvironmentVariableIsSet("KELVO_LAUNCH_TRACE");
  void mark(const char* phase) const {
    if (!on) return;
    // Page faults of the thread that marks, so far: each first touch of
    // fresh memory costs one, and on some machines they cost much.
    // Its processor time too, which the machine's load does not stretch
    // as it does the wall clock.
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    const double cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    std::fprintf(stderr, "launch: %6.1f ms %s (faults %ld, cpu %.1f ms)\n", since.nsecsElapsed() / 1e6, phase, ru.ru_minflt, cpu);
  }
};

// The developer options, hidden from --help (see the top of this file).
struct DevOptions {
  QCommandLineOption shot{QStringLiteral("screenshot"), QStringLiteral("developer"), QStringLiteral("path@ms")};
  QCommandLineOption tap{QStringLiteral("tap"), QStringLiteral("developer"), QStringLiteral("text@ms")};
  QCommandLineOption type{QStringLiteral("type"), QStringLiteral("developer"), QStringLiteral("text@ms")};
  QCommandLineOption login{QStringLiteral("login"), QStringLiteral("developer"), QStringLiteral("via")};
  QCommandLineOption quitAfter{QStringLiteral("quit-after"), QStringLiteral("developer"), QStringLiteral("ms")};
  QCommandLineOption size{QStringLiteral("size"), QStringLiteral("developer"), QStringLiteral("WxH")};
  QCommandLineOption reportLaunch{QStringLiteral("report-launch"), QStringLiteral("developer")};
  QCommandLineOption click{QStringLiteral("click"), QStringLiteral("developer"), QStringLiteral("x,y[,right]@ms")};
  QCommandLineOption wheel{QStringLiteral("wheel"), QStringLiteral("developer"), QStringLiteral("x,y,dy@ms")};
  QCommandLineOption key{QStringLiteral("key"), QStringLiteral("developer"), QStringLiteral("name@ms")};
  QCommandLineOption drop{QStringLiteral("drop"), QStringLiteral("developer"), QStringLiteral("x,y,path|path@ms")};

  void addTo(QCommandLineParser& cli) const {
    for (QCommandLineOption o : {shot, tap, type, login, quitAfter, size, reportLaunch, click, wheel, key, drop}) {
      o.setFlags(QCommandLineOption::HiddenFromHelp);
      cli.addOption(o);
    }
  }
};

// "value@ms": the value and when (ms after start; 3000 when left out).
std::pair<QString, int> at(const QString& v) {
  const int i = v.lastIndexOf('@');
  bool ok = false;
  const int ms = i < 0 ? 0 : v.mid(i + 1).toInt(&ok);
  return std::pair{ok ? v.left(i) : v, ok ? ms : 3000};
}

// What the developer options ask the window for, each at its time:
// pictures, taps, clicks, the wheel, dropped files, keys, typed text and a
// sign-in.
void scheduleDevInput(ui::Window& w, core::AppVm& vm, const QCommandLineParser& cli, const DevOptions& o) {
  for (const QString& v : cli.values(o.shot)) {
    const auto [p0, ms] = at(v);
    const QString path = p0;
    QTimer::singleShot(ms, &w, [&w, path] {
      w.tree().update();
      QImage img = w.tree().render(w.devicePixelRatio());
      if (!img.save(path)) qWarning("could not write %s", qPrintable(path));
    });
  }
  for (const QString& v : cli.values(o.tap)) {
    const auto [t0, ms] = at(v);
    const QString text = t0;
    QTimer::singleShot(ms, &w, [&w, text] {
      w.tree().update();
      // "text*" takes any text that begins so.
      const bool prefix = text.endsWith(u'*');
      const QString want = prefix ? text.chopped(1) : text;
      auto hits = ui::collect(w.tree(), [&](const ui::Node& n) {
        return n.elem && (prefix ? n.elem->text().startsWith(want) : n.elem->text() == want);
      });
      if (hits.empty()) {
        qWarning("nothing shows %s", qPrintable(text));
        return;
      }
      // The last one drawn that shows: the one on top.
      auto hit = std::find_if(hits.rbegin(), hits.rend(), [](const ui::Found& f) { return f.visible; });
      const QPointF c = (hit == hits.rend() ? hits.back() : *hit).frame.center();
      w.input().press(c);
      w.input().release(c);
    });
  }
  // A click (or right click) at a point of the window, in points.
  for (const QString& v : cli.values(o.click)) {
    const auto [p0, ms] = at(v);
    const QStringList f = p0.split(u',');
    if (f.size() < 2) continue;
    const QPointF c(f[0].toDouble(), f[1].toDouble());
    const bool right = f.size() > 2 && f[2] == QLatin1String("right");
    QTimer::singleShot(ms, &w, [&w, c, right] {
      w.tree().update();
      if (right) {
        w.input().rightClick(c);
      } else {
        w.input().press(c);
        w.input().release(c);
      }
    });
  }
  // The wheel turned over a point: dy points, negative scrolls down.
  for (const QString& v : cli.values(o.wheel)) {
    const auto [p0, ms] = at(v);
    const QStringList f = p0.split(u',');
    if (f.size() < 3) continue;
    const QPointF c(f[0].toDouble(), f[1].toDouble());
    const double dy = f[2].toDouble();
    QTimer::singleShot(ms, &w, [&w, c, dy] {
      w.tree().update();
      w.input().wheel(c, QPointF(0, dy));
    });
  }
  // Files dropped at a point, as from the file manager.
  for (const QString& v : cli.values(o.drop)) {
    const auto [p0, ms] = at(v);
    const QStringList f = p0.split(u',');
    if (f.size() < 3) continue;
    const QPointF c(f[0].toDouble(), f[1].toDouble());
    const QStringList paths = f.mid(2).join(u',').split(u'|', Qt::SkipEmptyParts);
    QTimer::singleShot(ms, &w, [&w, c, paths] {
      w.tree().update();
      if (!ui::dropFiles(w.tree(), c, paths)) qWarning("nothing takes the dropped files there");
    });
  }
  // A key: Escape, Return, Space, Tab, Up, Down, Left, Right, Delete, F5.
  for (const QString& v : cli.values(o.key)) {
    const auto [name, ms] = at(v);
    static const QHash<QString, int> keys{{"Escape", Qt::Key_Escape}, {"Return", Qt::Key_Return},
                                          {"Space", Qt::Key_Space},   {"Tab", Qt::Key_Tab},
                                          {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},
                                          {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right},
                                          {"Delete", Qt::Key_Delete}, {"F5", Qt::Key_F5}};
    const int k = keys.value(name, 0);
    if (!k) continue;
    QTimer::singleShot(ms, &w, [&w, k] {
      w.tree().update();
      w.input().key(k, {}, k == Qt::Key_Space ? QStringLiteral(" ") : QString());
    });
  }
  // Text typed into the focused field, as the keyboard would.
  for (const QString& v : cli.values(o.type)) {
    const auto [t0, ms] = at(v);
    const QString text = t0;
    QTimer::singleShot(ms, &w, [&w, text] { w.input().inputMethod(text); });
  }
  if (cli.isSet(o.login)) {
    const QString via = cli.value(o.login);
    QTimer::singleShot(1000, &w, [&vm, via] { vm.startLogin(via, [](const QUrl& u) { shell::openExternal(u); }); });
  }
}

// --report-launch: once the chat list is what the window shows, its next
// paint is the frame being timed; a second later the figures are printed and
// the program quits. Lives as long as the program runs.
struct LaunchReport {
  // The paint count when the chat list became what the window shows; the
  // first paint after it is the frame being timed.
  std::optional<int> readyAt;
  async::Subscription sub;
  QTimer poll;

  void start(QApplication& app, ui::Window& w, core::AppVm& vm, const LaunchTrace& trace, const QElapsedTimer& sinceMain) {
    auto ready = [this, &w, &vm, &trace] {
      const bool chats = !vm.threads().empty() || !vm.groups().empty();
      // The user's chat list on screen: the one kept from the last run while
      // the boot still runs, else the boot's own.
      if (!readyAt && vm.authed() && vm.me() && !vm.intro() && vm.tab() == core::tabs::chats && chats) {
        readyAt = w.paints;
        trace.mark("chat list ready, its frame next");
      }
    };
    ready();  // the kept list may be there before the first frame
    sub = vm.changed.connect(ready);
    QObject::connect(&poll, &QTimer::timeout, &w, [this, &app, &w, &trace, &sinceMain] {
      if (!readyAt || w.paints <= *readyAt) return;
      poll.stop();
      const qint64 launch = msSinceProcessStart(), inMain = sinceMain.elapsed();
      trace.mark("chat list frame painted");
      QTimer::singleShot(1000, &app, [launch, inMain] {
        std::printf("launch_ms=%lld main_ms=%lld rss_kib=%lld\n", launch, inMain, rssKib());
        std::fflush(stdout);
        QGuiApplication::quit();
      });
    });
    poll.setTimerType(Qt::PreciseTimer);
    poll.start(1);
  }
};

// KELVO_LAUNCH_TRACE: the boot's answers, the window's first expose and
// paint and its first frames, each marked once as it passes. Lives as long
// as the program runs.
struct StartupWatch {
  async::Subscription sub;
  QTimer poll;

  void start(ui::Window& w, core::AppVm& vm, platform::TokenVault& vault, const LaunchTrace& trace) {
    // Each phase once, in the order first seen.
    sub = vm.changed.connect([&vm, &trace, seen = 0]() mutable {
      auto once = [&](int bit, bool now, const char* phase) {
        if (now && !(seen & bit)) {
          seen |= bit;
          trace.mark(phase);
        }
      };
      once(1, vm.sessionKnown(), "keychain answered");
      once(2, bool(vm.me()), "account answered");
      once(4, !vm.threads().empty() || !vm.groups().empty(), "chats answered");
      once(8, !vm.people().empty(), "people answered");
      once(16, vm.sessionKnown() && !vm.booting(), "boot decided");
    });
    QTimer::singleShot(0, &w, [&trace] { trace.mark("event loop running"); });
    // The window's first expose and paint: waiting on the display server
    // against painting.
    struct FirstEvents : QObject {
      const LaunchTrace& trace;
      int seen = 0;
      explicit FirstEvents(const LaunchTrace& t) : trace(t) {}
      bool eventFilter(QObject*, QEvent* e) override {
        auto once = [&](int bit, const char* phase) {
          if (!(seen & bit)) {
            seen |= bit;
            trace.mark(phase);
          }
        };
        if (e->type() == QEvent::Expose) once(1, "window exposed");
        if (e->type() == QEvent::Paint) once(2, "first paint event");
        return false;
      }
    };
    auto* firstEvents = new FirstEvents(trace);
    firstEvents->setParent(&w);
    w.installEventFilter(firstEvents);
    QObject::connect(&poll, &QTimer::timeout, &w, [this, &w, &vault, &trace, last = 0, read = false]() mutable {
      if (!read && vault.loaded()) {
        read = true;
        trace.mark("keychain read");
      }
      if (w.paints == last) return;
      for (int i = last + 1; i <= w.paints; ++i) trace.mark(qPrintable(QStringLiteral("frame %1 painted").arg(i)));
      last = w.paints;
      if (last >= 6) poll.stop();
    });
    poll.setTimerType(Qt::PreciseTimer);
    poll.start(1);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Qt takes the first thread that makes one of its objects for the
  // application's main thread. The threads started below read files through
  // Qt before the application is made: this thread says it is Qt's main
  // thread first. Otherwise, now and then, a thread that has ended is Qt's
  // main thread for the rest of the run.
  (void)QThread::currentThread();
  QElapsedTimer sinceMain;
  sinceMain.start();
  const LaunchTrace trace{sinceMain};
  if (trace.on)
    std::fprintf(stderr, "launch: process start to main ~%lld ms (main at %.3f s on the monotonic clock)\n",
                 msSinceProcessStart(), sinceMain.msecsSinceReference() / 1e3);
  trace.mark("main entered");  // its processor time: the dynamic loader's and the constructors'
  // Memory: frames, decoding and replies run on pool threads, and glibc
  // gives each thread that allocates its own arena (up to eight per core),
  // each keeping what its thread freed. One arena for the whole process,
  // set before any thread starts, so that freed memory can go back to the
  // system when a screen is left or the window is still (ui::trimMemory):
  // a second arena gives back the free end of its heap only when a block is
  // freed while that end is over the trim threshold, which glibc raises by
  // itself after big pictures (16 MiB and more), and malloc_trim leaves it;
  // a screen's layers and pictures let go together stayed there. Small
  // blocks come from each thread's own cache without the arena's lock.
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
#endif
  // The heap the start-up fills on this thread (about 6 MiB of it by the first
  // frame, more while the boot's answers come in) faults in a huge page at
  // a time instead of 4 KiB at a time (see StartupHeap.h).
  const app::HugeRange startupHeap = app::backStartupHeapWithHugePages(std::size_t(8) << 20);
  // The system's font configuration is read beside the application's
  // connection to the display (~10 ms): the fonts are registered on the
  // thread below once it is read.
  std::thread fontConfigThread(&ui::fonts::readSystemConfig);
  // The shipped icon, sticker and reaction tables (JSON in the resources,
  // ~8 M instructions) are read beside the application's construction; the
  // registry made below takes them from there, or waits for the rest.
  std::thread assetsThread([&trace] {
    (void)shell::Assets::shipped();
    trace.mark("assets read (beside)");
  });
  // Settled before anything can load Qt Multimedia's first backend.
  platform::chooseMediaBackend();
  QApplication app(argc, argv);  // the tray's menu and the file dialog are widgets
  // Ended by the session or from a terminal, the app cleans up as it does
  // when it quits (its temporary folder above all).
  platform::quitOnSignals(&app);
  ui::trimWhenIdle(&app, 2000, [] { return core::Net::largeAnswers(); });
  if (const int every = qEnvironmentVariableIntValue("KELVO_MEM_LOG"); every > 0) {
    auto* t = new QTimer(&app);
    QObject::connect(t, &QTimer::timeout, &logMemory);
    t->start(every * 1000);
    stalls().clock.start();
    auto* beat = new QTimer(&app);
    beat->setTimerType(Qt::PreciseTimer);
    QObject::connect(beat, &QTimer::timeout, [] { stalls().tick(); });
    beat->start(20);
  }
  trace.mark("application made");
  // The keychain's libraries and the session bus are loaded and opened
  // beside the work below (~10 ms here otherwise); the keychain is asked
  // once the window is made, and its answer is not needed before the first
  // frame (the chat list kept from the last session shows first).
  std::thread secretStoreThread([&trace] {
    platform::preloadSecretStore();
    trace.mark("keychain's libraries loaded (beside)");
  });
  QGuiApplication::setApplicationName(QStringLiteral("Kelvo"));
  QGuiApplication::setOrganizationName(QStringLiteral("kelvo"));
  QGuiApplication::setDesktopFileName(QStringLiteral("app.kelvo.Kelvo"));

  QCommandLineParser cli;
  cli.addHelpOption();
  const DevOptions dev;
  dev.addTo(cli);
  cli.process(app);
  // Registering the bundled faces parses every font file (the emoji face is
  // large): tens of ms that nothing before the window needs. The font
  // database is thread-safe, so they are read beside the work below; the
  // window waits for them where it always read them.
  // The same thread then settles the font database's shared lists (every
  // face, the fallbacks), which the first text frame would fill otherwise.
  std::promise<void> fontsIn;
  std::future<void> fontsReady = fontsIn.get_future();
  std::thread fontsThread([&fontsIn, &trace, &fontConfigThread] {
    fontConfigThread.join();
    trace.mark("font configuration read (beside)");
    ui::fonts::install();
    fontsIn.set_value();
    ui::fonts::settleFallbacks();
    trace.mark("font lists settled (beside)");
  });

  platform::IniSettings settings;
  platform::TokenVault vault(platform::systemSecretStore());
  core::Prefs prefs(settings, vault);
  // The one client of the service and the one hub of internal notifications;
  // everything below that needs them is handed them.
  core::Net net(core::Net::defaultHosts());
  async::Bus bus;
  trace.mark("settings read");
  auto advance = [&](const char* phase) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    trace.mark(phase);
  };

  // Made once the session bus is open (below), kept as long as before.
  std::unique_ptr<platform::NotificationSink> sink;
  std::optional<shell::Notif::Presenter> notif;
  shell::Registry registry = app::makeRegistry(net);
  advance("assets and screens installed");

  core::AppVm vm(prefs, net);
  vm.useSnapshot(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/chatlist.json"));
  vm.hooks.requestNotifyAuth = [&sink] {
    if (sink) sink->requestAuth();
  };
  shell::ImgCache::useDisk(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/pictures"));
  vm.hooks.clearImageCache = [] {
    shell::ImgCache::c().removeAllObjects();
    shell::ImgCache::disk().clear();
  };

  fontsReady.wait();
  trace.mark("fonts registered");
  ui::Env env;
  env.setObject<core::AppVm>(&vm);
  env.setObject<core::Net>(&net);
  env.setObject<async::Bus>(&bus);
  // The music player and its home document live as long as the app; nothing
  // of the pipeline is loaded until a track plays.
  music::MusicHub music(settings, net, bus);
  env.setObject<music::MusicPlayer>(&music.player);
  env.setObject<music::MusicStore>(&music.store);
  env.setObject<music::MEqualizer>(&music.eq);
  env.setObject<music::MVolume>(&music.volume());
  registry.putInto(env);
  // One voice note (or one round video's sound) plays at a time in the app.
  media::Players players(net);
  players.putInto(env);
  env.theme = shell::appTheme();
  env.openURL = [](const QUrl& u) { shell::openExternal(u); };
  ui::Window w(shell::RootView{}, env);
  w.setTitle(QStringLiteral("Kelvo"));
  w.setMinimumSize(QSize(320, 480));
  if (cli.isSet(dev.size)) {
    const auto wh = cli.value(dev.size).split('x');
    if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0) w.resize(wh[0].toInt(), wh[1].toInt());
  }

  // Shown, focused or not, is active; minimised or closed to the tray
  // background. Closing quits only where the desktop has no tray.
  // The keychain's answer is the first thing the boot waits for, and it comes
  // over several D-Bus round trips, each handled on this thread. It is asked
  // before the window shows, not after the first frame; the view model's
  // start then finds it read (or still under way).
  secretStoreThread.join();
  trace.mark("keychain's libraries in");
  auto secrets = vault.load();
  sink = platform::systemNotificationSink();
  notif.emplace(*sink, bus, QStringLiteral("app.kelvo"));
  advance("keychain asked");
  shell::Scene scene(vm, *notif);
  shell::DesktopLife life(w, vm, scene);

  advance("window made");
  // Started before the window shows: the chat list kept by the session that
  // signed in last is then the first frame, not the splash.
  auto start = [&vm]() -> async::Task<void> {
    auto t = vm.start();
    co_await t;
  };
  auto boot = async::spawn(start);
  trace.mark("start-up under way");
  w.show();
  trace.mark("window shown");
  // What waited for the first frame starts once it is painted (or after a
  // while when the window is never shown, as when it starts in the tray).
  auto afterFirstFrame = [&registry, &trace] {
    if (registry.afterFirstFrame.empty()) return;
    trace.mark("after the first frame");
    for (auto& job : std::exchange(registry.afterFirstFrame, {})) job();
  };
  bool firstFrame = true;
  w.onPainted = [&w, &firstFrame, afterFirstFrame] {
    if (std::exchange(firstFrame, false)) QTimer::singleShot(0, &w, afterFirstFrame);
  };
  QTimer::singleShot(2000, &w, afterFirstFrame);
  // By then the start-up is over: the heap's huge pages stay, no new ones.
  QTimer::singleShot(5000, &w, [startupHeap] { app::endHugePages(startupHeap); });

  scheduleDevInput(w, vm, cli, dev);
  LaunchReport report;
  if (cli.isSet(dev.reportLaunch)) report.start(app, w, vm, trace, sinceMain);
  StartupWatch watch;
  if (trace.on) watch.start(w, vm, vault, trace);
  if (cli.isSet(dev.quitAfter)) QTimer::singleShot(cli.value(dev.quitAfter).toInt(), &app, &QGuiApplication::quit);
  const int code = app.exec();
  fontsThread.join();
  assetsThread.join();
  return code;
}
