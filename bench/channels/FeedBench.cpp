// What users feel of a channels feed of 200 mixed items (posts with the
// channel's head, photos, videos ready and processing, reactions from many
// people, live and drawn giveaways, paid posts, promoted posts and ad
// cards): the first frame (built, laid out from the top and painted) and
// the wheel moving the feed one screen per frame. Frame figures are build +
// layout + paint at 390 x 844 points, 2x.
//
//   build/bin/bench_channels --benchmark_filter=Feed
#include <QJsonArray>
#include <QJsonObject>

#include "async/Clock.h"
#include "channels/AdCard.h"
#include "channels/PostCard.h"
#include "channels/RowOf.h"
#include "chats/BenchWorld.h"
#include "ui/Ui.h"

namespace {

using namespace benchframes;
constexpr qint64 kNow = 1'760'000'000;
constexpr int kItems = 200;

const QString kLines[] = {"Обновление: быстрее лента и новые реакции", "Фотографии с нашей встречи в Москве",
                          "Снимки кометы в полном разрешении 🌠", "Как я обжариваю зерно дома",
                          "Разводные мосты этой ночью, маршрут и время", "Итоги недели: что нового в подарках 🎁"};
const QString kRx[] = {"👍", "🔥", "❤️", "😂", "🎉", "👀", "heart", "bolt"};

QJsonObject channel(int i) {
  return QJsonObject{{"id", QStringLiteral("ch%1").arg(i % 9)}, {"name", QStringLiteral("Канал №%1").arg(i % 9)},
                     {"ava", ""},  {"ver", i % 3 == 0},  {"sub", i % 4 != 0}, {"subs", 1000 + i * 37}, {"pay", i % 2 == 0}};
}

QJsonObject post(int i) {
  QJsonObject o{{"id", i + 1}, {"ts", kNow - i * 1800}, {"vw", 40 + i * 131}, {"cn", i % 7},
                {"text", kLines[i % 6] + (i % 5 == 0 ? QStringLiteral(" — подробности внутри, читайте до конца") : QString())}};
  QJsonArray atts;
  switch (i % 8) {
    case 1: atts.append(QJsonObject{{"id", QStringLiteral("a%1").arg(i)}, {"t", "photo"}, {"w", 1280}, {"h", 853}, {"th", true}}); break;
    case 2: atts.append(QJsonObject{{"id", QStringLiteral("v%1").arg(i)}, {"t", "video"}, {"w", 720}, {"h", 1280}, {"th", true}}); break;
    case 3: atts.append(QJsonObject{{"id", QStringLiteral("v%1").arg(i)}, {"t", "video"}, {"w", 640}, {"h", 360}, {"pr", 1}}); break;
    case 4: o.insert("lock", QJsonObject{{"n", 2}, {"price", 25}}); break;
    case 5: o.insert("gw", QJsonObject{{"prize", "Годовая подписка"}, {"parts", 300 + i}, {"end", kNow + 90000}}); break;
    case 6:
      o.insert("gw", QJsonObject{{"prize", "Подарок «Ёлка»"}, {"done", true}, {"parts", 1021},
                                 {"win", QJsonArray{QJsonObject{{"name", "Анна"}}, QJsonObject{{"name", "Ольга"}}}}});
      break;
    default: break;
  }
  o.insert("atts", atts);
  QJsonObject rx;
  for (int k = 0; k < i % 6; ++k) rx.insert(kRx[(i + k) % 8], QJsonObject{{"n", 1 + (i * 37 + k * 101) % 2400}, {"me", k == 1}});
  o.insert("rx", rx);
  if (i % 3 == 1)
    o.insert("cav", QJsonArray{QJsonObject{{"pub", "p1"}, {"name", "Анна"}}, QJsonObject{{"pub", "p2"}, {"name", "Олег"}}});
  return o;
}

// One feed card, made from its number alone.
ui::View card(const int& i) {
  const QJsonObject ch = channel(i);
  const QJsonObject ad{{"id", QStringLiteral("ad%1").arg(i)}, {"head", "Рецепты на каждый день"},
                       {"text", i % 20 == 9 ? "Подпишитесь, чтобы не пропустить" : ""}};
  if (i % 20 == 9) return channels::AdCard{ch, ad, [] {}, [] {}};
  return channels::PostCard{.ch = ch,
                            .p = post(i),
                            .showHead = true,
                            .rec = i % 10 == 3,
                            .onOpen = [] {},
                            .onChanged = [] {},
                            .ad = i % 20 == 15 ? std::optional<core::Rec>(ad) : std::nullopt};
}

struct Feed {
  QList<int> items;
  ui::View body() const {
    using namespace ui;
    // As the channels tab does: a row is made from its item alone and kept
    // while the item is the same.
    return ScrollView(ScrollOpts{},
                      View(LazyVStack(LazyOpts{.spacing = 12, .estimate = 300}, items,
                                      [](int i) { return QString::number(i); },
                                      [](int i) -> View { return channels::RowOf<int>{i, card}; }))
                          .padding(Insets{8, 14, 8, 14}));
  }
};

struct World : chatsbench::VmWorld {
  World() : VmWorld("me", "Дмитрий Волков", [](const core::HttpRequest&) { return core::HttpResponse{.status = 404}; }) {}
  ui::View screen() {
    QList<int> items;
    for (int i = 0; i < kItems; ++i) items << i;
    return Feed{items};
  }
};

void BM_Feed200_FirstFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas(st);
  timeScreenFirstFrames(st, img, [&] { return std::make_unique<ui::Tree>(w.screen(), w.env()); });
}
BENCHMARK(BM_Feed200_FirstFrame)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The wheel moves the feed one screen per frame, down to the end and back.
void BM_Feed200_ScreenPerFrame(benchmark::State& st) {
  chatsbench::ensureApp();
  async::ScopedVirtualClock vc;
  World w;
  auto img = canvas(st);
  auto tree = chatsbench::mounted(w.screen(), w.env(), img);
  wheelScreens(st, *tree, img, {195, 500}, -1, 1);
}
BENCHMARK(BM_Feed200_ScreenPerFrame)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
