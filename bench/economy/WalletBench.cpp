// What users feel of the wallet with a long history (the service sends 250
// entries, 200 are shown): opening the screen until its document and the
// rating are in and drawn (the first frames, five of them, with the scripted
// answers parsed in between), and scrolling the history by one screen per
// frame. Frame figures are build + layout + paint at 390 x 844 points, 2x.
//
//   build/bin/bench_economy --benchmark_filter=Wallet
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "async/Clock.h"
#include "chats/BenchWorld.h"
#include "economy/Wallet.h"

namespace {

using namespace benchframes;

QByteArray walletDoc() {
  const char* kinds[][2] = {{"casna", "me1"}, {"p1", "me1"}, {"me1", "p2"}, {"me1", "gift"}, {"", "casna"},
                            {"p3", "p4"},     {"me1", "deval"}, {"me1", "casna"}};
  QJsonArray log;
  for (int i = 0; i < 250; ++i)
    log.append(QJsonObject{{"frm", kinds[i % 8][0]}, {"to", kinds[i % 8][1]}, {"amt", 50 + i * 37},
                           {"note", i % 3 ? "За обед 🍜" : ""}, {"ts", 1'760'000'000 - i * 5000}, {"by", "p1"}});
  QJsonArray people;
  for (int i = 0; i < 60; ++i)
    people.append(QJsonObject{{"pub", QStringLiteral("p%1").arg(i)}, {"nick", QStringLiteral("Человек %1").arg(i)}});
  return QJsonDocument(QJsonObject{{"cur", "ЦЮ"}, {"me_pub", "me1"}, {"treasury", 1250000}, {"balance", 12450},
                                   {"holder", "Дмитрий Волков"}, {"card", "2200123412345678"},
                                   {"earn", QJsonObject{{"on", true}, {"wait", 10}, {"base", 5}, {"n", 3}, {"max", 10}}},
                                   {"salary", QJsonObject{{"weekly", 1500}, {"auto", true}, {"next", 1'760'100'000}}},
                                   {"log", log}, {"people", people}})
      .toJson(QJsonDocument::Compact);
}

core::HttpResponse answer(const core::HttpRequest& r) {
  static const QByteArray doc = walletDoc();
  if (r.url.path() == u"/api/econ/me") return core::HttpResponse{.status = 200, .body = doc};
  if (r.url.path() == u"/api/mod/rating")
    return core::HttpResponse{.status = 200, .body = R"({"lvl":7,"pts":2600,"to":3200,"pct":0.6})"};
  return core::HttpResponse{.status = 200, .body = "{}"};
}

// The screen mounted, its document in, and one more frame drawn.
std::unique_ptr<ui::Tree> loaded(chatsbench::VmWorld& w, Canvas& img) {
  auto t = chatsbench::mounted(ui::View(economy::MoneyScreen{}), w.env(), img);
  for (int i = 0; i < 5; ++i) {
    async::drain();
    frame(*t, img);
  }
  return t;
}

void BM_Wallet200_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  chatsbench::VmWorld w("me1", "Тест", answer);
  Canvas img = canvas(st);
  timeFirstFrames(st, [&] { return loaded(w, img); }, [] { async::drain(); });
}
BENCHMARK(BM_Wallet200_FirstFrame)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_Wallet200_Scroll(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  chatsbench::VmWorld w("me1", "Тест", answer);
  Canvas img = canvas(st);
  auto t = loaded(w, img);
  wheelScreens(st, *t, img, QPointF(195, 500), -1);
}
BENCHMARK(BM_Wallet200_Scroll)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
