// What users feel of the interactive half: scrolling a 600-row lazy
// conversation by one screen per frame, typing into a multi-line input, and
// the CPU an idle window takes. Frame figures are build + layout + paint at
// 390 x 844 points, 2x.
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <benchmark/benchmark.h>

#include "core/Palette.h"
#include "support/Frames.h"
#include "ui/Input.h"
#include "ui/Ui.h"
#include "ui/Window.h"

using namespace ui;
namespace P = core::P;

namespace {

using namespace benchframes;

const QString kWords[] = {"привет", "как", "дела", "сегодня", "вечером", "созвонимся", "музыка", "подарок",
                          "канал", "новости", "🙂", "отлично", "посмотри", "это", "ссылку", "завтра"};

QString sentence(int seed, int words) {
  QString s;
  for (int i = 0; i < words; ++i) s += (i ? " " : "") + kWords[(seed * 7 + i * 13) % 16];
  return s;
}

struct Msg {
  int id;
  QString text;
  bool mine;
  bool operator==(const Msg&) const = default;
  View body() const {
    Shape bubble = UnevenRoundedRectangle({18, 18, mine ? 6.0 : 18.0, mine ? 18.0 : 6.0});
    View bub = VStack({.spacing = 2, .align = HGuide::Trailing},
                      {Text(text).font(Font::system(16)), Text("12:34").font(Font::system(11)).foreground(P::muted())})
                   .padding(Insets{7, 12, 7, 12})
                   .background(bubble.fill(mine ? Style(P::mine()) : Style(P::bubIn())))
                   .clipShape(bubble)
                   .frame({.maxWidth = 300, .alignment = mine ? align::trailing : align::leading});
    return HStack({when(mine, Spacer(40)), bub, when(!mine, Spacer(40))}).padding(Insets{1.5, 10, 1.5, 10});
  }
};

std::vector<Msg> conversation(int n) {
  std::vector<Msg> out;
  for (int i = 0; i < n; ++i) out.push_back({i, sentence(i, 2 + (i * 5) % 23), i % 2 == 0});
  return out;
}

// The list opens at its end; each frame the wheel moves it one screen up
// (then down again once at the top), so new rows keep being built and
// measured the first time they come into view.
void BM_LazyConversation600_ScreenPerFrame(benchmark::State& st) {
  auto img = canvas(st);
  auto msgs = conversation(600);
  Tree t(ScrollView({.anchorBottom = true},
                    LazyVStack({}, msgs, [](const Msg& m) { return m.id; }, [](const Msg& m) { return m; }))
             .background(Rectangle().fill(P::chatBg())));
  t.setSize(kWin);
  frame(t, img);
  wheelScreens(st, t, img, {195, 422}, 1);
}
BENCHMARK(BM_LazyConversation600_ScreenPerFrame)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// One character per frame into a focused multi-line input that has grown
// to its five lines and scrolls inside.
void BM_TypeIntoMultilineField(benchmark::State& st) {
  auto img = canvas(st);
  auto text = std::make_shared<QString>();
  Binding<QString> b([text] { return *text; }, [text](QString v) { *text = std::move(v); });
  Tree t(VStack({Spacer(), TextField(b, {.multiline = true, .focused = Binding<bool>::constant(true)}).padding(12)}));
  t.setSize(kWin);
  Input in(t);
  frame(t, img);
  in.focusNext();
  int n = 0;
  timeFrames(st, [&] {
    const QString ch = (++n % 9 == 0) ? QStringLiteral(" ") : kWords[n % 16].left(1);
    in.key(0, {}, ch);
    frame(t, img);
  });
  st.counters["chars"] = double(text->size());
}
BENCHMARK(BM_TypeIntoMultilineField)->Apply(paths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

// A shown window with nothing moving, for ten seconds: the CPU it takes and
// the paints it makes after the first.
void BM_IdleWindow10s(benchmark::State& st) {
  for (auto _ : st) {
    auto msgs = conversation(600);
    Window w(ScrollView({.anchorBottom = true},
                        LazyVStack({}, msgs, [](const Msg& m) { return m.id; }, [](const Msg& m) { return m; })));
    w.show();
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    int paints0 = w.paints;
    timespec a{}, b{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    QEventLoop idle;
    QTimer::singleShot(10000, &idle, &QEventLoop::quit);
    idle.exec();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    double cpu = (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
    st.counters["cpu_ms"] = cpu;
    st.counters["cpu_percent"] = cpu / 10000 * 100;
    st.counters["paints"] = w.paints - paints0;
  }
}
BENCHMARK(BM_IdleWindow10s)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
