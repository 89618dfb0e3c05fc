// What users feel of the music screens at 390 x 844 points, 2x: the home
// page's first frame (the tab built, the home document read, laid out and
// painted) and scrolling it one screen per frame; the full-screen player's
// animation frame while it plays (the aurora and the pulsing cover on the
// clock's 1/30 s steps) with the process CPU beside it; and the work done
// while it is paused and idle (updates per second of clock, which must be 0).
//
//   build/bin/bench_music --benchmark_filter=Music
#include <QJsonArray>
#include <QJsonDocument>

#include "async/Clock.h"
#include "chats/BenchWorld.h"
#include "support/Big.h"
#include "music/Install.h"
#include "music/MEqualizer.h"
#include "music/MVolume.h"
#include "music/MusicOverlay.h"
#include "music/MusicPlayer.h"
#include "music/MusicScreen.h"
#include "music/MusicStore.h"
#include "platform/MusicOut.h"

namespace {

using namespace benchframes;

// An output that plays nothing and keeps time with the virtual clock.
class SilentOut final : public platform::MusicOut {
 public:
  void load(const QNetworkRequest&) override { item_ = true; }
  void clear() override { item_ = false; }
  bool hasItem() const override { return item_; }
  void play() override {
    playing_ = true;
    if (onStatus) onStatus();
  }
  void pause() override {
    playing_ = false;
    if (onStatus) onStatus();
  }
  void seek(double, std::function<void()> done) override {
    if (done) done();
  }
  double position() const override { return double(async::clock().nowMs() % 180000) / 1000; }
  double duration() const override { return item_ ? 180 : 0; }
  Status status() const override { return playing_ ? Status::Playing : Status::Paused; }
  void setVolume(float) override {}

