// What a reader feels of a busy comment thread (300 comments: short and long
// texts with links, photos, stickers, own and others'): the first frame of
// the sheet (built, the poll answer read, the list laid out from its newest
// comment and painted), and one 4-second poll that brings a new comment and
// replaces the whole list, as the service sends it. Frame figures are build
// + layout + paint at 390 x 844 points, 2x.
//
//   build/bin/bench_channels --benchmark_filter=Comments
#include <QJsonArray>
#include <QJsonObject>

#include "async/Clock.h"
#include "channels/CommentsSheet.h"
#include "ChBench.h"
#include "chats/BenchWorld.h"

namespace {

using namespace benchframes;
constexpr qint64 kNow = 1'760'000'000;
constexpr int kComments = 300;

QJsonObject comment(int i) {
  static const QString kWords[] = {"спасибо", "подарки", "когда", "канал", "сегодня", "фото", "🔥", "кофе"};
  QString text;
  for (int k = 0; k < 2 + (i * 7) % 30; ++k) text += (k ? " " : "") + kWords[(i * 5 + k * 3) % 8];
  QJsonObject o{{"id", i + 1}, {"ts", kNow - (kComments - i) * 60}, {"by", QStringLiteral("Читатель %1").arg(i % 17)},
                {"apub", i % 5 == 0 ? QStringLiteral("me") : QStringLiteral("p%1").arg(i % 17)}, {"text", text}};
  if (i % 11 == 3) o.insert("img", QStringLiteral("c%1").arg(i));
  if (i % 13 == 4) {
    o.insert("text", "");
    o.insert("st", "party");
  }
  if (i % 9 == 2) o.insert("text", "Подробнее: https://kelvo.example/news/" + QString::number(i));
  return o;
}

struct World : chatsbench::VmWorld {
  QJsonArray items;
  qint64 rev = 1;
  chbench::Answers out;
  World() : VmWorld("me", "Дмитрий Волков", [this](const core::HttpRequest& r) { return answer(r); }) {
    for (int i = 0; i < kComments; ++i) items.append(comment(i));
    encode();
  }
  void encode() {
    out.full = chbench::Answers::bytes({{"off", false}, {"items", items}, {"rev", rev}});
    out.same = chbench::Answers::bytes({{"off", false}, {"same", true}});
  }
  core::HttpResponse answer(const core::HttpRequest& r) {
    QByteArray body = "{}";
    if (r.url.path() == u"/api/mod/ch/chBench/cm/7")
      body = r.url.query() == QStringLiteral("rev=%1").arg(rev) ? out.same : out.full;
    return core::HttpResponse{.status = 200, .body = body};
  }
  ui::View sheet() { return channels::CommentsSheet{core::Rec(QJsonObject{{"id", "chBench"}}), 7, false, [] {}}; }
};

void BM_Comments300_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  chbench::firstFrames(st, [&] { return w.sheet(); }, w.env());
}
BENCHMARK(BM_Comments300_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_Comments300_PollAddsAComment(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  int n = kComments;
  chbench::pollFrame(st, vc, w.sheet(), w.env(), [&] {
    w.items.append(comment(n++));
    w.items.removeFirst();
    ++w.rev;
    w.encode();
  });
}
BENCHMARK(BM_Comments300_PollAddsAComment)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
