// What users feel of an open conversation of 600 messages of mixed kinds
// (texts short and long with entities, replies, forwards, reactions, bot
// keyboards, link previews, reminders, stickers, photos, voice notes, round
// videos, cards, gifts, transfers, service lines): the first frame of the
// screen, a frame after a new message arrived, and scrolling by one screen
// per frame. Frame figures are build + layout + paint at 390 x 844 points, 2x.
//
//   build-*/bin/bench_chats --benchmark_filter=Conversation
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <algorithm>
#include <ctime>
#include <memory>
#include <benchmark/benchmark.h>

#include "async/Clock.h"
#include "async/Task.h"
#include "chats/ConvScreen.h"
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

const QString kWords[] = {"привет", "как", "дела", "сегодня", "вечером", "созвонимся", "музыка", "подарок",
                          "канал", "новости", "🙂", "отлично", "посмотри", "это", "ссылку", "завтра"};
const QString kPeople[] = {"aN8xK2pQr5Lm", "mK4tR7vB2nHs", "oL7vB1nM4qWe", "pL1kJ4hG7fDs", "me"};
const QString kNames[] = {"Анна Кузнецова", "Михаил Орлов", "Ольга Соколова", "Полина Егорова", "Дмитрий Волков"};

QString sentence(int seed, int words) {
  QString s;
  for (int i = 0; i < words; ++i) s += (i ? " " : "") + kWords[(seed * 7 + i * 13) % 16];
  return s;
}

// Message i of the conversation: mostly texts, every kind now and then.
QJsonObject message(int i) {
  const int who = (i / 3) % 5;  // runs of three by one author
  QJsonObject o{{"id", i + 1},
                {"ts", kNow - (600 - i) * 97},
                {"kind", "text"},
                {"by", kNames[who]},
                {"apub", kPeople[who]},
                {"avatar", who % 2 ? "1" : ""},
                {"mine", who == 4}};
  const QString text = sentence(i, 2 + (i * 5) % 23);
  o.insert("text", text);
  switch (i % 20) {
    case 1: o.insert("rep", QJsonObject{{"id", std::max(1, i - 4)}, {"by", kNames[(who + 1) % 5]}, {"text", sentence(i + 1, 6)}}); break;
    case 2: o.insert("rx", QJsonObject{{"heart", QJsonObject{{"n", 3}, {"me", true}}}, {"fire", QJsonObject{{"n", 1}}}}); break;
    case 3: o.insert("kind", "sticker"); o.insert("sticker", "love"); o.insert("text", ""); break;
    case 4: o.insert("kind", "media");
            o.insert("att", QJsonObject{{"id", QStringLiteral("a%1").arg(i)}, {"t", "photo"}, {"w", 1600}, {"h", 1067}, {"th", true}});
            break;
    case 5: o.insert("ents", QJsonArray{QJsonObject{{"t", "b"}, {"o", 0}, {"l", 3}}, QJsonObject{{"t", "c"}, {"o", 4}, {"l", 4}}}); break;
    case 6: o.insert("kind", "voice"); o.insert("text", "");
            o.insert("voice", QJsonObject{{"id", QStringLiteral("v%1").arg(i)}, {"dur", 9}, {"pk", "3579bdfhjlnprtvxzxvtrpnljhfdb97531357bdf"}});
            break;
    case 7: o.insert("fwd", QJsonObject{{"by", kNames[(who + 2) % 5]}}); break;
    case 8: o.insert("kind", "video"); o.insert("text", ""); o.insert("video", QJsonObject{{"id", QStringLiteral("c%1").arg(i)}, {"dur", 12}}); break;
    case 9: o.insert("text", "Смотри https://example.org/" + QString::number(i));
            o.insert("preview", QJsonObject{{"url", "https://example.org/" + QString::number(i)}, {"site", "example.org"},
                                            {"title", "Страница " + QString::number(i)}, {"desc", sentence(i, 12)}});
            break;
    case 10: o.insert("kind", "remind"); o.insert("text", "Созвон в 15:00"); break;
    case 11: o.insert("kb", QJsonArray{QJsonArray{QJsonObject{{"t", "Обновить"}, {"d", "r"}}, QJsonObject{{"t", "Неделя"}, {"d", "w"}}},
                                       QJsonArray{QJsonObject{{"t", "Карта"}, {"u", "https://example.org/map"}}}});
             break;
    case 12: o.insert("kind", "ustk"); o.insert("text", ""); o.insert("stk", QJsonObject{{"id", "bear_ok"}}); break;
    case 13: o.insert("kind", "card"); o.insert("card", QJsonObject{{"pub", kPeople[(who + 1) % 4]}}); break;
    case 14: o.insert("kind", "gift"); o.insert("text", ""); o.insert("gift", QJsonObject{{"name", "Роза"}, {"gid", "rose"}}); break;
    case 15: o.insert("kind", "tsyu"); o.insert("text", ""); o.insert("amt", 150); o.insert("cur", "ЦЮ"); break;
    case 16: o.insert("kind", "system"); o.insert("text", "Анна Кузнецова добавил(а) Михаила Орлова"); o.insert("apub", ""); break;
    case 17: o.insert("tome", true); o.insert("text", "@dima_volkov " + text); break;
    case 18: o.insert("edited", true); break;
    default: break;
  }
  return o;
}

