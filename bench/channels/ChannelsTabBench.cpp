// What users feel of the channels tab with 200 feed items (posts short and
// long, photos, videos, paid posts, recommendations, promoted posts and
// channels): the first frame (the tab built, both answers read, the feed
// laid out and painted) and scrolling the feed one screen per frame. Frame
// figures are build + layout + paint at 390 x 844 points, 2x.
//
//   build/bin/bench_channels --benchmark_filter=ChannelsTab
#include <QJsonArray>
#include <QJsonObject>

#include "ChBench.h"
#include "async/Clock.h"
#include "channels/ChannelsScreen.h"
#include "chats/BenchWorld.h"

namespace {

using namespace benchframes;
constexpr qint64 kNow = 1'760'000'000;
constexpr int kItems = 200;

using chbench::sentence;

// Ids repeat every nine items, so items 1 and 10 both come from ch1, while the subscriber count
// follows i itself (1001, then 1010).
QJsonObject channel(int i) {
  return QJsonObject{{"id", QStringLiteral("ch%1").arg(i % 9)}, {"name", QStringLiteral("Канал %1").arg(i % 9)},
                     {"handle", QStringLiteral("kanal_%1").arg(i % 9)}, {"ver", i % 3 == 0}, {"subs", 1000 + i},
                     {"sub", i % 4 != 0}};
}

// Items run newest first, 15 minutes apart, with texts of 4 to 48 words. Everything derives from
// i, so each run draws the same feed.
QJsonObject item(int i) {
  QJsonObject p{{"id", i + 1}, {"ts", kNow - i * 900}, {"vw", 50 + i}, {"text", sentence(i, 4 + (i * 7) % 45)}};
  QJsonArray atts;
  // Remainders 0 and 4 stay text only, so two posts in five carry neither attachment nor lock.
  switch (i % 5) {
    case 1: atts.append(QJsonObject{{"id", QStringLiteral("a%1").arg(i)}, {"t", "photo"}, {"w", 1280}, {"h", 853}, {"th", true}}); break;
    case 2: atts.append(QJsonObject{{"id", QStringLiteral("v%1").arg(i)}, {"t", "video"}, {"w", 720}, {"h", 1280}, {"th", true}}); break;
    case 3: p.insert("lock", QJsonObject{{"n", 1}, {"price", 25}}); p.insert("price", 25); break;
    default: break;
  }
  p.insert("atts", atts);
  QJsonObject o{{"ch", channel(i)}, {"p", p}};
  if (i % 7 == 3) o.insert("rec", true);
  // The remainders of 7 and 12 are independent and can meet: item 17 is a video post both
  // recommended and promoted.
  if (i % 12 == 5) o.insert("ad", QJsonObject{{"id", QStringLiteral("ad%1").arg(i)}, {"head", "Промо"}, {"text", "Подпишись"}});
  // Replaces the whole object, so the post built above and a "rec" mark are dropped: item 59 ends
  // as a bare channel promotion.
  if (i % 12 == 11) o = QJsonObject{{"ch", channel(i)}, {"ad", QJsonObject{{"id", QStringLiteral("ad%1").arg(i)}, {"head", "Канал недели"}, {"text", sentence(i, 12)}}}};
  return o;
}

struct World : chatsbench::VmWorld {
  QJsonArray feed;
  QByteArray feedBody, mineBody;
  // The base receives the handler before the bodies below are constructed, so no request may reach
  // it until this constructor ends. The feed never changes, so encoding it once here keeps that
  // work out of the timed frames.
  World() : VmWorld("me", "Дмитрий Волков", [this](const core::HttpRequest& r) { return answer(r); }) {
    for (int i = 0; i < kItems; ++i) feed.append(item(i));
    feedBody = chbench::Answers::bytes({{"items", feed}, {"more", true}});
    mineBody = chbench::Answers::bytes({{"items", QJsonArray{channel(1), channel(2)}}});
  }
  core::HttpResponse answer(const core::HttpRequest& r) {
    QByteArray body = "{}";
    // Only the path is compared: a feed request with any query gets the same 200 items.
    if (r.url.path() == u"/api/mod/ch/feed") body = feedBody;
    if (r.url.path() == u"/api/mod/ch") body = mineBody;
    return core::HttpResponse{.status = 200, .body = body};
  }
  ui::View screen() { return channels::ChannelsScreen{}; }
};

void BM_ChannelsTab200_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  chbench::firstFrames(st, [&] { return w.screen(); }, w.env());
}
BENCHMARK(BM_ChannelsTab200_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_ChannelsTab200_ScrollScreenPerFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas();
  // The env holds plain pointers into w, so the tree is declared after it and destroyed first.
  // Mounting also drains the answers, so the wheel meets a filled feed.
  auto tree = chatsbench::mounted(w.screen(), w.env(), img);
  wheelScreens(st, *tree, img, {195, 500}, -1);
}
BENCHMARK(BM_ChannelsTab200_ScrollScreenPerFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
