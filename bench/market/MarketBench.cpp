// What users feel of the mixed market with 300 lots of every kind: opening
// the market tab until its list is in and drawn (the first frames, with the
// scripted answers parsed in between), and scrolling the list by one screen
// per frame. Frame figures are build + layout + paint at 390 x 844 points, 2x.
//
//   build/bin/bench_market --benchmark_filter=Mixed
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "async/Clock.h"
#include "async/Worker.h"
#include "chats/BenchWorld.h"
#include "market/Market.h"

namespace {

using namespace benchframes;

QByteArray marketDoc() {
  const char* tiers[] = {"common", "rare", "epic", "legend", "myth"};
  QJsonArray items;
  for (int i = 0; i < 300; ++i) {
    const char* tier = tiers[i % 5];
    const QJsonObject seller{{"pub", QStringLiteral("p%1").arg(i % 17)}, {"nick", QStringLiteral("Продавец %1").arg(i % 17)}};
    QJsonObject lot{{"tier", tier}, {"price", 300 + i * 41}, {"mine", i % 23 == 0}};
    switch (i % 3) {
      case 0:
        lot.insert("type", "num");
        lot.insert("key", QStringLiteral("666%1").arg(1000000 + i));
        lot.insert("d", QJsonObject{{"num", QStringLiteral("666%1").arg(1000000 + i)},
                                    {"fmt", QStringLiteral("+666 %1 %2").arg(100 + i).arg(1000 + i)},
                                    {"tier", tier}, {"pct", 4}, {"seller", seller}});
        break;
      case 1:
        lot.insert("type", "uname");
        lot.insert("key", QStringLiteral("name_%1").arg(i));
        lot.insert("d", QJsonObject{{"name", QStringLiteral("name_%1").arg(i)}, {"tier", tier}, {"seller", seller}});
        break;
      default:
        lot.insert("type", "gift");
        lot.insert("key", QString::number(i));
        lot.insert("d", QJsonObject{{"id", i}, {"name", "Роза"}, {"seller", seller},
                                    {"u", QJsonObject{{"n", i}, {"bd", QJsonObject{{"c1", "#8f3a4d"}, {"c2", "#300b14"}}}}}});
    }
    items.append(lot);
  }
  return QJsonDocument(QJsonObject{{"items", items}, {"cur", "ЦЮ"},
                                   {"counts", QJsonObject{{"gift", 100}, {"num", 100}, {"uname", 100}}}})
      .toJson(QJsonDocument::Compact);
}

core::HttpResponse answer(const core::HttpRequest& r) {
  static const QByteArray doc = marketDoc();
  // The tab asks for the counts alone with type=none: the service answers
  // that without any lots.
  static const QByteArray counts = R"({"items":[],"cur":"ЦЮ","counts":{"gift":100,"num":100,"uname":100},"balance":12450})";
  if (r.url.path() == u"/api/mod/market")
    return core::HttpResponse{.status = 200, .body = QUrlQuery(r.url).queryItemValue("type") == u"none" ? counts : doc};
  if (r.url.path() == u"/api/mod/anum")
    return core::HttpResponse{.status = 200, .body = R"({"items":[],"balance":12450,"price":250})"};
  return core::HttpResponse{.status = 200, .body = "{}"};
}

std::unique_ptr<ui::Tree> loaded(chatsbench::VmWorld& w, Canvas& img) {
  auto t = chatsbench::mounted(ui::View(market::MarketScreen{true}), w.env(), img);
  for (int i = 0; i < 5; ++i) {
    // The lots are read on the pool: their rows come back once that is done.
    async::detail::settleWorkers();
    async::drain();
    frame(*t, img);
  }
  return t;
}

void BM_Mixed300_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  chatsbench::VmWorld w("me1", "Тест", answer);
  Canvas img = canvas(st);
  timeFirstFrames(st, [&] { return loaded(w, img); }, [] { async::drain(); });
}
BENCHMARK(BM_Mixed300_FirstFrame)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_Mixed300_Scroll(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  chatsbench::VmWorld w("me1", "Тест", answer);
  Canvas img = canvas(st);
  auto t = loaded(w, img);
  wheelScreens(st, *t, img, QPointF(195, 500), -1);
}
BENCHMARK(BM_Mixed300_Scroll)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
