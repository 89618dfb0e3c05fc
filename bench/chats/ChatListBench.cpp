// What users feel of the chat list with 500 chats (groups, direct chats and
// channels) under the stories strip, as the app shows it: the first frame of the screen, a frame after a chat-list poll
// changed one chat, and scrolling by one screen per frame. Frame figures are
// build + layout + paint at 390 x 844 points, 2x.
//
//   build-*/bin/bench_chats --benchmark_filter=ChatList
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "BenchWorld.h"
#include "async/Clock.h"
#include "chats/ChatList.h"
#include "shell/Registry.h"
#include "stories/Install.h"

namespace {

using namespace benchframes;
constexpr qint64 kNow = 1'760'000'000;

const QString kLines[] = {"Созвонимся вечером?", "Отправила макеты 📎", "Анна: В январе читаем «Мастера»",
                          "Сегодня +3 и снег", "Ок, договорились 👍", "Петя: кто едет в субботу?",
                          "Посмотри ссылку, там всё расписано подробно и с картинками", "Спасибо!"};
const QString kStoryNames[] = {"Оля", "Иван", "Маша", "Книжный клуб", "Дима", "Катя", "Север", "Петя", "Аня"};
const QString kNames[] = {"Иван Петров", "Мария Смирнова", "Книжный клуб 📚", "Север — дизайн", "Погодный бот",
                          "Екатерина Белова", "Походы и путешествия", "Дима Волков"};

// The service's list of 49 channels.
QByteArray channelsDoc() {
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
  return QJsonDocument(QJsonObject{{"items", chans}}).toJson(QJsonDocument::Compact);
}

// The stories of nine people, five of them not seen yet.
QByteArray storiesDoc() {
  QJsonArray groups;
  for (int i = 0; i < 9; ++i) {
    const QString pub = QStringLiteral("k%1").arg(i * 7);
    QJsonArray items;
    for (int k = 0; k <= i % 3; ++k)
      items.append(QJsonObject{{"id", QStringLiteral("s%1_%2").arg(i).arg(k)},
                               {"seen", i % 2 == 1},
                               {"ts", kNow - (k + 1) * 3600},
                               {"att", QJsonObject{{"id", QStringLiteral("st%1_%2").arg(i).arg(k)}, {"t", "photo"}}}});
    groups.append(QJsonObject{{"key", pub}, {"pub", pub}, {"name", kStoryNames[i]}, {"avatar", i % 3 ? "1" : ""},
                              {"unseen", i % 2 == 1 ? 0 : 1}, {"items", items}});
  }
  return QJsonDocument(QJsonObject{{"items", groups}, {"off", false}}).toJson(QJsonDocument::Compact);
}

core::HttpResponse answer(const core::HttpRequest& r) {
  static const QByteArray chans = channelsDoc(), stories = storiesDoc();
  if (r.url.path() == u"/api/mod/ch") return core::HttpResponse{.status = 200, .body = chans};
  if (r.url.path() == u"/api/mod/st") return core::HttpResponse{.status = 200, .body = stories};
  return core::HttpResponse{.status = 200, .body = "{}"};
}

// A signed-in view model with 150 groups and 300 direct chats, and a
// service that lists 49 channels: with the general chat, 500 entries.
struct World : chatsbench::VmWorld {
  World() : VmWorld("me1", "Тест", answer) {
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
    // The stories strip over the list comes from the stories part, as in
    // the app.
    stories::install(registry);
  }
  ui::Env env() {
    ui::Env e = VmWorld::env();
    registry.putInto(e);
    return e;
  }
  shell::Registry registry;
};

// Checked once per benchmark: the screen draws the strip (the own circle
// and, once the service answered, the others' stories) above the list.
bool drawsTheStrip(benchmark::State& st, const ui::Tree& t, bool answered = true) {
  if (chatsbench::shows(t, QStringLiteral("Вы")) && (!answered || chatsbench::shows(t, kStoryNames[0]))) return true;
  st.SkipWithError("the chat list does not show the stories strip");
  return false;
}

std::unique_ptr<ui::Tree> mounted(World& w, benchframes::Canvas& img) {
  return chatsbench::mounted(ui::View(chats::ChatsScreen{[] {}, [] {}}), w.env(), img);
}

// A fresh screen's first frame: every entry made, filtered, ordered, and the
// visible rows built, laid out and painted.
void BM_ChatList500_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas(st);
  auto make = [&] { return std::make_unique<ui::Tree>(ui::View(chats::ChatsScreen{[] {}, [] {}}), w.env()); };
  {
    // Its own circle is on the first frame; the others' come with the answer.
    auto t = make();
    t->setSize(kWin);
    frame(*t, img);
    if (!drawsTheStrip(st, *t, false)) return;
  }
  async::drain();
  timeScreenFirstFrames(st, img, make);
}
BENCHMARK(BM_ChatList500_FirstFrame)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// A poll brings one changed chat: the list is rebuilt from the view model,
// re-ordered and the visible rows redrawn.
void BM_ChatList500_AfterPoll(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas(st);
  auto tree = mounted(w, img);
  if (!drawsTheStrip(st, *tree)) return;
  int n = 0;
  timeFrames(st, [&] {
    ++n;
    w.vm->threads.mutate([n](QList<core::DmThread>& ts) {
      core::DmThread& t = ts[n % ts.size()];
      t.ts = kNow + n;
      t.unread += 1;
      t.last = kLines[n % 8];
    });
    frame(*tree, img);
  });
}
BENCHMARK(BM_ChatList500_AfterPoll)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The wheel moves the list `screens` per frame, down to the end and back.
void scrolling(benchmark::State& st, double screens) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas(st);
  auto tree = mounted(w, img);
  if (!drawsTheStrip(st, *tree)) return;
  wheelScreens(st, *tree, img, {195, 600}, -1, screens);
}

void BM_ChatList500_ScreenPerFrame(benchmark::State& st) { scrolling(st, 1); }
BENCHMARK(BM_ChatList500_ScreenPerFrame)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ChatList500_QuarterScreen(benchmark::State& st) { scrolling(st, 0.25); }
BENCHMARK(BM_ChatList500_QuarterScreen)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The chat list shown and left alone for 20 s (the channel list is fetched
// again every 15 s and comes back unchanged).
void BM_ChatList500_Idle20s(benchmark::State& st) {
  chatsbench::ensureApp();
  World w;
  chatsbench::idleWindow(st, [] { return ui::View(chats::ChatsScreen{[] {}, [] {}}); }, w.env());
}
BENCHMARK(BM_ChatList500_Idle20s)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