 private:
  bool item_ = false, playing_ = false;
};

QJsonObject track(const QString& id, int i) {
  return QJsonObject{{"id", id}, {"title", QStringLiteral("Песня номер %1").arg(i)}, {"artist", QStringLiteral("Исполнитель %1").arg(i % 7)},
                     {"dur", 120 + i * 7}, {"key", QStringLiteral("a%1").arg(i % 7)}, {"plays", i * 130}};
}

// The home of a small world; `n` above 0: with every list that long.
QJsonObject homeDoc(int n = 0) {
  auto len = [n](int usual) { return n > 0 ? n : usual; };
  QJsonArray wave, chart, fresh, artists, albums;
  for (int i = 0; i < len(20); ++i) wave.append(track(QStringLiteral("w%1").arg(i), i));
  for (int i = 0; i < len(14); ++i) chart.append(track(QStringLiteral("c%1").arg(i), i));
  for (int i = 0; i < len(12); ++i) fresh.append(track(QStringLiteral("f%1").arg(i), i));
  for (int i = 0; i < len(8); ++i)
    artists.append(QJsonObject{{"key", QStringLiteral("a%1").arg(i)}, {"name", QStringLiteral("Артист %1").arg(i)}, {"n", 3 + i},
                               {"plays", 1500 * i}, {"off", i % 3 == 0}});
  for (int i = 0; i < len(4); ++i)
    albums.append(QJsonObject{{"id", QStringLiteral("al%1").arg(i)}, {"title", QStringLiteral("Альбом %1").arg(i)},
                              {"artist", QStringLiteral("Артист %1").arg(i)}, {"n", 6}});
  return {{"wave", wave}, {"chart", chart}, {"fresh", fresh}, {"artists", artists}, {"albums", albums}, {"liked", 21}};
}

struct World : chatsbench::VmWorld {
  QByteArray home = QJsonDocument(homeDoc()).toJson(QJsonDocument::Compact);
  music::MusicPlayer player{net, bus, std::make_unique<SilentOut>()};
  music::MusicStore store;
  music::MEqualizer eq{settings};
  music::MBeat beat;
  music::MVolume volume{nullptr, [](float) {}};
  World() : VmWorld("me", "Дмитрий Волков", [this](const core::HttpRequest& r) { return answer(r); }) {
    vm->visible = true;
    player.beat = &beat;
  }
  core::HttpResponse answer(const core::HttpRequest& r) {
    if (r.url.path() == u"/api/mod/music/home") return core::HttpResponse{.status = 200, .body = home};
    return core::HttpResponse{.status = 200, .body = R"({"items":[]})"};
  }
  ui::Env musicEnv() {
    ui::Env e = env();
    e.setObject<music::MusicPlayer>(&player);
    e.setObject<music::MusicStore>(&store);
    e.setObject<music::MEqualizer>(&eq);
    e.setObject<music::MVolume>(&volume);
    return e;
  }
  void playWave() {
    QList<music::MTrack> q;
    for (int i = 0; i < 5; ++i) q << music::MTrack(track(QStringLiteral("w%1").arg(i), i));
    player.play(q, 0, "wave", "Моя волна");
  }
};

void BM_MusicHome_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas();
  timeScreenFirstFrames(st, img, [&] { return std::make_unique<ui::Tree>(ui::View(music::MusicScreen{}), w.musicEnv()); }, true);
}
BENCHMARK(BM_MusicHome_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The frame after the home's first: a frame's time later the sections below
// the first screen, which that frame took at their heights only, are built
// and laid out (nothing that shows changes).
void BM_MusicHome_FrameAfterFirst(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas();
  std::unique_ptr<ui::Tree> t;
  auto open = [&] {
    t = std::make_unique<ui::Tree>(ui::View(music::MusicScreen{}), w.musicEnv());
    t->setSize(kWin);
    frame(*t, img);
    async::drain();
    frame(*t, img);
  };
  open();
  timeFrames(
      st,
      [&] {
        vc->advance(16);
        frame(*t, img);
      },
      [&] {
        t.reset();
        async::drain();
        open();
      });
}
BENCHMARK(BM_MusicHome_FrameAfterFirst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_MusicHome_ScrollScreenPerFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas();
  auto tree = chatsbench::mounted(ui::View(music::MusicScreen{}), w.musicEnv(), img);
  // The sections below the first screen, built a frame's time after it.
  vc->advance(16);
  frame(*tree, img);
  wheelScreens(st, *tree, img, {195, 500}, -1, 0.5);
}
BENCHMARK(BM_MusicHome_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The home with 20 000 items in its wave, chart, new uploads, albums and
// artists: opened to its answer painted (benchbig::timeOpens; each open
// with a store that has not loaded the home yet), and scrolled.
void BM_MusicHome20000_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  w.home = QJsonDocument(homeDoc(benchbig::kItems)).toJson(QJsonDocument::Compact);
  auto img = canvas();
  std::unique_ptr<music::MusicStore> store;
  benchbig::timeOpens(
      st, img,
      [&] {
        store = std::make_unique<music::MusicStore>();
        ui::Env e = w.musicEnv();
        e.setObject<music::MusicStore>(store.get());
        return std::make_unique<ui::Tree>(ui::View(music::MusicScreen{}), e);
      },
      w.home.size());
}
BENCHMARK(BM_MusicHome20000_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MusicHome20000_ScrollScreenPerFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  w.home = QJsonDocument(homeDoc(benchbig::kItems)).toJson(QJsonDocument::Compact);
  auto img = canvas();
  auto tree = benchbig::opened([&] { return std::make_unique<ui::Tree>(ui::View(music::MusicScreen{}), w.musicEnv()); }, img);
  // The sections below the first screen, built a frame's time after it.
  vc->advance(16);
  frame(*tree, img);
  wheelScreens(st, *tree, img, {195, 500}, -1, 0.5);
}
BENCHMARK(BM_MusicHome20000_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// One frame of the home while the wave plays on its card (twelve a second):
// 1/12 s of clock, the timers that fall due, the rebuild and the paint of
// the card. cpu_* is the process CPU per frame; times 12 it is the share of
// one core per second.
void BM_MusicHome_WavePlayingFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas();
  auto tree = chatsbench::mounted(ui::View(music::MusicScreen{}), w.musicEnv(), img);
  vc->advance(16);
  frame(*tree, img);
  w.playWave();
  vc->advance(1000);
  async::drain();
  frame(*tree, img);
  timeFrames(st, [&] {
    vc->advance(1000 / 12);
    async::drain();
    frame(*tree, img);
  });
  st.counters["core_share_at_12fps"] = st.counters["cpu_median_ms"] * 12 / 1000;
}
BENCHMARK(BM_MusicHome_WavePlayingFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(120);

// One animation step of the full player while it plays: 1/30 s of clock,
// the timers that fall due, the rebuild and the paint. cpu_* is the process
// CPU per frame; times 30 it is the share of one core per second.
void BM_MusicFullPlayer_PlayingFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  w.playWave();
  w.player.showFull = true;
  auto img = canvas();
  auto tree = chatsbench::mounted(ui::View(music::MusicOverlay{}), w.musicEnv(), img);
  timeFrames(st, [&] {
    vc->advance(1000 / 30);
    async::drain();
    frame(*tree, img);
  });
  st.counters["core_share_at_30fps"] = st.counters["cpu_median_ms"] * 30 / 1000;
}
BENCHMARK(BM_MusicFullPlayer_PlayingFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(120);

// Paused and idle: a second of clock per iteration; `updates` counts the
// update passes that rebuilt anything (0 means nothing is drawn).
void BM_MusicFullPlayer_PausedIdleSecond(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  w.playWave();
  w.player.toggle();
  w.player.showFull = true;
  auto img = canvas();
  auto tree = chatsbench::mounted(ui::View(music::MusicOverlay{}), w.musicEnv(), img);
  vc->advance(1000);
  async::drain();
  frame(*tree, img);
  const int before = tree->updates;
  int seconds = 0;
  timeFrames(st, [&] {
    vc->advance(1000);
    async::drain();
    if (tree->needsUpdate()) frame(*tree, img);
    ++seconds;
  });
  st.counters["updates_per_second"] = double(tree->updates - before) / std::max(seconds, 1);
}
BENCHMARK(BM_MusicFullPlayer_PausedIdleSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
