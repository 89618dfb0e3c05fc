// What users feel of gift pictures: a screen of gift tiles (three columns,
// 110-point tiles; every other one an upgraded gift on its backdrop with its
// serial number) opened and scrolled, once with every snapshot in the table
// and once while only the flat SVGs exist. Frame figures are build + layout
// + paint at 390 x 844 points, 2x.
//
//   build/bin/bench_gifts --benchmark_filter=GiftTiles
#include <QJsonDocument>

#include "async/Clock.h"
#include "chats/BenchWorld.h"
#include "core/Palette.h"
#include "gifts/Pictures.h"

namespace {

using namespace benchframes;

// Gifts come only from what load() finds, since the fetch answers with an empty record. With
// snapshots false nothing is put into the snapshot table here, which gives the flat SVG case.
std::shared_ptr<gifts::Gifts> world(bool snapshots) {
  auto g = std::make_shared<gifts::Gifts>(gifts::GiftStore::Options{
      .cacheFile = QStringLiteral("/nonexistent/giftpack.json"),
      .fetch = [](QString) -> async::Task<core::Rec> { co_return core::Rec(); }});
  g->store.load();
  if (snapshots) {
    // Snapshots as the page makes them: 256 px pictures of each gift.
    for (const QString& gid : g->store.order()) {
      QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
      // A new QImage starts with uninitialised pixels, and the circle covers only 40 to 216 on
      // both axes, so the rest has to be cleared first.
      img.fill(Qt::transparent);
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      p.setBrush(g->store.color(gid));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRectF(40, 40, 176, 176));
      // Painting must end before the image is handed over, because a QImage with an active painter
      // cannot be shared cheaply or safely.
      p.end();
      g->snap.store(gid, img);
    }
  }
  return g;
}

// Builds count tiles whose gift ids cycle through the store's order, so the store must hold at
// least one gift. Each number from 0 to count - 1 doubles as its tile's identity, which keeps
// identities unique.
ui::View tiles(const std::shared_ptr<gifts::Gifts>& g, int count) {
  using namespace ui;
  std::vector<int> items(count);
  for (int i = 0; i < count; ++i) items[std::size_t(i)] = i;
  const QStringList order = g->store.order();
  const char* bds[][3] = {{"midnight", "#3a4d8f", "#0b1030"}, {"aurora", "#2fb38f", "#06281f"}, {"rosewater", "#e0708f", "#3a0f24"}};
  const char* syms[] = {"star", "heart", "snowflake", "diamond"};
  return ScrollView(LazyVGrid(3, {.spacing = 10, .columnSpacing = 10, .estimate = 110}, items, [](int i) { return i; },
                              [g, order, bds, syms](int i) {
                                const QString gid = order[i % order.size()];
                                QJsonObject gift{{"gid", gid}};
                                // Odd tiles are upgraded. Tile 7, for example, gets serial 107,
                                // the backdrop at 7 % 3 = 1 (aurora) and the symbol at 7 % 4 = 3
                                // (diamond).
                                if (i % 2)
                                  gift.insert("u", QJsonObject{{"n", 100 + i},
                                                               {"bd", QJsonObject{{"id", bds[i % 3][0]}, {"c1", bds[i % 3][1]}, {"c2", bds[i % 3][2]}}},
                                                               {"sym", QJsonObject{{"id", syms[i % 4]}}}});
                                return View(gifts::GiftUnique{.g = g, .gift = gift, .size = 110, .showNo = true})
                                    .frame(110, 110)
                                    .background(RoundedRectangle(20).fill(core::P::card()));
                              })
                        .padding(16))
      .background(core::P::void_());
}

// The store and its snapshots are prepared once, outside the callback, so each opening mounts a
// new tree over the same pictures.
void open(benchmark::State& st, bool snapshots, int count) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  auto g = world(snapshots);
  Canvas img = canvas(st);
  timeFirstFrames(st, [&] { return chatsbench::mounted(tiles(g, count), ui::Env{}, img); }, [] { async::drain(); });
}

void scroll(benchmark::State& st, bool snapshots) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  auto g = world(snapshots);
  Canvas img = canvas(st);
  // Sixty tiles make 20 rows, about 2422 points with gaps and padding, which is nearly three
  // screens of 844 to scroll through.
  auto t = chatsbench::mounted(tiles(g, 60), ui::Env{}, img);
  wheelScreens(st, *t, img, QPointF(195, 500), -1, 0.5);
}

// Twelve tiles make four rows, about 502 points with padding, so they all fit on one screen.
void BM_GiftTiles12_FirstFrame_Snapshots(benchmark::State& st) { open(st, true, 12); }
void BM_GiftTiles12_FirstFrame_FlatSvg(benchmark::State& st) { open(st, false, 12); }
void BM_GiftTiles_Scroll_Snapshots(benchmark::State& st) { scroll(st, true); }
void BM_GiftTiles_Scroll_FlatSvg(benchmark::State& st) { scroll(st, false); }
BENCHMARK(BM_GiftTiles12_FirstFrame_Snapshots)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_GiftTiles12_FirstFrame_FlatSvg)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_GiftTiles_Scroll_Snapshots)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_GiftTiles_Scroll_FlatSvg)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
