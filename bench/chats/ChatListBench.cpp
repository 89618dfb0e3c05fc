// What users feel of the chat list with 500 chats (groups, direct chats and
// channels): the first frame of the screen, a frame after a chat-list poll
// changed one chat, and scrolling by one screen per frame. Frame figures are
// build + layout + paint at 390 x 844 points, 2x.
//
//   build-*/bin/bench_chats --benchmark_filter=ChatList
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <algorithm>
#include <ctime>
#include <memory>
#include <benchmark/benchmark.h>

#include "async/Clock.h"
#include "async/Task.h"
#include "chats/ChatList.h"
#include "core/AppVm.h"
#include "core/FakeTransport.h"
#include "core/Net.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/TokenVault.h"
#include "shell/Assets.h"
#include "ui/Font.h"
#include "ui/Input.h"
#include "ui/Ui.h"

namespace {

constexpr ui::Size kWin{390, 844};
constexpr double kScale = 2;
constexpr qint64 kNow = 1'760'000'000;

const QString kLines[] = {"Созвонимся вечером?", "Отправила макеты 📎", "Анна: В январе читаем «Мастера»",
                          "Сегодня +3 и снег", "Ок, договорились 👍", "Петя: кто едет в субботу?",
                          "Посмотри ссылку, там всё расписано подробно и с картинками", "Спасибо!"};
const QString kNames[] = {"Иван Петров", "Мария Смирнова", "Книжный клуб 📚", "Север — дизайн", "Погодный бот",
                          "Екатерина Белова", "Походы и путешествия", "Дима Волков"};

// A signed-in view model with 150 groups and 300 direct chats, and a
// service that lists 49 channels: with the general chat, 500 entries.
struct World {
  std::shared_ptr<core::FakeTransport> fake = std::make_shared<core::FakeTransport>();
  platform::MemSettings settings;
  std::shared_ptr<platform::MemSecretStore> secrets = std::make_shared<platform::MemSecretStore>();
  platform::TokenVault vault{secrets};
  core::Prefs prefs{settings, vault};
  std::unique_ptr<core::AppVm> vm;

  World() {
    QJsonArray chans;
    for (int i = 0; i < 49; ++i)
      chans.append(QJsonObject{{"id", QStringLiteral("ch%1").arg(i)},
                               {"name", kNames[(i + 3) % 8] + QStringLiteral(" · канал")},
                               {"handle", QStringLiteral("channel_%1").arg(i)},
                               {"ts", kNow - i * 977},
                               {"unread", i % 5 == 0 ? i : 0},
                               {"ver", i % 7 == 0},
                               {"last", i % 9 == 0 ? QString() : kLines[i % 8]},
                               {"ava", i % 2 ? "1" : ""}});
    const QByteArray doc = QJsonDocument(QJsonObject{{"items", chans}}).toJson(QJsonDocument::Compact);
    fake->onRequest([doc](const core::HttpRequest& r) {
      if (r.url.path() == u"/api/mod/ch") return core::HttpResponse{.status = 200, .body = doc};
      return core::HttpResponse{.status = 200, .body = "{}"};
    });
    core::Net::configure({"http://127.0.0.1:9"}, fake);
    core::Prefs::setShared(&prefs);
    vm = std::make_unique<core::AppVm>(prefs);
    core::Me me;
    me.pub = "me1";
    me.name = "Тест";
    vm->authed = true;
    vm->me = me;
    vm->booting = false;
    QList<core::Grp> groups;
    for (int i = 0; i < 150; ++i) {
      core::Grp g;
      g.id = QStringLiteral("g%1").arg(i);
      g.name = kNames[i % 8] + QStringLiteral(" %1").arg(i);
      g.count = 3 + i % 40;
      g.last = i % 11 == 0 ? QString() : kLines[(i * 3) % 8];
      g.kind = "text";
      g.ts = kNow - i * 613;
      g.unread = i % 4 == 0 ? i % 130 : 0;
      groups.append(g);
    }
    vm->groups = groups;
    QList<core::DmThread> threads;
    for (int i = 0; i < 300; ++i) {
      core::DmThread t;
      t.peer.pub = QStringLiteral("k%1").arg(i);
      t.peer.name = kNames[(i * 5) % 8];
      t.peer.handle = QStringLiteral("user_%1").arg(i);
      t.peer.online = i % 3 == 0;
      if (i % 6 == 0) t.peer.fx = core::Fx{.c = "#FFC95C", .glow = true};
      t.ts = kNow - i * 419;
      t.last = kLines[i % 8];
      t.kind = i % 13 == 0 ? "voice" : "text";
      t.unread = i % 3 == 1 ? i % 120 : 0;
      t.mine = i % 3 == 2;
      threads.append(t);
    }
    vm->threads = threads;
    QSet<QString> pins{"d:k40", "p:g77", "c:ch3"}, mutes;
    for (int i = 0; i < 300; i += 17) mutes.insert(QStringLiteral("d:k%1").arg(i));
    vm->pins = pins;
    vm->mutes = mutes;
  }
  ~World() {
    vm.reset();
    core::Prefs::setShared(nullptr);
    core::Net::configure({}, nullptr);
  }
  ui::Env env() {
    ui::Env e;
    e.setObject<core::AppVm>(vm.get());
    return e;
  }
};

// The drawing needs an application object, the pinned fonts and the icon
// tables, whichever file's main the program took.
void ensureApp() {
  static int argc = 1;
  static char name[] = "bench_chats";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);  // lives as long as the program
  }
  static const bool ready = [] {
    ui::fonts::install();
    shell::Assets::load();
    return true;
  }();
  (void)ready;
}

double nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

QImage canvas() {
  QImage img(int(kWin.w * kScale), int(kWin.h * kScale), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(kScale);
  return img;
}

void frame(ui::Tree& t, QImage& img) {
  t.update();
  QPainter p(&img);
  t.paint(p, QRectF(0, 0, kWin.w, kWin.h), kScale);
}

void report(benchmark::State& st, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  st.counters["median_ms"] = ms[ms.size() / 2];
  st.counters["worst_ms"] = ms.back();
}

// The screen mounted and its channels answered; every entry built.
std::unique_ptr<ui::Tree> mounted(World& w, QImage& img) {
  auto t = std::make_unique<ui::Tree>(ui::View(chats::ChatsScreen{[] {}, [] {}}), w.env());
  t->setSize(kWin);
  frame(*t, img);
  async::drain();
  frame(*t, img);
  return t;
}

// A fresh screen's first frame: every entry made, filtered, ordered, and the
// visible rows built, laid out and painted.
void BM_ChatList500_FirstFrame(benchmark::State& st) {
  ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  QImage img = canvas();
  std::vector<double> times;
  for (auto _ : st) {
    double t0 = nowMs();
    ui::Tree t(ui::View(chats::ChatsScreen{[] {}, [] {}}), w.env());
    t.setSize(kWin);
    frame(t, img);
    double dt = nowMs() - t0;
    times.push_back(dt);
    st.SetIterationTime(dt / 1000);
    async::drain();
  }
  report(st, times);
}
BENCHMARK(BM_ChatList500_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// A poll brings one changed chat: the list is rebuilt from the view model,
// re-ordered and the visible rows redrawn.
void BM_ChatList500_AfterPoll(benchmark::State& st) {
  ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  QImage img = canvas();
  auto tree = mounted(w, img);
  std::vector<double> times;
  int n = 0;
  for (auto _ : st) {
    ++n;
    double t0 = nowMs();
    w.vm->threads.mutate([n](QList<core::DmThread>& ts) {
      core::DmThread& t = ts[n % ts.size()];
      t.ts = kNow + n;
      t.unread += 1;
      t.last = kLines[n % 8];
    });
    frame(*tree, img);
    double dt = nowMs() - t0;
    times.push_back(dt);
    st.SetIterationTime(dt / 1000);
  }
  report(st, times);
}
BENCHMARK(BM_ChatList500_AfterPoll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The wheel moves the list one screen per frame, down to the end and back,
// so rows keep being built and measured as they first come into view.
void BM_ChatList500_ScreenPerFrame(benchmark::State& st) {
  ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  QImage img = canvas();
  auto tree = mounted(w, img);
  ui::Input in(*tree);
  std::vector<double> times;
  double dir = -1;
  for (auto _ : st) {
    double t0 = nowMs();
    if (!in.wheel({195, 600}, {0, dir * kWin.h})) {
      dir = -dir;
      in.wheel({195, 600}, {0, dir * kWin.h});
    }
    frame(*tree, img);
    double dt = nowMs() - t0;
    times.push_back(dt);
    st.SetIterationTime(dt / 1000);
  }
  report(st, times);
}
BENCHMARK(BM_ChatList500_ScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

// The chats benchmarks share one program and any file may bring its main;
// the benchmarks above set up what they draw with themselves.
__attribute__((weak)) int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
