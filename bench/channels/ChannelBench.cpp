// What users feel of a channel of 300 posts (texts short and long with
// links, photos, videos, paid posts locked and sold): the first frame of the
// screen (built, the poll answer read, the list laid out from its newest
// post and painted), and one poll that brings a new post. Frame figures are
// build + layout + paint at 390 x 844 points, 2x.
//
//   build/bin/bench_channels
#include <QJsonArray>
#include <QJsonObject>

#include "async/Clock.h"
#include "channels/ChannelScreen.h"
#include "ChBench.h"
#include "chats/BenchWorld.h"
#include "core/Palette.h"

namespace {

using namespace benchframes;
constexpr qint64 kNow = 1'760'000'000;
constexpr int kPosts = 300;

using chbench::sentence;

QJsonObject post(int i) {
  QJsonObject o{{"id", i + 1}, {"ts", kNow - (kPosts - i) * 3600}, {"vw", 100 + i}, {"text", sentence(i, 3 + (i * 7) % 40)}};
  QJsonArray atts;
  switch (i % 6) {
    case 1: atts.append(QJsonObject{{"id", QStringLiteral("a%1").arg(i)}, {"t", "photo"}, {"w", 1280}, {"h", 853}, {"th", true}}); break;
    case 2: atts.append(QJsonObject{{"id", QStringLiteral("v%1").arg(i)}, {"t", "video"}, {"w", 720}, {"h", 1280}, {"th", true}}); break;
    case 3: o.insert("text", "Подробнее: https://kelvo.example/news/" + QString::number(i)); break;
    case 4: o.insert("lock", QJsonObject{{"n", 2}, {"price", 25}}); o.insert("price", 25); break;
    case 5: o.insert("sold", 3); o.insert("inc", 70); o.insert("price", 25); break;
    default: break;
  }
  o.insert("atts", atts);
  return o;
}

struct World : chatsbench::VmWorld {
  QJsonArray posts;
  qint64 rev = 1;
  chbench::Answers out;
  World()
      : VmWorld("me", "Дмитрий Волков", [this](const core::HttpRequest& r) { return answer(r); }) {
    for (int i = 0; i < kPosts; ++i) posts.append(post(i));
    encode();
  }
  void encode() {
    const QJsonObject ch{{"id", "chBench"}, {"name", "Канал для замеров"}, {"handle", "bench"}, {"subs", 48210},
                         {"ver", true},     {"sub", true},                 {"pay", true},        {"st", 1}};
    out.full = chbench::Answers::bytes({{"ch", ch}, {"posts", posts}, {"rev", rev}, {"more", false}});
    out.same = chbench::Answers::bytes({{"ch", ch}, {"same", true}});
  }
  core::HttpResponse answer(const core::HttpRequest& r) {
    QByteArray body = "{}";
    if (r.url.path() == u"/api/mod/ch/chBench") body = r.url.query() == QStringLiteral("rev=%1").arg(rev) ? out.same : out.full;
    return core::HttpResponse{.status = 200, .body = body};
  }
  ui::View screen() { return channels::ChannelScreen{"chBench", [] {}}; }
};

void BM_Channel300_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  chbench::firstFrames(st, [&] { return w.screen(); }, w.env());
}
BENCHMARK(BM_Channel300_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The 4-second poll finds a new post: the answer is read, the list replaced,
// the screen rebuilt and painted.
void BM_Channel300_PollAddsAPost(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  int n = kPosts;
  chbench::pollFrame(st, vc, w.screen(), w.env(), [&] {
    w.posts.append(post(n++));
    w.posts.removeFirst();
    ++w.rev;
    w.encode();
  });
}
BENCHMARK(BM_Channel300_PollAddsAPost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
