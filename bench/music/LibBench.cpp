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
#include "support/Big.h"
#include "music/MLib.h"
#include "music/MusicPlayer.h"
#include "platform/MusicOut.h"

namespace {

using namespace benchframes;

// An output that holds no item and makes no sound: status() is Paused whatever was called before,
// so the player under test adds no playback to the frames being timed.
class QuietOut final : public platform::MusicOut {
 public:
  void load(const QNetworkRequest&) override {}
  void clear() override {}
  bool hasItem() const override { return false; }
  void play() override {}
  void pause() override {}
  // The callback runs before seek() returns, so a caller waiting for the end of a seek needs no
  // event loop. An empty function is skipped.
  void seek(double, std::function<void()> done) override {
    if (done) done();
  }
  double position() const override { return 0; }
  double duration() const override { return 0; }
  Status status() const override { return Status::Paused; }
  void setVolume(float) override {}
};

// Each value follows from the index, so every run reads the same document. With 200 tracks the
// last is t199, with dur 120 + 199 % 90 = 139 and plays 199 * 37 = 7363. The artist's n repeats
// the number of items.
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

// The base is built before doc and player, so its handler, which captures this and reads doc, must
// not be called until the whole object exists.
struct World : chatsbench::VmWorld {
  QByteArray doc = QJsonDocument(artistDoc(200)).toJson(QJsonDocument::Compact);
  music::MusicPlayer player{net, bus, std::make_unique<QuietOut>()};
  World() : VmWorld("me", "Дмитрий Волков", [this](const core::HttpRequest& r) { return answer(r); }) { vm->visible = true; }
  // The path alone decides; the query is not looked at. Other requests get an empty object with
  // status 200, so they end as answers and not as errors.
  core::HttpResponse answer(const core::HttpRequest& r) {
    if (r.url.path() == u"/api/mod/music/artist") return core::HttpResponse{.status = 200, .body = doc};
    return core::HttpResponse{.status = 200, .body = "{}"};
  }
  ui::Env musicEnv() {
    ui::Env e = env();
    // The environment gets the player's address, so a tree built from it has to go before this
    // World does. The scrolling benchmark declares its tree after w for that reason.
    e.setObject<music::MusicPlayer>(&player);
    return e;
  }
  static ui::View page() {
    // The key is the one artistDoc gives the artist and the tracks; the empty callbacks make the
    // page's actions lead nowhere.
    return music::MArtistPage{"aurora", [] {}, [](const music::MTrack&) {}, [](const QString&) {}};
  }
};

void BM_MusicArtist200_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  // Declared before w, so the world is both built and torn down under the virtual clock.
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas();
  // One World serves all the openings, while the lambda builds a fresh tree at each call, so no
  // tree state carries over from one to the next.
  timeScreenFirstFrames(st, img, [&] { return std::make_unique<ui::Tree>(World::page(), w.musicEnv()); }, true);
}
BENCHMARK(BM_MusicArtist200_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_MusicArtist200_ScrollScreenPerFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas();
  // Mounting happens before wheelScreens starts, which keeps the page's first build out of the
  // scrolling figures. The wheel point's x, 195, is the middle of the 390-point width.
  auto tree = chatsbench::mounted(World::page(), w.musicEnv(), img);
  wheelScreens(st, *tree, img, {195, 500}, -1, 0.5);
}
BENCHMARK(BM_MusicArtist200_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);


// ---- "Любимое" of 20 000 tracks (an answer of about 8 MB), and "Мои треки" of 20 000 tracks and albums

