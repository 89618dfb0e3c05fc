// What users feel of the view layer: building, laying out and painting a
// long conversation-like column and a static screen at 390 x 844 points, 2x.
//
//   build-*/bin/bench_ui --benchmark_repetitions=10 --benchmark_report_aggregates_only
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <benchmark/benchmark.h>

#include "core/Palette.h"
#include "ui/Ui.h"

using namespace ui;
namespace P = core::P;

namespace {

constexpr Size kWindow{390, 844};
constexpr double kScale = 2;

struct CapWidth {
  double cap;
  Size sizeThatFits(Proposal p, Subviews& s) const {
    return s.empty() ? Size{} : s[0].sizeThatFits({p.w ? std::min(cap, *p.w) : cap, p.h});
  }
  void placeSubviews(QRectF b, Proposal, Subviews& s) const {
    if (!s.empty()) s[0].place(b.topLeft(), Proposal{b.width(), b.height()});
  }
};

const QString kWords[] = {"привет", "как", "дела", "сегодня", "вечером", "созвонимся", "музыка", "подарок",
                          "канал", "новости", "🙂", "отлично", "посмотри", "это", "ссылку", "завтра"};

QString sentence(int seed, int words, bool emoji = true) {
  QString s;
  for (int i = 0; i < words; ++i) {
    const QString& w = kWords[(seed * 7 + i * 13) % 16];
    s += (i ? " " : "") + (emoji || w != QStringLiteral("🙂") ? w : QStringLiteral("ура"));
  }
  return s;
}

// A message-like row: avatar, name, bubble with wrapped text and a footer.
struct Row {
  int id;
  QString author, text;
  bool mine;
  bool operator==(const Row&) const = default;
  View body() const {
    Shape bubble = UnevenRoundedRectangle({18, 18, mine ? 6.0 : 18.0, mine ? 18.0 : 6.0});
    View meta = Text("12:34").font(Font::system(11)).foreground(mine ? withAlpha(Qt::white, 0.7) : P::muted());
    View content = text.size() < 25 ? HStack({.spacing = 10, .align = VGuide::LastBaseline}, {Text(text).font(Font::system(16)), meta})
                                     : VStack({.spacing = 2, .align = HGuide::Trailing}, {Text(text).font(Font::system(16)), meta});
    View bub = layout(CapWidth{300}, {content})
                   .padding(Horizontal, 12)
                   .padding(Vertical, 7)
                   .background(bubble.fill(mine ? Style(P::mine()) : Style(P::bubIn())))
                   .clipShape(bubble);
    View avatar = ZStack({Circle().fill(LinearGradient{{{0, QColor(0x1A, 0x5F, 0xD0)}, {1, QColor(0x28, 0x28, 0x28)}},
                                                       UnitPoint::topLeading(), UnitPoint::bottomTrailing()}),
                          Text(author.left(1)).font(Font::system(30 * 0.38, Weight::Heavy)).foreground(QColor(Qt::white))})
                      .overlay(Circle().stroke(P::line2(), 1))
                      .frame(30, 30);
    return HStack({.spacing = 6, .align = VGuide::Bottom},
                  {
                      when(mine, Spacer(40)),
                      when(!mine, avatar),
                      VStack({.spacing = 2, .align = mine ? HGuide::Trailing : HGuide::Leading},
                             {when(!mine, Text(author).font(Font::system(13, Weight::Semibold)).foreground(P::sky()).padding(Leading, 6)), bub}),
                      when(!mine, Spacer(40)),
                  })
        .padding(Horizontal, 10)
        .padding(Vertical, 1.5);
  }
};

std::vector<Row> rows(int n, int salt, bool emoji = true) {
  std::vector<Row> out;
  for (int i = 0; i < n; ++i)
    out.push_back({i, i % 3 ? "Аня" : "Борис", sentence(i + salt, 2 + (i * 5) % 23, emoji) + (salt ? QString::number(salt) : QString()),
                   i % 2 == 0});
  return out;
}

// Stand-in for the lazy list: the whole column is built and laid out; only
// what lies in the window is painted (the painter skips the rest).
View column(const std::vector<Row>& rs) {
  return VStack({.spacing = 0}, {ForEach(rs, [](const Row& r) { return r.id; }, [](const Row& r) { return r; })})
      .frame({.maxWidth = inf, .alignment = align::top})
      .fixedSize(false, true)
      .frame({.maxHeight = inf, .alignment = align::bottom})
      .clipped()
      .background(Rectangle().fill(P::chatBg()));
}

View staticScreen() {
  return VStack({.spacing = 0},
                {Spacer(), Circle().fill(QColor(0x1A, 0x1A, 0x22)).frame(120, 120),
                 Text("Kelvo").font(Font::system(40, Weight::Bold)).kerning(1).padding(Top, 22),
                 Text("Чаты, подарки и музыка в одном месте").font(Font::system(16)).foreground(P::muted()).padding(Top, 8), Spacer(),
                 Text("Войти через Telegram").font(Font::system(16, Weight::Bold)).frame({.maxWidth = inf, .height = 52}).background(Capsule().fill(QColor(0x2A, 0xAB, 0xEE))),
                 Text("Войти через MAX").font(Font::system(16, Weight::Bold)).frame({.maxWidth = inf, .height = 52}).background(Capsule().fill(QColor(0x6D, 0x4C, 0xFF))).padding(Top, 12),
                 Text("").font(Font::system(14)).frame({.height = 44}).padding(Top, 12),
                 Text("Продолжая, ты принимаешь").font(Font::system(12)).foreground(P::dim()),
                 HStack({.spacing = 4}, {Text("условия сервиса").underline(), Text("и"), Text("политику конфиденциальности").underline()}).font(Font::system(12)).padding(Top, 3)})
      .padding(Horizontal, 28)
      .padding(Vertical, 20)
      .background(Rectangle().fill(LinearGradient{{{0, QColor(23, 24, 29)}, {1, Qt::black}}, {0.5, 0}, {0.5, 0.55}}));
}

void paint(Tree& t, QImage& img) {
  QPainter p(&img);
  t.paint(p, QRectF(0, 0, kWindow.w, kWindow.h), kScale);
}

QImage canvas() {
  QImage img(int(kWindow.w * kScale), int(kWindow.h * kScale), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(kScale);
  return img;
}

double maxOf(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Mount, build, lay out and paint 600 rows; the texts are new each time, so
// every text is measured from scratch.
void BM_Column600_Cold(benchmark::State& st) {
  QImage img = canvas();
  int salt = 1;
  for (auto _ : st) {
    st.PauseTiming();
    auto rs = rows(600, salt++);
    st.ResumeTiming();
    Tree t(column(rs));
    t.setSize(kWindow);
    t.update();
    paint(t, img);
  }
}
BENCHMARK(BM_Column600_Cold)->Unit(benchmark::kMillisecond)->Iterations(10)->ComputeStatistics("max", maxOf);

// The same without emoji: Qt decodes a colour emoji's bitmap each time a new
// layout asks for its advance, which dominates the run above.
void BM_Column600_ColdNoEmoji(benchmark::State& st) {
  QImage img = canvas();
  int salt = 1;
  for (auto _ : st) {
    st.PauseTiming();
    auto rs = rows(600, salt++, false);
    st.ResumeTiming();
    Tree t(column(rs));
    t.setSize(kWindow);
    t.update();
    paint(t, img);
  }
}
BENCHMARK(BM_Column600_ColdNoEmoji)->Unit(benchmark::kMillisecond)->Iterations(10)->ComputeStatistics("max", maxOf);

// The same with texts measured before (a screen opened again).
void BM_Column600_Warm(benchmark::State& st) {
  QImage img = canvas();
  auto rs = rows(600, 0);
  for (auto _ : st) {
    Tree t(column(rs));
    t.setSize(kWindow);
    t.update();
    paint(t, img);
  }
}
BENCHMARK(BM_Column600_Warm)->Unit(benchmark::kMillisecond)->Iterations(10)->ComputeStatistics("max", maxOf);

// A new message arrives at the end of a mounted 600-row column: rebuild,
// layout and paint (rows with unchanged inputs are kept as they are).
void BM_Column600_Append(benchmark::State& st) {
  QImage img = canvas();
  auto rs = rows(600, 0);
  Tree t(column(rs));
  t.setSize(kWindow);
  t.update();
  int next = 600;
  for (auto _ : st) {
    rs.erase(rs.begin());
    rs.push_back({next, "Аня", sentence(next, 6), next % 2 == 0});
    ++next;
    t.setRoot(column(rs));
    t.update();
    paint(t, img);
  }
}
BENCHMARK(BM_Column600_Append)->Unit(benchmark::kMillisecond)->Iterations(10)->ComputeStatistics("max", maxOf);

// Repaint only (a still tree, e.g. after an expose).
void BM_Column600_Paint(benchmark::State& st) {
  QImage img = canvas();
  auto rs = rows(600, 0);
  Tree t(column(rs));
  t.setSize(kWindow);
  t.update();
  for (auto _ : st) paint(t, img);
}
BENCHMARK(BM_Column600_Paint)->Unit(benchmark::kMillisecond)->Iterations(10)->ComputeStatistics("max", maxOf);

void BM_StaticScreen(benchmark::State& st) {
  QImage img = canvas();
  for (auto _ : st) {
    Tree t(staticScreen());
    t.setSize(kWindow);
    t.update();
    paint(t, img);
  }
}
BENCHMARK(BM_StaticScreen)->Unit(benchmark::kMillisecond)->Iterations(10)->ComputeStatistics("max", maxOf);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ui::fonts::install();
  {
    // The first drawing of the process loads the faces and fills the glyph
    // caches; it is reported on its own so the figures below are steady state.
    QElapsedTimer t;
    t.start();
    QImage img = canvas();
    Tree tree(column(rows(40, 0)));
    tree.setSize(kWindow);
    tree.update();
    paint(tree, img);
    std::fprintf(stderr, "first mount and paint of the process: %lld ms\n", static_cast<long long>(t.elapsed()));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
