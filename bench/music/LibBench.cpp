// The artist page of an artist with 200 tracks and three albums at 390 x 844
// points, 2x: its first frame (the page built, the artist document read,
// laid out and painted) and scrolling it one screen per frame.
//
//   build/bin/bench_music --benchmark_filter=MusicArtist
#include <QJsonArray>
#include <QJsonDocument>

#include "async/Clock.h"
#include "chats/BenchWorld.h"
#include "music/MLib.h"
#include "music/MusicPlayer.h"
#include "platform/MusicOut.h"

namespace {

using namespace benchframes;

class QuietOut final : public platform::MusicOut {
 public:
  void load(const QNetworkRequest&) override {}
  void clear() override {}
  bool hasItem() const override { return false; }
  void play() override {}
  void pause() override {}
  void seek(double, std::function<void()> done) override {
    if (done) done();
  }
  double position() const override { return 0; }
  double duration() const override { return 0; }
  Status status() const override { return Status::Paused; }
  void setVolume(float) override {}
};

QJsonObject artistDoc(int tracks) {
  QJsonArray items, albums;
  for (int i = 0; i < tracks; ++i)
    items.append(QJsonObject{{"id", QStringLiteral("t%1").arg(i)},
                             {"title", QStringLiteral("Песня номер %1").arg(i)},
                             {"artist", QStringLiteral("Полярное сияние")},
                             {"key", "aurora"},
                             {"dur", 120 + i % 90},
                             {"off", true},
                             {"plays", i * 37}});
  for (int i = 0; i < 3; ++i)
    albums.append(QJsonObject{{"id", QStringLiteral("al%1").arg(i)},
                              {"title", QStringLiteral("Альбом %1").arg(i)},
                              {"artist", QStringLiteral("Полярное сияние")},
                              {"n", 12},
                              {"off", true}});
  return {{"artist", QJsonObject{{"key", "aurora"}, {"name", "Полярное сияние"}, {"n", tracks}, {"plays", 123456}, {"likes", 4321}, {"off", true}}},
          {"items", items},
          {"albums", albums}};
}

struct World : chatsbench::VmWorld {
  QByteArray doc = QJsonDocument(artistDoc(200)).toJson(QJsonDocument::Compact);
  music::MusicPlayer player{net, bus, std::make_unique<QuietOut>()};
  World() : VmWorld("me", "Дмитрий Волков", [this](const core::HttpRequest& r) { return answer(r); }) { vm->visible = true; }
  core::HttpResponse answer(const core::HttpRequest& r) {
    if (r.url.path() == u"/api/mod/music/artist") return core::HttpResponse{.status = 200, .body = doc};
    return core::HttpResponse{.status = 200, .body = "{}"};
  }
  ui::Env musicEnv() {
    ui::Env e = env();
    e.setObject<music::MusicPlayer>(&player);
    return e;
  }
  static ui::View page() {
    return music::MArtistPage{"aurora", [] {}, [](const music::MTrack&) {}, [](const QString&) {}};
  }
};

void BM_MusicArtist200_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas();
  timeScreenFirstFrames(st, img, [&] { return std::make_unique<ui::Tree>(World::page(), w.musicEnv()); }, true);
}
BENCHMARK(BM_MusicArtist200_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_MusicArtist200_ScrollScreenPerFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas();
  auto tree = chatsbench::mounted(World::page(), w.musicEnv(), img);
  wheelScreens(st, *tree, img, {195, 500}, -1, 0.5);
}
BENCHMARK(BM_MusicArtist200_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