namespace liked {

// The index in the id keeps ids unique; the second number only varies its digits: track 13 gives
// 13 * 7919 % 100003 = 2944, so "track-13-2944". The product is an int and fits up to i = 271181,
// far above the 20 000 used here.
QByteArray likedDoc(int tracks) {
  QJsonArray items;
  for (int i = 0; i < tracks; ++i) {
    // There are 311 artists in rotation, and the key below takes the same remainder, so a name and
    // its key stay paired. Titles run twelve to an album: i = 25 is part 1 of album 2.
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

// The own page of an artist with as many tracks and as many albums.
QByteArray mineDoc(int n) {
  // Starts from the liked document read back as an object, so the tracks are the same and only the
  // page's own fields are added to them.
  QJsonObject d = QJsonDocument::fromJson(likedDoc(n)).object();
  QJsonArray albums;
  // An album's cvt is built by the same formula as the id of track i in likedDoc, so each album
  // names a track that is in the document. Change both together.
  for (int i = 0; i < n; ++i)
    albums.append(QJsonObject{{"id", QStringLiteral("album-%1").arg(i)},
                              {"title", QStringLiteral("Альбом номер %1").arg(i)},
                              {"artist", QStringLiteral("Дмитрий Волков")},
                              {"n", 2 + i % 11},
                              {"cvt", QStringLiteral("track-%1-%2").arg(i).arg(i * 7919 % 100003)},
                              {"cv", 1 + i % 3},
                              {"mine", true}});
  d.insert("albums", albums);
  d.insert("cabinet", true);
  d.insert("name", QStringLiteral("Дмитрий Волков"));
  d.insert("stats", QJsonObject{{"tracks", n}, {"plays", 123456}, {"likes", 4321}, {"fans", 77}});
  return QJsonDocument(d).toJson(QJsonDocument::Compact);
}

// Hides the outer World inside this namespace. kind picks both the page shown and the path that
// gets the big document, so one type serves "liked" and "mine".
struct World : chatsbench::VmWorld {
  QString kind;
  QByteArray doc;
  music::MusicPlayer player{net, bus, std::make_unique<QuietOut>()};
  // The handler reads kind and doc, which are set after the base, so it may run only once
  // construction is over.
  World(QString k, QByteArray d)
      : VmWorld("me", "Дмитрий Волков", [this](const core::HttpRequest& r) { return answer(r); }),
        kind(std::move(k)),
        doc(std::move(d)) {
    vm->visible = true;
  }
  explicit World(int tracks) : World(QStringLiteral("liked"), likedDoc(tracks)) {}
  core::HttpResponse answer(const core::HttpRequest& r) {
    if (r.url.path() == QStringLiteral("/api/mod/music/") + kind) return core::HttpResponse{.status = 200, .body = doc};
    return core::HttpResponse{.status = 200, .body = "{}"};
  }
  ui::Env musicEnv() {
    ui::Env e = env();
    e.setObject<music::MusicPlayer>(&player);
    return e;
  }
  ui::View page() const { return music::MListPage{kind, [] {}, [] {}, [](const music::MTrack&) {}}; }
  // Each call gives a new tree over the same player and document, so a page can be opened again
  // without generating the 20 000 items anew.
  std::unique_ptr<ui::Tree> tree() { return std::make_unique<ui::Tree>(page(), musicEnv()); }
};

// The page opened, its answer read and the list painted (benchbig::timeOpens).
void BM_MusicLiked20000_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  // The document is generated here, once and ahead of the measured openings.
  World w(20000);
  auto img = canvas();
  // The size passed along is that of the answer in bytes, not the number of tracks.
  benchbig::timeOpens(st, img, [&] { return w.tree(); }, w.doc.size());
}
BENCHMARK(BM_MusicLiked20000_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MusicLiked20000_ScrollScreenPerFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w(20000);
  auto img = canvas();
  // The list is already open when the scrolling starts, so reading the big answer does not weigh
  // on its frames.
  auto tree = benchbig::opened([&] { return w.tree(); }, img);
  wheelScreens(st, *tree, img, {195, 500}, -1, 0.5);
}
BENCHMARK(BM_MusicLiked20000_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// "Мои треки" of an artist with 20 000 tracks and 20 000 albums (the albums'
// row lies across the page's top).
void BM_MusicMine20000_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  // The kind must match the document: with another one, answer() would return the empty object for
  // the page's path under "mine".
  World w(QStringLiteral("mine"), mineDoc(benchbig::kItems));
  auto img = canvas();
  benchbig::timeOpens(st, img, [&] { return w.tree(); }, w.doc.size());
}
BENCHMARK(BM_MusicMine20000_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MusicMine20000_ScrollScreenPerFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w(QStringLiteral("mine"), mineDoc(benchbig::kItems));
  auto img = canvas();
  auto tree = benchbig::opened([&] { return w.tree(); }, img);
  wheelScreens(st, *tree, img, {195, 500}, -1, 0.5);
}
BENCHMARK(BM_MusicMine20000_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace liked

}  // namespace
