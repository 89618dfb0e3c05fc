// What users feel of the short-video tab: the frames of a page change (the
// key turns the page; each frame of the 300 ms slide is rebuilt, laid out
// and painted at 390 × 844 points, 2x, with every visible page showing a
// decoded frame, so the decoder is not in the figure), and what is kept
// after going through 40 videos: the players and pages alive (only those
// near the one shown) and the process's resident memory.
//
//   build/bin/bench_stories
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <malloc.h>
#include <fstream>

#include "chats/BenchWorld.h"
#include "platform/VideoPlayer.h"
#include "shell/Registry.h"
#include "stories/VorraScreen.h"
#include "standin/Service.h"
#include "tests/support/StandinRoute.h"
#include "ui/Input.h"

namespace {

using namespace benchframes;

// A player that has decoded its first frame already: a picture of a phone
// video's size, so the figures leave the decoder out. Counts the live ones.
class FramePlayer : public platform::VideoPlayer {
 public:
  static int& live() {
    static int n = 0;
    return n;
  }
  FramePlayer() {
    ++live();
    img_ = QImage(1080, 1920, QImage::Format_RGB32);
    img_.fill(QColor::fromHsv(live() * 37 % 360, 120, 160));
  }
  ~FramePlayer() override { --live(); }
  void open(const QNetworkRequest&) override {}
  void play() override { playing_ = true; }
  void pause() override { playing_ = false; }
  void seek(qint64) override {}
  void setMuted(bool) override {}
  void setLooping(bool) override {}
  Status status() const override { return Status::Ready; }
  bool playing() const override { return playing_; }
  qint64 position() const override { return 0; }
  qint64 duration() const override { return 8000; }
  QImage frame() const override { return img_; }
  quint64 frameSerial() const override { return 1; }

 private:
  QImage img_;
  bool playing_ = false;
};
constexpr int kVideos = 40;

QJsonObject video(int id) {
  return QJsonObject{{"id", id},
                     {"ts", 1000 + id},
                     {"src", QStringLiteral("/api/mod/vorra/file/%1").arg(id)},
                     {"w", 1080},
                     {"h", 1920},
                     {"cap", QStringLiteral("Ролик %1: закат с крыши #москва #vorra").arg(id)},
                     {"lk", id * 37},
                     {"cm", id % 5},
                     {"au", QJsonObject{{"pub", QStringLiteral("a%1").arg(id % 6)}, {"name", "Анна Кузнецова"}}}};
}

// The service's pages of 8 out of 40 videos, by the exclusion list.
core::HttpResponse answer(const core::HttpRequest& r) {
  QJsonObject out;
  if (r.url.path() == u"/api/mod/vorra/feed" && !QUrlQuery(r.url).hasQueryItem("since")) {
    QSet<int> ex;
    for (const QString& s : QUrlQuery(r.url).queryItemValue("ex", QUrl::FullyDecoded).split(',', Qt::SkipEmptyParts)) ex.insert(s.toInt());
    QJsonArray items;
    int left = 0;
    for (int i = 1; i <= kVideos; ++i) {
      if (ex.contains(i)) continue;
      if (items.size() < 8) items.append(video(i));
      else ++left;
    }
    out = {{"items", items}, {"more", left > 0}};
  }
  return core::HttpResponse{.status = 200, .body = QJsonDocument(out).toJson(QJsonDocument::Compact)};
}

// Resident memory after handing freed memory back (glibc keeps freed large
// blocks otherwise, which would read as growth).
double rssMb() {
  malloc_trim(0);
  std::ifstream f("/proc/self/statm");
  long pages = 0, rss = 0;
  f >> pages >> rss;
  return double(rss) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_Vorra_PageChangeFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  chatsbench::VmWorld w("me", "Дмитрий Волков", answer);
  shell::Registry registry;
  registry.services.videoPlayer = [] { return std::make_unique<FramePlayer>(); };
  ui::Env env = w.env();
  registry.putInto(env);
  auto img = canvas(st);
  {
    auto tree = chatsbench::mounted(ui::View(stories::VorraScreen{}), env, img);
    ui::Input in(*tree);
    async::drain();
    frame(*tree, img);
    int dir = 1, page = 0, step = 0;
    double rssStart = rssMb(), rssWarm = 0;
    int maxPlayers = 0;
    timeFrames(
        st,
        [&] {
          // A frame every 16 ms; a page change every 20 frames (the slide
          // takes 19), down to the last video and back.
          if (step++ % 20 == 0) {
            if ((dir > 0 && page >= kVideos - 1) || (dir < 0 && page <= 0)) dir = -dir;
            in.key(dir > 0 ? Qt::Key_Down : Qt::Key_Up);
            page += dir;
          }
          vc->advance(16);
          async::drain();
          frame(*tree, img);
        },
        [&] {
          maxPlayers = std::max(maxPlayers, FramePlayer::live());
          // Ten videos in: the allocator has what the pages kept need.
          if (step == 200) rssWarm = rssMb();
          // After 80, 160 and 320 page changes (a change every 20 frames).
          if (step == 80 * 20) st.counters["rss_80_mb"] = rssMb() - rssStart;
          if (step == 160 * 20) st.counters["rss_160_mb"] = rssMb() - rssStart;
          if (step == 320 * 20) st.counters["rss_320_mb"] = rssMb() - rssStart;
        });
    st.counters["players_max"] = maxPlayers;
    st.counters["players_live"] = FramePlayer::live();
    // From the first page to ten videos in, and from there on through 320
    // page changes (eight times down the 40 videos and back up): memory must
    // stop growing once the kept pages are there. rss_80/160/320_mb: from
    // the first page to that many changes.
    st.counters["rss_first10_mb"] = rssWarm - rssStart;
    st.counters["rss_after10_mb"] = rssMb() - rssWarm;
  }
}
BENCHMARK(BM_Vorra_PageChangeFrame)->Arg(1)->ArgName("retained")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6400);

}  // namespace

namespace {

// One short video playing in a shown window for 10 s, streamed from the
// stand-in over loopback and decoded by the real player: the CPU of the
// whole process (decoder, drawing, the position ticks) as a share of one
// core, how often it wakes and the frames painted.
void BM_Vorra_OneVideoPlaying10s(benchmark::State& st) {
  chatsbench::ensureApp();
  platform::chooseMediaBackend();
  standin::Service svc;
  const quint16 port = svc.start(0);
  if (!port) {
    st.SkipWithError("the stand-in did not start");
    return;
  }
  const QString token = testsupport::standinSignIn(svc);
  {
    chatsbench::VmWorld w("me", "Дмитрий Волков");
    w.net.configure({svc.baseUrl()});  // the world put its fake in; the real transport it is
    w.net.setToken(token);
    shell::Registry registry;  // the real devices
    ui::Env env = w.env();
    registry.putInto(env);
    chatsbench::idleWindow(st, [] { return ui::View(stories::VorraScreen{}); }, env, 10);
  }
}
BENCHMARK(BM_Vorra_OneVideoPlaying10s)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