// A signed-in view model with a group conversation of 600 messages open.
struct World {
  std::shared_ptr<core::FakeTransport> fake = std::make_shared<core::FakeTransport>();
  platform::MemSettings settings;
  std::shared_ptr<platform::MemSecretStore> secrets = std::make_shared<platform::MemSecretStore>();
  platform::TokenVault vault{secrets};
  core::Prefs prefs{settings, vault};
  std::unique_ptr<core::AppVm> vm;
  core::Conv conv = core::Conv::grp("gBench");
  std::shared_ptr<core::ConvState> s;

  World() {
    fake->onRequest([](const core::HttpRequest&) { return core::HttpResponse{.status = 200, .body = "{}"}; });
    core::Net::configure({"http://127.0.0.1:9"}, fake);
    core::Prefs::setShared(&prefs);
    vm = std::make_unique<core::AppVm>(prefs);
    core::Me me;
    me.pub = "me";
    me.name = "Дмитрий Волков";
    vm->authed = true;
    vm->me = me;
    vm->booting = false;
    vm->cur = conv;
    s = vm->st(conv);
    QList<core::Rec> items;
    for (int i = 0; i < 600; ++i) items << core::Rec(message(i));
    s->merge(items);
    s->scrollTick = 1;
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
  ui::View screen() {
    return ui::ZStack({ui::Rectangle().fill(core::P::chatBg()), chats::ConvScreen{conv, s}});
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

std::unique_ptr<ui::Tree> mounted(World& w, QImage& img) {
  auto t = std::make_unique<ui::Tree>(w.screen(), w.env());
  t->setSize(kWin);
  frame(*t, img);
  async::drain();
  frame(*t, img);
  return t;
}

// Opening the conversation: the screen built, the list laid out from its
// end (rows measured as they come into view) and painted.
void BM_Conversation600_FirstFrame(benchmark::State& st) {
  ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  QImage img = canvas();
  std::vector<double> times;
  for (auto _ : st) {
    double t0 = nowMs();
    ui::Tree t(w.screen(), w.env());
    t.setSize(kWin);
    frame(t, img);
    double dt = nowMs() - t0;
    times.push_back(dt);
    st.SetIterationTime(dt / 1000);
    async::drain();
  }
  report(st, times);
}
BENCHMARK(BM_Conversation600_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// A message arrives while the list is at its end: the state changes, the
// screen rebuilds its rows, the list stays at the end and is painted.
void BM_Conversation600_NewMessage(benchmark::State& st) {
  ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  QImage img = canvas();
  auto tree = mounted(w, img);
  std::vector<double> times;
  int n = 600;
  for (auto _ : st) {
    ++n;
    double t0 = nowMs();
    w.s->merge({core::Rec(message(n))});
    w.s->bumpScroll();
    frame(*tree, img);
    async::drain();
    frame(*tree, img);
    double dt = nowMs() - t0;
    times.push_back(dt);
    st.SetIterationTime(dt / 1000);
  }
  report(st, times);
}
BENCHMARK(BM_Conversation600_NewMessage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The wheel moves the list one screen per frame, up to the start and back,
// so rows keep being built and measured as they first come into view.
void BM_Conversation600_ScreenPerFrame(benchmark::State& st) {
  ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  QImage img = canvas();
  auto tree = mounted(w, img);
  ui::Input in(*tree);
  std::vector<double> times;
  double dir = 1;  // up first: the list opens at its end
  for (auto _ : st) {
    double t0 = nowMs();
    if (!in.wheel({195, 422}, {0, dir * kWin.h})) {
      dir = -dir;
      in.wheel({195, 422}, {0, dir * kWin.h});
    }
    frame(*tree, img);
    double dt = nowMs() - t0;
    times.push_back(dt);
    st.SetIterationTime(dt / 1000);
  }
  report(st, times);
}
BENCHMARK(BM_Conversation600_ScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
