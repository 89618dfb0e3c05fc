// What users feel of stories: the strip's first frame with 30 groups (the
// document fetched and the circles built, laid out and painted), a frame of
// the viewer's clock tick over a photo story, and the CPU a shown window
// takes while a photo story plays its 6 seconds. 390 x 844 points, 2x.
//
//   build/bin/bench_stories
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include "async/Clock.h"
#include "chats/BenchWorld.h"
#include "shell/ImgCache.h"
#include "stories/StoriesBar.h"
#include "stories/StoryDoc.h"
#include "stories/StoryViewer.h"

namespace {

using namespace benchframes;

const QString kNames[] = {"Иван Петров", "Мария Смирнова", "Книжный клуб", "Север — дизайн",
                          "Екатерина Белова", "Походы и путешествия", "Дима Волков", "Новости Kelvo"};

QJsonArray groups(int n) {
  QJsonArray out;
  for (int i = 0; i < n; ++i) {
    QJsonArray items;
    for (int k = 0; k < 3; ++k)
      items.append(QJsonObject{{"id", QStringLiteral("s%1-%2").arg(i).arg(k)},
                               {"seen", k < i % 3},
                               {"ts", 1'760'000'000 - k * 3600},
                               {"cap", k == 0 ? QStringLiteral("Утро на набережной") : QString()},
                               {"att", QJsonObject{{"id", QStringLiteral("a%1-%2").arg(i).arg(k)}, {"t", "photo"}}}});
    QJsonObject g{{"key", QStringLiteral("u:%1").arg(i)}, {"name", kNames[i % 8]}, {"unseen", 3 - i % 3},
                  {"pub", QStringLiteral("k%1").arg(i)}, {"items", items}};
    if (i == 0) g.insert("mine", true);
    if (i % 7 == 3) {
      g.insert("chid", QStringLiteral("ch%1").arg(i));
      g.insert("key", QStringLiteral("c:ch%1").arg(i));
    }
    out.append(g);
  }
  return out;
}

core::HttpResponse answer(const core::HttpRequest& r) {
  static const QByteArray doc = QJsonDocument(QJsonObject{{"items", groups(30)}}).toJson(QJsonDocument::Compact);
  if (r.url.path() == u"/api/mod/st") return {.status = 200, .body = doc};
  return {.status = 200, .body = "{\"ok\":true}"};
}

// The story photos already decoded, as after their first showing.
void photos() {
  static const bool done = [] {
    QImage img(1080, 1920, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 1080, 1920);
    g.setColorAt(0, QColor(0x2A, 0x62, 0xD8));
    g.setColorAt(1, QColor(0xFF, 0x9F, 0x0A));
    p.fillRect(img.rect(), g);
    p.end();
    for (int i = 0; i < 30; ++i)
      for (int k = 0; k < 3; ++k) shell::ImgCache::put(stories::attPath(QStringLiteral("a%1-%2").arg(i).arg(k)), img);
    return true;
  }();
  (void)done;
}

QList<core::Rec> recs(const QJsonArray& a) {
  QList<core::Rec> out;
  for (const auto& v : a) out << v.toObject();
  return out;
}

// The strip's first frame: mounted, the document answered, the 30 circles
// built, laid out and painted.
void BM_Strip30_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  chatsbench::VmWorld w("k0", "Тест", answer);
  auto img = canvas(st);
  // The tree is torn down off the clock (teardown_ms), as the app tears a
  // screen down after it left.
  timeScreenFirstFrames(st, img, [&] { return std::make_unique<ui::Tree>(ui::View(stories::StoriesBar{}), w.env()); }, true);
}
BENCHMARK(BM_Strip30_FirstFrame)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// One tick of the viewer's clock over a photo story: the bars move, the
// frame is rebuilt, laid out and painted.
void BM_ViewerTick(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  chatsbench::VmWorld w("me", "Тест", answer);
  w.vm->visible = true;
  photos();
  auto img = canvas(st);
  auto t = chatsbench::mounted(ui::View(stories::StoryViewer{recs(groups(30)), 1, [] {}}), w.env(), img);
  timeFrames(st, [&] {
    vc->advance(qint64(stories::Walk::kTick * 1000));
    async::drain();
    frame(*t, img);
  });
}
BENCHMARK(BM_ViewerTick)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(400);

// A shown window over a photo story, left alone on the real clock.
void BM_ViewerPhotoIdle(benchmark::State& st) {
  chatsbench::ensureApp();
  chatsbench::VmWorld w("me", "Тест", answer);
  w.vm->visible = true;
  photos();
  const auto gs = recs(groups(30));
  chatsbench::idleWindow(st, [gs] { return ui::View(stories::StoryViewer{gs, 1, [] {}}); }, w.env(), 5);
}
BENCHMARK(BM_ViewerPhotoIdle)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
