// Five round videos playing muted in a conversation while it scrolls: the
// real Qt Multimedia players decode the stand-in's round videos (read from
// files instead of the service), the view layer paints their frames. Reports
// the frame time (build + layout + paint at 390 x 844 points, 2x, one wheel
// step per frame) and the process CPU while they play.
//
//   build-*/bin/bench_chats --benchmark_filter=RoundVideos
#include <QEventLoop>
#include <QTimer>

#include "BenchWorld.h"
#include "chats/Bodies.h"
#include "platform/VideoPlayer.h"
#include "shell/Registry.h"
#include "ui/Input.h"

namespace {

using namespace benchframes;

// The real player, fed the stand-in file instead of the service's stream.
class FilePlayer : public platform::VideoPlayer {
 public:
  FilePlayer() : in_(real()) {
    connect(in_.get(), &VideoPlayer::changed, this, &VideoPlayer::changed);
    connect(in_.get(), &VideoPlayer::frameReady, this, &VideoPlayer::frameReady);
    connect(in_.get(), &VideoPlayer::ended, this, &VideoPlayer::ended);
  }
  void open(const QNetworkRequest&) override {
    in_->open(QNetworkRequest(QUrl::fromLocalFile(QStringLiteral(KELVO_SOURCE_DIR "/standin/media/circle-a.mp4"))));
  }
  void play() override { in_->play(); }
  void pause() override { in_->pause(); }
  void seek(qint64 ms) override { in_->seek(ms); }
  void setMuted(bool m) override { in_->setMuted(m); }
  void setLooping(bool l) override { in_->setLooping(l); }
  Status status() const override { return in_->status(); }
  bool playing() const override { return in_->playing(); }
  qint64 position() const override { return in_->position(); }
  qint64 duration() const override { return in_->duration(); }
  QImage frame() const override { return in_->frame(); }
  quint64 frameSerial() const override { return in_->frameSerial(); }

 private:
  std::unique_ptr<VideoPlayer> in_;
};

core::Msg circle(int i) {
  auto r = core::parseRec(
      QStringLiteral(R"({"id":%1,"kind":"video","by":"Оля","apub":"o1","video":{"id":"c%1","dur":12}})").arg(i).toUtf8());
  return core::Msg::parse(r.value_or(core::Rec()));
}

void BM_RoundVideosPlayingWhileScrolling(benchmark::State& st) {
  chatsbench::ensureApp();
  chatsbench::VmWorld world("me", "Я");
  shell::Registry registry;
  registry.services.videoPlayer = [] { return std::make_unique<FilePlayer>(); };
  std::vector<ui::View> rows;
  for (int i = 0; i < 5; ++i) {
    rows.push_back(ui::Text(QStringLiteral("Сообщение перед кружком %1").arg(i)).padding(8));
    rows.push_back(ui::View(chats::VideoCircle{circle(i + 1), {}, 200}));
  }
  ui::View screen = ui::ScrollView(ui::VStack(std::move(rows)));
  Canvas img = canvas(true);
  ui::Env env = world.env();
  registry.putInto(env);
  auto t = chatsbench::mounted(screen, env, img);
  ui::Input in(*t);
  // Let the players load and start.
  {
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
  }
  std::vector<double> ms;
  double dir = -40;
  int step = 0;
  const double c0 = cpuMs(), w0 = nowMs();
  for (auto _ : st) {
    // One 60 Hz turn of the event loop: decoded frames arrive, then one frame.
    QEventLoop loop;
    QTimer::singleShot(16, &loop, &QEventLoop::quit);
    loop.exec();
    if (++step % 40 == 0) dir = -dir;
    const double f0 = nowMs();
    in.wheel(QPointF(195, 420), QPointF(0, dir));
    async::drain();
    frame(*t, img);
    ms.push_back(nowMs() - f0);
  }
  const double wall = nowMs() - w0;
  st.counters["cpu_percent"] = (cpuMs() - c0) / wall * 100;
  report(st, ms);
  reportBlits(st);
  t.reset();
}
BENCHMARK(BM_RoundVideosPlayingWhileScrolling)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
