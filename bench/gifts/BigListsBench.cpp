// The gift shop with 20 000 gifts for sale and a profile's gifts with
// 20 000 gifts (a server gone wrong, or a hostile one) at 390 x 844 points,
// 2x: opened to their answers' tiles painted, with the process's memory
// beside it, and the shop scrolled down its catalogue.
//
//   build/bin/bench_gifts --benchmark_filter=20000
#include "gifts/Block.h"
#include "gifts/Shop.h"
#include "support/BigStandin.h"

namespace {

// The gift pictures of the shipped catalogue, with no page to make
// snapshots: the tiles show the flat pictures.
std::shared_ptr<gifts::Gifts> pictures() {
  static auto g = [] {
    auto made = std::make_shared<gifts::Gifts>(gifts::GiftStore::Options{
        .cacheFile = QStringLiteral("/nonexistent/giftpack.json"),
        .fetch = [](QString) -> async::Task<core::Rec> { co_return core::Rec(); }});
    made->store.load();
    return made;
  }();
  return g;
}

const QString kShopPath = QStringLiteral("^/api/mod/gifts$");
ui::View shop(benchbig::GrownWorld& w) {
  return gifts::GiftShop{pictures(), w.svc.state().mePub, QString(), QString(), [] {}, [] {}};
}

void BM_Gifts20000_Shop_FirstFrame(benchmark::State& st) {
  benchbig::grownOpens(st, kShopPath, shop, QStringLiteral("GiftArt"));
}
BENCHMARK(BM_Gifts20000_Shop_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Gifts20000_Shop_ScrollScreenPerFrame(benchmark::State& st) {
  benchbig::grownScroll(st, kShopPath, shop, QStringLiteral("GiftArt"));
}
BENCHMARK(BM_Gifts20000_Shop_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The own profile's gifts, as the profile's scroll view holds them.
const QString kProfilePath = QStringLiteral("^/api/mod/gifts/[^/]+$");
ui::View profileGifts(benchbig::GrownWorld& w) {
  return ui::ScrollView(gifts::GiftsBlock{pictures(), w.svc.state().mePub, true, QStringLiteral("Дмитрий Волков")});
}

void BM_Gifts20000_ProfileGifts_FirstFrame(benchmark::State& st) {
  benchbig::grownOpens(st, kProfilePath, profileGifts, QStringLiteral("GiftTile"));
}
BENCHMARK(BM_Gifts20000_ProfileGifts_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
