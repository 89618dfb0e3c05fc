// The artist page of an artist with 200 tracks and three albums at 390 x 844
// points, 2x: its first frame (the page built, the artist document read,
// laid out and painted) and scrolling it one screen per frame. The same for
// a "Любимое" of 20 000 tracks, with the process's memory beside it.
//
//   build/bin/bench_music --benchmark_filter='MusicArtist|MusicLiked'
#include <QJsonArray>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include "async/Clock.h"
#include "async/Worker.h"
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


// ---- "Любимое" of 20 000 tracks (an answer of about 8 MB)

namespace liked {

QByteArray likedDoc(int tracks) {
  QJsonArray items;
  for (int i = 0; i < tracks; ++i) {
    const QString artist = QStringLiteral("Исполнитель с длинным именем номер %1").arg(i % 311);
    items.append(QJsonObject{{"id", QStringLiteral("track-%1-%2").arg(i).arg(i * 7919 % 100003)},
                             {"title", QStringLiteral("Очень длинное название песни из альбома номер %1, часть %2").arg(i / 12).arg(i % 12)},
                             {"artist", artist},
                             {"artists", QJsonArray{artist, QStringLiteral("Приглашённый исполнитель %1").arg(i % 97)}},
                             {"key", QStringLiteral("artist-key-%1").arg(i % 311)},
                             {"dur", 120 + i % 240},
                             {"cv", 1 + i % 3},
                             {"plays", i * 37},
                             {"likes", i % 1000},
                             {"me", 1},
                             {"mine", false},
                             {"off", i % 5 == 0},
                             {"hid", false},
                             {"reports", 0}});
  }
  return QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
}

// Resident and peak resident memory of the process, MiB; the peak is
// counted again from now on after resetPeak().
double statusMib(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}
void resetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// An answer this large is read off the main thread and comes back through
// the event loop: runs it until the page has taken the answer (its body ran
// again), then paints.
void frameWithAnswer(ui::Tree& t, Canvas& img) {
  const auto builds = t.builds;
  const double t0 = nowMs();
  while (t.builds == builds && !t.needsUpdate() && nowMs() - t0 < 30000) {
    async::detail::settleWorkers();
    QCoreApplication::processEvents();
    async::drain();
  }
  frame(t, img);
}

struct World : chatsbench::VmWorld {
  QByteArray doc;
  music::MusicPlayer player{net, bus, std::make_unique<QuietOut>()};
  explicit World(int tracks)
      : VmWorld("me", "Дмитрий Волков", [this](const core::HttpRequest& r) { return answer(r); }), doc(likedDoc(tracks)) {
    vm->visible = true;
  }
  core::HttpResponse answer(const core::HttpRequest& r) {
    if (r.url.path() == u"/api/mod/music/liked") return core::HttpResponse{.status = 200, .body = doc};
    return core::HttpResponse{.status = 200, .body = "{}"};
  }
  ui::Env musicEnv() {
    ui::Env e = env();
    e.setObject<music::MusicPlayer>(&player);
    return e;
  }
  static ui::View page() { return music::MListPage{QStringLiteral("liked"), [] {}, [] {}, [](const music::MTrack&) {}}; }
};

// The page opened, its answer read and the list painted: what the user
// waits for from the tap. rss_mib is the process after the last open (the
// page still shown), peak_mib the highest it went during the opens, both
// beside base_mib before the first.
void BM_MusicLiked20000_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w(20000);
  auto img = canvas();
  const double base = statusMib("VmRSS:");
  resetPeak();
  std::unique_ptr<ui::Tree> last;
  timeFirstFrames(
      st,
      [&] {
        auto t = std::make_unique<ui::Tree>(World::page(), w.musicEnv());
        t->setSize(kWin);
        frame(*t, img);
        frameWithAnswer(*t, img);
        return t;
      },
      [&] {
        async::drain();
        st.counters["rss_mib"] = statusMib("VmRSS:");
      });
  st.counters["peak_mib"] = statusMib("VmHWM:");
  st.counters["base_mib"] = base;
  st.counters["answer_mib"] = double(w.doc.size()) / (1 << 20);
}
BENCHMARK(BM_MusicLiked20000_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MusicLiked20000_ScrollScreenPerFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w(20000);
  auto img = canvas();
  auto tree = std::make_unique<ui::Tree>(World::page(), w.musicEnv());
  tree->setSize(kWin);
  frame(*tree, img);
  frameWithAnswer(*tree, img);
  wheelScreens(st, *tree, img, {195, 500}, -1, 0.5);
}
BENCHMARK(BM_MusicLiked20000_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace liked

}  // namespace
