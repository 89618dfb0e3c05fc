// The gift shop with 20 000 gifts for sale, a profile's gifts with 20 000
// gifts and the market of upgraded gifts with 20 000 lots (a server gone
// wrong, or a hostile one) at 390 x 844 points, 2x: opened to their
// answers' tiles painted, with the process's memory beside it, and the
// shop and the market scrolled down.
//
//   build/bin/bench_gifts --benchmark_filter=20000
#include "gifts/Block.h"
#include "gifts/Shop.h"
#include "market/Market.h"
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

// The market's gifts, as its tab shows them.
const QString kMarketPath = QStringLiteral("^/api/mod/gmarket$");
ui::View giftMarket(benchbig::GrownWorld&) { return market::GiftMarketBody{}; }

void BM_Gifts20000_Market_FirstFrame(benchmark::State& st) {
  benchbig::grownOpens(st, kMarketPath, giftMarket, QStringLiteral("LotCard"));
}
BENCHMARK(BM_Gifts20000_Market_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Gifts20000_Market_ScrollScreenPerFrame(benchmark::State& st) {
  benchbig::grownScroll(st, kMarketPath, giftMarket, QStringLiteral("LotCard"));
}
BENCHMARK(BM_Gifts20000_Market_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
