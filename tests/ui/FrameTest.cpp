// Frames painted on the paint thread, and repainted only where they changed:
// every frame must be, pixel for pixel, the frame a full paint would make.
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "support/FrameTurns.h"
#include "support/Loop.h"
#include "ui/Animate.h"
#include "ui/Fixture.h"
#include "ui/Frame.h"
#include "ui/Impl.h"
#include "ui/Keys.h"
#include "ui/Scratch.h"
#include "ui/Window.h"

using namespace uitest;

namespace {

constexpr Size kSize{200, 300};
constexpr double kScale = 2;

// A screen with a bit of everything that paints: fills, a gradient, text,
// a clipped circle with a border, a shadow, an opacity group, a scroll view.
View screen(const QString& title, int shift = 0, double alpha = 1, const QString& last = "конец", bool dot = false) {
  std::vector<View> rows;
  for (int i = 0; i < 12; ++i)
    rows.push_back(HStack({Circle().fill(QColor(0x3F, 0x9D, 0xFB)).frame(24, 24),
                           Text(QStringLiteral("Строка %1").arg(i + shift)).font(Font::system(14))})
                       .frame({.maxWidth = inf, .alignment = align::leading})
                       .padding(6));
  rows.push_back(Text(last));
  return VStack({.spacing = 0},
                {
                    Text(title)
                        .font(Font::system(20, Weight::Bold))
                        .shadow(QColor(255, 80, 80, 230), 8, 0, 0)
                        .padding(10),
                    ZStack({Rectangle().fill(LinearGradient{{{0, QColor(Qt::red)}, {1, QColor(Qt::blue)}}}),
                            Text("ок")})
                        .frame(60, 40)
                        .clipShape(Circle())
                        .overlay(Circle().strokeBorder(QColor(Qt::white), 2))
                        .overlay(when(dot, Circle().fill(QColor(Qt::red)).frame(14, 14)), align::topTrailing)
                        .opacity(alpha),
                    ScrollView({}, VStack({.spacing = 0}, rows)),
                })
      .frame({.width = kSize.w, .height = kSize.h, .alignment = align::top});
}

struct Screen {
  Tree tree;
  FrameBuffer fb;
  explicit Screen(View v) : tree(std::move(v)) {
    tree.setSize(kSize);
    tree.update();
  }
  QRegion frame() {
    tree.update();
    return fb.paint(tree, kScale, Qt::black);
  }
};

// The tree as it is now, painted whole on the calling thread.
QImage wholePaint(Tree& t, double scale = kScale) {
  QImage img(int(kSize.w * scale), int(kSize.h * scale), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(scale);
  img.fill(Qt::black);
  QPainter p(&img);
  t.paint(p, QRectF(0, 0, kSize.w, kSize.h), scale);
  return img;
}

// The whole frame painted at once, on the calling thread.
QImage fullPaint(View v, double scale = kScale) {
  Tree t(std::move(v));
  t.setSize(kSize);
  t.update();
  return wholePaint(t, scale);
}

void expectSame(const QImage& a, const QImage& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  const int differ = differingPixels(a, b);
  if (differ) {
    QDir().mkpath(KELVO_TEST_OUT);
    a.save(QStringLiteral(KELVO_TEST_OUT "/frame-%1-got.png").arg(what));
    b.save(QStringLiteral(KELVO_TEST_OUT "/frame-%1-want.png").arg(what));
  }
  EXPECT_EQ(differ, 0) << what << ": pixels differ from a full paint";
}

TEST(Frame, IsPaintedOnAThreadOfTheGlobalPoolAsTheCallerWouldPaintIt) {
  std::atomic<bool> onPool{false};
  View v = ZStack({screen("Кадр"), Canvas([&](QPainter&, Size) {
                     onPool = QThreadPool::globalInstance()->contains(QThread::currentThread());
                   })});
  Screen s(v);
  s.frame();
  EXPECT_TRUE(onPool) << "the frame was not painted on the pool";
  expectSame(s.fb.image(), fullPaint(v), "pool");

  setPaintOn(PaintOn::Caller);
  FrameBuffer here;
  here.paint(s.tree, kScale, Qt::black);
  setPaintOn(PaintOn::Pool);
  EXPECT_FALSE(onPool);
  expectSame(here.image(), s.fb.image(), "caller");
}

// Qt keeps glyphs and font engines per thread: frames painted one after
// another keep to one thread of the pool, even with other work of the pool's
// done between them (a pool hands work to the thread idle longest), until
// the pool is settled.
TEST(Frame, FramesKeepToOneThreadWhileTheyComeAndLetItGoWhenThePoolSettles) {
  std::mutex mu;
  std::set<QThread*> painters;
  auto card = [&](int i) {
    return ZStack({Rectangle().fill(QColor(10 * i, 90, 160)), Canvas(QString::number(i), [&](QPainter&, Size) {
                     std::lock_guard lock(mu);
                     painters.insert(QThread::currentThread());
                   })});
  };
  QThreadPool* pool = QThreadPool::globalInstance();
  Screen s(card(0));
  for (int f = 0; f < 12; ++f) {
    s.tree.setRoot(card(f));
    s.frame();
    // Work enough for every thread of the pool between two frames.
    std::atomic<int> left{pool->maxThreadCount() * 2};
    for (int i = 0, n = left; i < n; ++i) pool->start([&] { --left; });
    while (left > 0) QThread::yieldCurrentThread();
  }
  EXPECT_EQ(painters.size(), 1u) << "frames went round the pool's threads";
  const int limit = pool->maxThreadCount();
  settleThreadPool();  // returns: nothing holds a thread of the pool any more
  EXPECT_EQ(pool->maxThreadCount(), limit - 1) << "the pool's limit is not as it was";
  s.tree.setRoot(card(99));
  s.frame();
  expectSame(s.fb.image(), fullPaint(card(99)), "after settling");
  EXPECT_EQ(pool->maxThreadCount(), limit);
}

// A screen whose own background covers the frame leaves the window's
// background unpainted under it; wherever the screen's background leaves
// something uncovered (part of the frame, translucent, rounded corners, an
// edge between pixels, faded), the window's background shows as before.
// Each frame is painted over the pixels of another screen, so a pixel left
// unpainted shows that screen's red.
TEST(Frame, TheWindowBackgroundShowsWhereverTheScreenDoesNotCoverIt) {
  const QColor window(0x20, 0xC0, 0x40), own(0x10, 0x12, 0x30);
  const View content = VStack({Text("Экран").font(Font::system(16)), Circle().fill(QColor(Qt::white)).frame(30, 30)})
                           .frame({.maxWidth = inf, .maxHeight = inf});
  struct Case {
    const char* what;
    View v;
  };
  const Case cases[] = {
      {"covers", content.background(Rectangle().fill(own).ignoresSafeArea())},
      {"covers-in-stack", ZStack({Rectangle().fill(own), content})},
      {"covers-under-animation", ZStack({Rectangle().fill(own), content}).animation(Animation::easeOut(), 1)},
      {"part-under-animation", ZStack({Rectangle().fill(own).frame(120, 200), content}).animation(Animation::easeOut(), 1)},
      {"part", content.background(Rectangle().fill(own).frame(120, 200))},
      {"translucent", content.background(Rectangle().fill(QColor(0x10, 0x12, 0x30, 128)))},
      {"rounded", content.background(RoundedRectangle(20).fill(own))},
      {"between-pixels", content.background(Rectangle().fill(own).padding(0.3))},
      {"faded", content.background(Rectangle().fill(own)).opacity(0.5)},
      {"covers-under-handlers-and-presenters",
       onKey(ZStack({Rectangle().fill(own), content}), [](int, Qt::KeyboardModifiers) { return false; })
           .onDrag({.minDistance = 30})
           .onBack([] { return false; })
           .sheet(Binding<bool>::constant(false), [] { return View(Text("Лист")); })
           .fullScreenCover(Binding<bool>::constant(false), [] { return View(Text("Обложка")); })},
      {"part-under-a-cover-on-its-ground",
       content.background(Rectangle().fill(own).frame(120, 200))
           .fullScreenCover(Binding<bool>::constant(true), [&] { return View(ZStack({Rectangle().fill(own), content})); })},
      {"part-under-a-cover-not-on-a-ground",
       content.background(Rectangle().fill(own).frame(120, 200)).fullScreenCover(Binding<bool>::constant(true), [&] {
         return View(content.background(Rectangle().fill(own).frame(200, 120)));
       })},
      {"part-under-a-sheet", content.background(Rectangle().fill(own).frame(120, 200))
                                 .sheet(Binding<bool>::constant(true), [&] { return View(ZStack({Rectangle().fill(own), content})); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameBuffer fb;
    Tree before(Rectangle().fill(QColor(Qt::red)));
    before.setSize(kSize);
    before.update();
    fb.paint(before, kScale, QColor(Qt::red));
    Tree t(c.v);
    t.setSize(kSize);
    t.update();
    fb.paint(t, kScale, window);

    QImage want(int(kSize.w * kScale), int(kSize.h * kScale), QImage::Format_ARGB32_Premultiplied);
    want.setDevicePixelRatio(kScale);
    want.fill(window);
    QPainter p(&want);
    t.paint(p, QRectF(0, 0, kSize.w, kSize.h), kScale);
    p.end();
    expectSame(fb.image(), want, c.what);
  }
}

// The screen under a full-screen cover (always on its own opaque ground) is
// not painted while the cover shows at rest; under a sheet it is. Either
// way the frame is the one a full paint makes.
TEST(Frame, WhatAFullScreenCoverHidesIsNotPainted) {
  const QColor own(0x10, 0x12, 0x30);
  struct Case {
    const char* what;
    bool cover;  // else a sheet
    bool shown;  // whether the screen under it is painted
  };
  const Case cases[] = {{"cover", true, false}, {"sheet", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto painted = std::make_shared<std::atomic<int>>(0);
    const View under = Canvas([painted](QPainter& p, Size s) {
                         ++*painted;
                         p.fillRect(QRectF(0, 0, s.w, s.h), Qt::red);
                       }).frame({.maxWidth = inf, .maxHeight = inf});
    const auto on = Binding<bool>::constant(true);
    const auto layer = [&] { return View(Text("Поверх").frame({.maxWidth = inf, .maxHeight = inf}).background(Rectangle().fill(own))); };
    const View v = c.cover ? under.fullScreenCover(on, layer) : under.sheet(on, layer);
    FrameBuffer fb;
    Tree t(v);
    t.setSize(kSize);
    t.update();
    fb.paint(t, kScale, Qt::black);
    EXPECT_EQ(*painted > 0, c.shown);
    QImage want(fb.image().size(), QImage::Format_ARGB32_Premultiplied);
    want.setDevicePixelRatio(kScale);
    want.fill(Qt::black);
    QPainter p(&want);
    t.paint(p, QRectF(0, 0, kSize.w, kSize.h), kScale);
    p.end();
    expectSame(fb.image(), want, c.what);
  }
}

TEST(Frame, RepaintsOnlyWhatChanged) {
  struct Case {
    const char* name;
    View next;
    bool paints;
    QRectF within;  // where the repaint must stay (window points)
  };
  const QRectF all(0, 0, kSize.w, kSize.h);
  const Case cases[] = {
      {"same", screen("Кадр"), false, {}},
      {"title", screen("Кадр 2"), true, QRectF(0, 0, kSize.w, 60)},
      {"rows", screen("Кадр", 1), true, all},
      {"opacity", screen("Кадр", 0, 0.5), true, QRectF(60, 40, 80, 60)},
      {"below", screen("Кадр", 0, 1, "другой конец"), false, {}},  // scrolled out of view
      {"dot", screen("Кадр", 0, 1, "конец", true), true, QRectF(100, 40, 40, 25)},  // cuts through the clipped circle
  };
  for (const Case& c : cases) {
    Screen s(screen("Кадр"));
    const QRegion first = s.frame();
    EXPECT_EQ(first.boundingRect(), QRect(0, 0, int(kSize.w), int(kSize.h))) << c.name;
    s.tree.setRoot(c.next);
    const QRegion again = s.frame();
    EXPECT_EQ(!again.isEmpty(), c.paints) << c.name;
    if (c.paints) EXPECT_TRUE(c.within.contains(QRectF(again.boundingRect()))) << c.name << ": " << again.boundingRect().y();
    expectSame(s.fb.image(), fullPaint(c.next), c.name);
  }
}

TEST(Frame, RepaintsWhileAnAnimationRunsAndStopsAfter) {
  async::ScopedVirtualClock vc;
  struct Fading {
    struct State {
      bool on = true;
    };
    std::function<void(Ctx<State>&)>* grab;
    View body(Ctx<State>& c) const {
      (*grab)(c);
      return VStack({Text("Всегда"), Rectangle().fill(QColor(Qt::green)).frame(50, 50).opacity(c->on ? 1 : 0.2)})
          .frame({.width = kSize.w, .height = kSize.h, .alignment = align::top});
    }
  };
  std::function<void()> toggle;
  std::function<void(Ctx<Fading::State>&)> grab = [&](Ctx<Fading::State>& c) {
    toggle = [c]() mutable { withAnimation(Animation::linear(200), [&] { c.set(&Fading::State::on, false); }); };
  };
  Screen s(View(Fading{&grab}));
  s.frame();
  toggle();
  int frames = 0;
  for (int i = 0; i < 20; ++i) {
    vc->advance(16);
    async::drain();
    if (!s.frame().isEmpty()) ++frames;
  }
  EXPECT_GE(frames, 10) << "the fade was not repainted as it ran";
  vc->advance(500);
  async::drain();
  s.frame();
  EXPECT_TRUE(s.frame().isEmpty()) << "still painting after the animation ended";
}

// Rows clipped to a rounded shape (a layer each), under an offset that
// moves them all, as a scrolled list does.
struct ClippedRow {
  QString text;
  double radius = 10;
  std::atomic<int>* paints = nullptr;
  View body() const {
    std::atomic<int>* n = paints;
    return ZStack({Rectangle().fill(QColor(0x2A, 0x6F, 0xDB)), Text(text).font(Font::system(14)),
                   Canvas([n](QPainter& p, Size s) {
                     if (n) ++*n;
                     p.fillRect(QRectF(0, 0, s.w / 4, s.h), QColor(255, 255, 255, 90));
                   })})
        .frame({.maxWidth = inf, .height = 36})
        .clipShape(RoundedRectangle(radius));
  }
  bool operator==(const ClippedRow& o) const { return text == o.text && radius == o.radius; }
};

View clippedRows(double offset, const QString& first = "Первая", double radius = 10, std::atomic<int>* paints = nullptr) {
  std::vector<View> rows;
  for (int i = 0; i < 6; ++i)
    rows.push_back(View(ClippedRow{i ? QStringLiteral("Строка %1").arg(i) : first, radius, paints}).padding(4));
  return VStack({.spacing = 0}, rows)
      .offset(0, offset)
      .frame({.width = kSize.w, .height = kSize.h, .alignment = align::top});
}

TEST(Frame, AClippedLayerIsKeptOnlyWhileWhatItClipsIsUnchanged) {
  struct Case {
    const char* name;
    View next;
    bool kept;  // the rows' layers are copied, not painted again
  };
  std::atomic<int> paints{0};
  const Case cases[] = {
      {"moved by whole pixels", clippedRows(10, "Первая", 10, &paints), true},
      {"moved within a pixel", clippedRows(0.25, "Первая", 10, &paints), false},
      {"content changed", clippedRows(-20, "Другая", 10, &paints), false},
      {"shape changed", clippedRows(-20, "Первая", 16, &paints), false},
  };
  for (const Case& c : cases) {
    // A layer is kept from the second time it paints the same: the rows
    // move by whole pixels once before.
    Screen s(clippedRows(0, "Первая", 10, &paints));
    s.frame();
    paints = 0;
    s.tree.setRoot(clippedRows(-20, "Первая", 10, &paints));
    s.frame();
    EXPECT_GT(paints, 0) << c.name << ": a layer painted once was kept";
    paints = 0;
    s.tree.setRoot(c.next);
    s.frame();
    if (c.kept)
      EXPECT_EQ(paints, 0) << c.name << ": the clipped rows were painted again";
    else
      EXPECT_GT(paints, 0) << c.name << ": a kept layer was shown for what changed";
    expectSame(s.fb.image(), fullPaint(c.next), c.name);
  }
}

// Content that overflows a frame with no height (a badge hung on a line)
// is repainted when it changes, as a full paint draws it.
TEST(Frame, RepaintsWhatOverflowsAFrameWithNoHeight) {
  auto hung = [](const QString& text) {
    return VStack({Text("Сверху"), Text(text).font(Font::system(18)).frame(120, 0), Text("Снизу")})
        .frame({.width = kSize.w, .height = kSize.h});
  };
  Screen s(hung("раз"));
  s.frame();
  s.tree.setRoot(hung("два три"));
  s.frame();
  expectSame(s.fb.image(), fullPaint(hung("два три")), "no-height");
}

// An alert with a text field over a screen, as a top-up asks for an amount.
struct Asking {
  struct State {
    bool shown = false;
    QString amount;
  };
  View body(Ctx<State>& c) const {
    auto amount = c.bind(&State::amount);
    return ZStack(align::bottom, {screen("Кадр"), Text("Пополнить").padding(8).onTap([c] { c.set(&State::shown, true); })})
        .alert(c.bind(&State::shown), "Пополнение", "Сколько добавить?",
               {{.title = "Отмена", .role = AlertButton::Cancel}, {.title = "Пополнить"}}, &amount, "Сумма");
  }
};

TEST(Frame, AnAlertShowsItsCardAndWhatIsTypedIntoIt) {
  const Harness::Options o = testsupport::window({kSize});
  Harness h(View(Asking{}), o);
  FrameBuffer fb;
  auto check = [&](const char* what) {
    h.settle();
    fb.paint(h.tree(), kScale, Qt::black);
    QImage all(int(kSize.w * kScale), int(kSize.h * kScale), QImage::Format_ARGB32_Premultiplied);
    all.setDevicePixelRatio(kScale);
    all.fill(Qt::black);
    QPainter p(&all);
    h.tree().paint(p, QRectF(0, 0, kSize.w, kSize.h), kScale);
    p.end();
    expectSame(fb.image(), all, what);
  };
  check("alert-before");
  ASSERT_TRUE(h.tap("Пополнить"));
  ASSERT_TRUE(h.find("Пополнение"));
  check("alert-open");
  // The card's own background, above its title (the screen under it is black).
  const QRectF title = h.find("Пополнение").frame;
  EXPECT_EQ(fb.image().pixelColor(int(4 * kScale), int((title.top() - 6) * kScale)), QColor(44, 44, 46))
      << "the alert's card has no background";
  h.type("250");
  check("alert-typed");
}

TEST(Frame, AWindowPaintsNothingForARebuildThatChangesNothing) {
  Window w(screen("Окно"));
  testsupport::FrameTurns turns(w);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(testsupport::waitFor([&] { return w.paints > 0; })) << "the window never painted";
  ASSERT_TRUE(turns.next());
  const int paints = w.paints;
  w.tree().setRoot(screen("Окно"));
  ASSERT_TRUE(turns.next());
  EXPECT_EQ(w.paints, paints);
  w.tree().setRoot(screen("Окно 2"));
  ASSERT_TRUE(turns.next());
  ASSERT_TRUE(turns.next());
  EXPECT_EQ(w.paints, paints + 1);
}

// On a real display only (the offscreen platform keeps no window contents):
// what the window shows is the frame, before and after a partial repaint.
// CTest runs this case again under Xvfb ("xvfb:Frame.TheWindowShowsTheFrame").
TEST(Frame, TheWindowShowsTheFrame) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs a display: the " << qPrintable(QGuiApplication::platformName())
                 << " platform keeps no window contents; the xvfb: entry of CTest runs it under Xvfb";
  Window w(screen("Окно"));
  int told = 0;  // frames the window said it painted
  w.onPainted = [&] { ++told; };
  w.resize(int(kSize.w), int(kSize.h));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const double k = w.devicePixelRatio();
  auto shot = [&] { return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32); };
  // The display server shows a frame a moment after the window hands it over.
  auto shows = [&](const View& v, const char* what) {
    const QImage want = fullPaint(v, k).convertToFormat(QImage::Format_RGB32);
    testsupport::waitFor([&] { return shot().size() == want.size() && differingPixels(shot(), want) == 0; }, 20'000);
    expectSame(shot(), want, what);
  };
  shows(screen("Окно"), "window");
  w.tree().setRoot(screen("Окно", 0, 1, "конец", true));
  shows(screen("Окно", 0, 1, "конец", true), "window-dot");
  EXPECT_GE(told, 2) << "the first frame and the changed one";
  EXPECT_EQ(told, w.paints) << "told of a frame that painted nothing, or not of one that did";
}

}  // namespace

// Freed memory goes back to the system once frames were painted and then
// none for the quiet time; once per such spell, never while frames come.
TEST(Frame, MemoryIsTrimmedOnceFramesHaveStoppedForAWhile) {
  struct Check {
    quint64 frames;
    qint64 ms;
    bool due;
  };
  const struct {
    const char* what;
    std::vector<Check> checks;
  } cases[] = {
      {"nothing painted yet", {{0, 0, false}, {0, 5000, false}}},
      {"painted, then still", {{1, 0, false}, {1, 1999, false}, {1, 2000, true}, {1, 9000, false}}},
      {"frames keep coming", {{1, 0, false}, {2, 1500, false}, {3, 3000, false}, {4, 4500, false}, {4, 6500, true}}},
      {"a new spell after a trim", {{5, 0, false}, {5, 2500, true}, {6, 3000, false}, {6, 4000, false}, {6, 5000, true}}},
  };
  for (const auto& c : cases) {
    IdleTrim idle(2000);
    for (const Check& k : c.checks)
      EXPECT_EQ(idle.due(k.frames, k.ms), k.due) << c.what << " at " << k.ms << " ms, frame " << k.frames;
  }
}

TEST(Frame, OnlyFramesThatPaintedCount) {
  Screen s(screen("Счёт"));
  const quint64 before = framesPainted();
  s.frame();
  EXPECT_EQ(framesPainted(), before + 1);
  EXPECT_TRUE(s.frame().isEmpty());
  EXPECT_EQ(framesPainted(), before + 1) << "a frame that changed nothing counted";
  // A trim runs on the pool, one at a time: the next one starts after it.
  ASSERT_TRUE(testsupport::waitFor([] { return trimMemory(); }));
  EXPECT_TRUE(testsupport::waitFor([] { return trimMemory(); }));
}

// Frames go to whichever thread is free. The memory a frame paints its
// passing layers and masks into goes back when the frame ends, so frames
// painted on several threads, each of which stays alive, share one set
// instead of each thread keeping one of a screen's size; and what they paint
// is what a full paint shows.
TEST(Frame, FramesPaintedOnManyThreadsShareTheirPassingLayersMemory) {
  auto card = [](int i) {
    return ZStack({Rectangle().fill(QColor(20 * i, 90, 160)),
                   Circle().fill(QColor(240, 200, 40)).frame(90, 90).offset(30, 40)})
        .frame(150, 220)
        .clipShape(RoundedRectangle(24))
        .frame({.width = kSize.w, .height = kSize.h});
  };
  setPaintOn(PaintOn::Caller);
  const int before = lay::scratchSets();
  constexpr int kThreads = 4;
  std::mutex mu;
  std::condition_variable cv;
  int turn = 0;
  bool finished = false;
  std::vector<QImage> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return turn == i; });
      Screen s(card(i));  // a clip painted once: its layer is not kept
      s.frame();
      got[std::size_t(i)] = s.fb.image().copy();
      ++turn;
      cv.notify_all();
      // Stay alive until every thread has painted: a thread that ended
      // would take any memory it kept along and hide the fault.
      cv.wait(lock, [&] { return finished; });
    });
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return turn == kThreads; });
    EXPECT_LE(lay::scratchSets(), std::max(before, 1)) << "each painting thread keeps its own memory";
    finished = true;
    cv.notify_all();
  }
  for (auto& t : threads) t.join();
  setPaintOn(PaintOn::Pool);
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    expectSame(got[std::size_t(i)], fullPaint(card(i)), "thread");
  }
}

// Frames painted into an image the caller keeps (a window's backing store)
// show what a full paint shows: only what changed while it is the image
// painted last; all of it when it is new after invalidate(), of another
// format or pixel ratio, or after a frame that could not have one. Where
// nothing changed, it is not asked for.
TEST(Frame, PaintsIntoTheCallersImageOnlyWhatChangedWhileItIsTheSame) {
  enum class Store { Same, New, None };
  struct Step {
    const char* what;
    double alpha;  // of the badge at the top: each step but one changes it
    Store store;
    QImage::Format format;
    double scale;
    bool invalidate;
    enum { Nothing, Part, Whole } painted;
  } steps[] = {
      {"the first frame", 0.9, Store::New, QImage::Format_ARGB32_Premultiplied, kScale, false, Step::Whole},
      {"the badge changed", 0.5, Store::Same, QImage::Format_ARGB32_Premultiplied, kScale, false, Step::Part},
      {"nothing changed", 0.5, Store::Same, QImage::Format_ARGB32_Premultiplied, kScale, false, Step::Nothing},
      {"a new store", 0.8, Store::New, QImage::Format_ARGB32_Premultiplied, kScale, true, Step::Whole},
      {"another format", 0.6, Store::New, QImage::Format_RGB32, kScale, false, Step::Whole},
      {"another pixel ratio", 0.6, Store::New, QImage::Format_RGB32, 1, false, Step::Whole},
      {"no store to be had", 0.7, Store::None, QImage::Format_RGB32, 1, false, Step::Nothing},
      {"the store after that", 0.4, Store::Same, QImage::Format_RGB32, 1, false, Step::Whole},
  };
  Screen s(screen("Витрина", 0, 0.9));
  QImage store;
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    if (st.store == Store::New) {
      // What was in fresh memory shows wherever the frame leaves it.
      store = QImage(int(kSize.w * st.scale), int(kSize.h * st.scale), st.format);
      store.fill(Qt::magenta);
    }
    if (st.invalidate) s.fb.invalidate();
    s.tree.setRoot(screen("Витрина", 0, st.alpha));
    s.tree.update();
    QRegion asked;
    const QRegion painted = s.fb.paint(s.tree, st.scale, Qt::black, [&](const QRegion& area) {
      asked = area;
      return st.store == Store::None ? QImage() : QImage(store.bits(), store.width(), store.height(), store.bytesPerLine(), store.format());
    });
    const QRect whole(0, 0, int(kSize.w), int(kSize.h));
    switch (st.painted) {
      case Step::Nothing:
        EXPECT_TRUE(painted.isEmpty());
        if (st.store != Store::None) EXPECT_TRUE(asked.isEmpty()) << "asked for an image to paint nothing into";
        break;
      case Step::Part:
        EXPECT_FALSE(painted.isEmpty());
        EXPECT_FALSE((QRegion(whole) - painted).isEmpty()) << "the whole frame painted for a badge";
        EXPECT_EQ(asked, painted);
        break;
      case Step::Whole: EXPECT_EQ(painted, QRegion(whole)); break;
    }
    if (st.store == Store::None) continue;
    store.setDevicePixelRatio(st.scale);
    expectSame(store.convertToFormat(QImage::Format_ARGB32_Premultiplied), fullPaint(screen("Витрина", 0, st.alpha), st.scale), st.what);
  }
}

// Memory mapped in beside other work keeps what it held, every page of it
// is written back, and nothing writes there once finish() returned, even
// when it is asked for before the job could begin.
TEST(PageWarmer, MapsInEveryPageAndLeavesTheBytesAsTheyWere) {
  struct Case {
    const char* what;
    qsizetype bytes;
    bool finishAtOnce;
  } cases[] = {
      {"nothing", 0, false},
      {"part of a page", 100, false},
      {"pages and a part", 5 * 4096 + 17, false},
      {"a frame's worth", 780 * 1688 * 4, false},
      {"finished at once", 780 * 1688 * 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uchar> mem(std::size_t(c.bytes) + 1);
    for (std::size_t i = 0; i < mem.size(); ++i) mem[i] = uchar(i * 7 + 3);
    const std::vector<uchar> was = mem;
    qsizetype warmed = 0;
    {
      PageWarmer w(c.bytes ? mem.data() : nullptr, c.bytes);
      if (c.finishAtOnce) {
        w.finish();
        warmed = w.pagesWarmed();
        // Nothing is written after finish(): the bytes are the caller's again.
        std::fill(mem.begin(), mem.end(), uchar(0xA5));
        ui::settleThreadPool();
        EXPECT_EQ(w.pagesWarmed(), warmed);
        EXPECT_TRUE(std::all_of(mem.begin(), mem.end(), [](uchar b) { return b == 0xA5; }));
        continue;
      }
      const qsizetype pages = (c.bytes + 4095) / 4096;
      EXPECT_TRUE(testsupport::waitFor([&] { return w.pagesWarmed() == pages; }, 20000));
      w.finish();
      warmed = w.pagesWarmed();
      EXPECT_EQ(warmed, pages);
    }
    EXPECT_TRUE(mem == was) << "the bytes changed";
  }
}

// Frames asked for from several threads at once each come out as a full
// paint of their own tree shows them: the memory painting borrows for
// layers is handed between them, never shared by two at a time.
TEST(Frame, FramesFromManyThreadsAtOnceEachPaintTheirOwnTree) {
  constexpr int kThreads = 4, kFrames = 5;
  std::atomic<bool> offPool{false};
  // No text: texts are laid out on the main thread only.
  auto card = [&](int i, int shift) {
    return ZStack({Rectangle().fill(LinearGradient{{{0, QColor(40 * i, 90, 160)}, {1, QColor(Qt::white)}}}),
                   Circle().fill(QColor(240, 200, 40)).frame(90, 90).offset(10 + 7 * shift, 40),
                   RoundedRectangle(18).fill(QColor(30, 30, 30)).frame(120, 60).offset(0, 20 * i),
                   Canvas([&](QPainter&, Size) {
                     if (!QThreadPool::globalInstance()->contains(QThread::currentThread())) offPool = true;
                   })})
        .frame(150, 220)
        .clipShape(RoundedRectangle(24))
        .frame({.width = kSize.w, .height = kSize.h});
  };
  std::vector<std::vector<QImage>> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      Screen s(card(i, 0));
      for (int f = 0; f < kFrames; ++f) {
        s.tree.setRoot(card(i, f));
        s.frame();
        got[std::size_t(i)].push_back(s.fb.image().copy());
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(offPool) << "a frame was painted off the pool";
  for (int i = 0; i < kThreads; ++i)
    for (int f = 0; f < kFrames; ++f) {
      SCOPED_TRACE(testing::Message() << "thread " << i << " frame " << f);
      expectSame(got[std::size_t(i)][std::size_t(f)], fullPaint(card(i, f)), "threads");
    }
}

// A screen replaced by another in the same frame (a tab left for another):
// what the old screen's views hold (here a picture a canvas draws) is let
// go by the end of the first frame of the new one, painted on the pool or
// on the caller alike, and that frame is the new screen whole.
TEST(Frame, AScreenReplacedIsLetGoByTheFirstFrameOfTheNext) {
  for (PaintOn where : {PaintOn::Pool, PaintOn::Caller}) {
    SCOPED_TRACE(where == PaintOn::Pool ? "pool" : "caller");
    setPaintOn(where);
    auto held = std::make_shared<QImage>(8, 8, QImage::Format_ARGB32_Premultiplied);
    held->fill(QColor(200, 60, 60));
    std::weak_ptr<QImage> gone = held;
    FrameBuffer fb;
    {
      auto old = std::make_unique<Tree>(VStack({Canvas([held](QPainter& p, Size) { p.drawImage(QPointF(), *held); })
                                                    .frame(40, 40),
                                                Text("Старый экран")}));
      held.reset();
      old->setSize(kSize);
      old->update();
      fb.paint(*old, kScale, Qt::black);
    }
    ASSERT_FALSE(gone.expired());  // the frame's records still hold the old views
    const View next = screen("Новый экран");
    Tree t(next);
    t.setSize(kSize);
    t.update();
    fb.paint(t, kScale, Qt::black);
    EXPECT_TRUE(gone.expired());
    expectSame(fb.image(), fullPaint(next), "replaced");
  }
  setPaintOn(PaintOn::Pool);
}

// A paint job started from inside one (a frame painted while painting)
// runs there and then on the same thread instead of waiting for a thread of
// its own.
TEST(Frame, AJobInsideAJobRunsThereAndThen) {
  auto inside = [] {
    return ZStack({Rectangle().fill(QColor(20, 90, 160)), Circle().fill(QColor(240, 200, 40)).frame(90, 90)})
        .clipShape(RoundedRectangle(24))
        .frame({.width = kSize.w, .height = kSize.h});
  };
  std::vector<int> order;
  QThread* outer = nullptr;
  QThread* inner = nullptr;
  QImage nested;
  runPaintJob([&] {
    outer = QThread::currentThread();
    order.push_back(1);
    runPaintJob([&] {
      inner = QThread::currentThread();
      order.push_back(2);
    });
    Screen s(inside());  // laid out here: it has no text
    s.frame();           // a whole frame, itself a job
    nested = s.fb.image().copy();
    order.push_back(3);
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(inner, outer);
  EXPECT_NE(outer, QThread::currentThread());
  expectSame(nested, fullPaint(inside()), "nested");
}

// ---- What a frame repaints, against a plain walk of the whole tree ---------

namespace {

// The damage found the plain way: every node shown looked up by its id in a
// map of the last frame's records. The frame buffer must find exactly this.
struct PlainDamage {
  struct Rec {
    ElemPtr elem;
    EnvPtr env;
    quint64 stamp = 0, prev = 0;
    QRectF box;
    bool moving = false, own = false;
  };
  std::unordered_map<quint64, Rec> last, next;
  QRegion region;
  QRectF window;

  void add(const QRectF& r) {
    const QRectF c = r.intersected(window);
    if (c.isEmpty()) return;
    region += QRect(QPoint(int(std::floor(c.left())), int(std::floor(c.top()))),
                    QPoint(int(std::ceil(c.right())) - 1, int(std::ceil(c.bottom())) - 1));
  }

  QRectF walk(const Node& n, const QTransform& parent, const QRectF& clip, quint64 prev, double bleed) {
    if (!n.elem) return {};
    QTransform t = parent;
    t.translate(n.pos.x(), n.pos.y());
    const unsigned fl = n.elem->flags();
    const QRectF local(0, 0, n.size.w, n.size.h);
    const bool moving = detail::animating(n);
    const QRectF bounds = n.elem->paintBounds(n);
    QRectF grown = bounds.adjusted(-bleed, -bleed, bleed, bleed);
    if (moving) grown = grown.adjusted(-n.size.w, -n.size.h, n.size.w, n.size.h);
    QRectF box = t.mapRect(grown).intersected(clip);
    QRectF kidClip = clip;
    if (fl & Elem::ClipsHits) kidClip = clip.intersected(t.mapRect(local));
    const QTransform ht = n.elem->hitTransform(n);
    const QTransform kt = ht.isIdentity() ? t : ht * t;
    const double spread = std::max({0.0, local.left() - bounds.left(), local.top() - bounds.top(),
                                    bounds.right() - local.right(), bounds.bottom() - local.bottom()});
    const double kidBleed = (fl & Elem::Stamped) ? bleed + spread : bleed;
    const QRectF near = kidClip.adjusted(-64, -64, 64, 64);
    quint64 kprev = 0;
    for (const auto& k : n.kids) {
      const QRectF kr = kt.mapRect(k->rect());
      if (kr.right() < near.left() || kr.left() > near.right() || kr.bottom() < near.top() || kr.top() > near.bottom())
        continue;
      box |= walk(*k, kt, kidClip, kprev, kidBleed);
      kprev = k->uid;
    }
    const bool leaf = n.kids.empty();
    Rec r{n.elem, n.env, n.elem->paintStamp(n), prev, box, moving, leaf || (fl & Elem::Stamped)};
    auto was = last.find(n.uid);
    if (was == last.end()) {
      if (r.own) add(box);
    } else {
      const Rec& o = was->second;
      bool changed = o.box != r.box || o.prev != r.prev || o.stamp != r.stamp;
      if (!changed && leaf && !(fl & Elem::Stamped)) {
        changed = (o.elem != r.elem && (o.elem->type() != r.elem->type() || !r.elem->sameAs(*o.elem))) ||
                  (o.env != r.env && (!o.env || !r.env || !lay::samePaint(*o.env, *r.env)));
      }
      if (moving || o.moving || (r.own && changed)) {
        add(o.box);
        add(box);
      }
      last.erase(was);
    }
    next.emplace(n.uid, std::move(r));
    return box;
  }

  QRegion diff(const Node& root) {
    window = QRectF(0, 0, kSize.w, kSize.h);
    region = QRegion();
    next.clear();
    walk(root, QTransform(), window, 0, 0);
    for (const auto& [uid, r] : last)
      if (r.own) add(r.box);
    last.swap(next);
    return region;
  }
};

// Rows of a list that can lose, gain and reorder rows, under an offset (a
// list scrolled), one row's text changed deep inside its stack.
View listOf(std::vector<int> rows, double offset = 0, int changedRow = -1, bool rotated = false) {
  std::vector<View> vs;
  for (int i : rows)
    vs.push_back(HStack({Circle().fill(QColor(0x3F, 0x9D, 0xFB)).frame(24, 24),
                         VStack({Text(QStringLiteral("Строка %1").arg(i)).font(Font::system(14)),
                                 Text(i == changedRow ? QStringLiteral("изменено") : QStringLiteral("подпись"))
                                     .font(Font::system(11))})})
                     .padding(6)
                     .id(i));
  View list = VStack({.spacing = 0}, vs).offset(0, offset);
  if (rotated) list = std::move(list).rotationEffect(8);
  return VStack({.spacing = 0}, {Text("Заголовок").shadow(QColor(0, 0, 0, 200), 6, 0, 2).padding(8),
                                 std::move(list).frame({.width = kSize.w, .height = 200, .alignment = align::top}),
                                 Text("Подвал")})
      .frame({.width = kSize.w, .height = kSize.h, .alignment = align::top});
}

std::vector<int> range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i < to; ++i) out.push_back(i);
  return out;
}

}  // namespace

TEST(FrameDamage, IsWhatAPlainWalkOfTheWholeTreeFinds) {
  struct Case {
    const char* name;
    std::vector<View> steps;  // painted one after another after the first
  };
  std::vector<int> without3 = range(0, 20);
  without3.erase(without3.begin() + 3);
  std::vector<int> with3Last = without3;
  with3Last.push_back(3);
  const Case cases[] = {
      {"nothing changed", {listOf(range(0, 20)), listOf(range(0, 20))}},
      {"text deep inside", {listOf(range(0, 20), 0, 4), listOf(range(0, 20), 0, 7)}},
      {"row removed and added", {listOf(without3), listOf(range(0, 20)), listOf(with3Last)}},
      {"rows removed above what stays", {listOf(range(0, 3)), listOf(range(0, 20))}},
      {"rows added before", {listOf(range(-5, 20)), listOf(range(-9, 20))}},
      {"scrolled", {listOf(range(0, 40), -30), listOf(range(0, 40), -200), listOf(range(0, 40), -200.5), listOf(range(0, 40), -900)}},
      {"turned", {listOf(range(0, 20), 0, -1, true), listOf(range(0, 20), -40, 3, true), listOf(range(0, 20), -40, 3, false)}},
      {"other screen", {screen("Кадр"), screen("Кадр", 1, 0.5, "конец", true), listOf(range(0, 20))}},
  };
  for (const Case& c : cases) {
    Screen s(listOf(range(0, 20)));
    PlainDamage plain;
    s.frame();  // the whole window (a new tree)
    plain.diff(*s.tree.root());
    int step = 0;
    for (const View& v : c.steps) {
      s.tree.setRoot(v);
      s.frame();
      EXPECT_EQ(s.fb.changed(), plain.diff(*s.tree.root())) << c.name << ", step " << step;
      ++step;
    }
    expectSame(s.fb.image(), fullPaint(c.steps.back()), c.name);
  }
}

TEST(FrameDamage, FollowsAnAnimationFrameByFrameAsAPlainWalkDoes) {
  async::ScopedVirtualClock vc;
  struct Sliding {
    struct State {
      bool down = false;
    };
    std::function<void(Ctx<State>&)>* grab;
    View body(Ctx<State>& c) const {
      (*grab)(c);
      return listOf(range(0, 20), c->down ? -120 : 0, c->down ? 2 : -1);
    }
  };
  std::function<void()> slide;
  std::function<void(Ctx<Sliding::State>&)> grab = [&](Ctx<Sliding::State>& c) {
    slide = [c]() mutable { withAnimation(Animation::linear(200), [&] { c.set(&Sliding::State::down, true); }); };
  };
  Screen s(View(Sliding{&grab}));
  PlainDamage plain;
  s.frame();
  plain.diff(*s.tree.root());
  slide();
  int painted = 0;
  for (int i = 0; i < 20; ++i) {
    vc->advance(16);
    async::drain();
    const QRegion got = s.frame();
    if (!got.isEmpty()) ++painted;
    EXPECT_EQ(s.fb.changed(), plain.diff(*s.tree.root())) << "frame " << i;
  }
  EXPECT_GE(painted, 10) << "the slide was not repainted as it ran";
}

namespace {

// A small square whose colour changes: the only thing repainted between the
// two frames of a case (besides what reaches into it).
View changing(QColor c) { return Rectangle().fill(c).frame(30, 30); }

}  // namespace

// What a repaint skips is what cannot reach it: a node whose frame lies far
// from the repainted square but paints into it (a shadow cast far down, a
// canvas drawing around it, a badge hanging out of its row) is painted there,
// and a node under which another moved is painted where it moved.
TEST(FrameDamage, PaintsEverythingThatReachesTheRepaintedPlace) {
  const QColor veil(40, 200, 120, 120), veil2(200, 40, 200, 140);
  auto shadowed = [](QColor c) {
    return ZStack(align::topLeading,
                  {Text("Тень далеко").font(Font::system(24)).shadow(QColor(255, 60, 60), 3, 0, 100).padding(10),
                   changing(c).offset(14, 112)})
        .frame({.width = kSize.w, .height = kSize.h, .alignment = align::topLeading});
  };
  auto drawnAround = [](QColor c) {
    const auto ring = [](QPainter& p, Size s) {
      p.setPen(QPen(QColor(80, 160, 255), 6));
      p.drawEllipse(QPointF(s.w / 2, s.h / 2), 85, 85);
    };
    return ZStack(align::topLeading, {Canvas("ring", ring, 95).frame(20, 20).offset(100, 100), changing(c).offset(95, 175)})
        .frame({.width = kSize.w, .height = kSize.h, .alignment = align::topLeading});
  };
  auto hanging = [](QColor c) {
    std::vector<View> rows;
    for (int i = 0; i < 6; ++i) {
      View row = Text(QStringLiteral("Строка %1").arg(i)).frame({.maxWidth = inf, .height = 40, .alignment = align::leading});
      if (i == 1) row = std::move(row).overlay(Circle().fill(QColor(255, 200, 0)).frame(24, 24).offset(-20, 70), align::bottomTrailing);
      if (i == 3) row = std::move(row).overlay(changing(c).offset(-30, 0), align::trailing);
      rows.push_back(std::move(row));
    }
    return VStack({.spacing = 0}, rows).frame({.width = kSize.w, .height = kSize.h, .alignment = align::top});
  };
  auto under = [](double x) {
    return ZStack(align::topLeading, {Circle().fill(QColor(0x3F, 0x9D, 0xFB)).frame(40, 40).offset(x, 60),
                                      RoundedRectangle(12).fill(QColor(255, 255, 255, 90)).frame(160, 100).offset(20, 40)})
        .frame({.width = kSize.w, .height = kSize.h, .alignment = align::topLeading});
  };
  struct Case {
    const char* name;
    View first, next;
  };
  const Case cases[] = {
      {"shadow cast far below its text", shadowed(veil), shadowed(veil2)},
      {"canvas drawing around its frame", drawnAround(veil), drawnAround(veil2)},
      {"badge hanging into a row below", hanging(veil), hanging(veil2)},
      {"moved under a still card", under(10), under(110)},
  };
  for (const Case& c : cases) {
    Screen s(c.first);
    PlainDamage plain;
    s.frame();
    plain.diff(*s.tree.root());
    s.tree.setRoot(c.next);
    const QRegion got = s.frame();
    EXPECT_FALSE(got.isEmpty()) << c.name;
    EXPECT_LT(got.boundingRect().width() * got.boundingRect().height(), int(kSize.w * kSize.h) / 4) << c.name << ": not a small repaint";
    EXPECT_EQ(s.fb.changed(), plain.diff(*s.tree.root())) << c.name;
    expectSame(s.fb.image(), fullPaint(c.next), c.name);
  }
}

// A repaint paints what meets it and leaves its neighbours alone, even
// those close by.
TEST(FrameDamage, ARepaintLeavesItsNeighboursUnpainted) {
  std::atomic<int> paints[5] = {};
  auto column = [&](int changed) {
    std::vector<View> cells;
    for (int i = 0; i < 5; ++i) {
      const QColor col = i == changed ? QColor(Qt::red) : QColor(60, 60, 60 + 30 * i);
      cells.push_back(Canvas(QStringLiteral("cell %1 %2").arg(i).arg(col.name()),
                             [&paints, i, col](QPainter& p, Size s) {
                               ++paints[i];
                               p.fillRect(QRectF(0, 0, s.w, s.h), col);
                             },
                             0.0)
                          .frame(120, 30));
    }
    return VStack({.spacing = 4}, cells).frame({.width = kSize.w, .height = kSize.h, .alignment = align::top});
  };
  Screen s(column(-1));
  s.frame();
  for (auto& n : paints) n = 0;
  s.tree.setRoot(column(2));
  s.frame();
  EXPECT_EQ(paints[2], 1);
  for (int i : {0, 1, 3, 4}) EXPECT_EQ(paints[i], 0) << "cell " << i << " was painted again";
  expectSame(s.fb.image(), fullPaint(column(2)), "neighbours");
}

// ---- Still subtrees: taken over from the last frame without a walk ---------

namespace {

// A row with a state of its own: whatever changes in it is built again
// there alone, deep under a list that itself stays the same.
struct DeepRow {
  struct State {
    double alpha = 1;
    double dx = 0;
    QString time = QStringLiteral("12:30");
    bool picture = false;
  };
  using Poke = std::function<void(Ctx<State>&)>;
  int i;
  std::unordered_map<int, std::function<void(const Poke&)>>* pokes;
  View body(Ctx<State>& c) const {
    (*pokes)[i] = [c](const Poke& p) mutable { p(c); };
    QImage pic(24, 24, QImage::Format_ARGB32_Premultiplied);
    pic.fill(QColor(250, 120, 30));
    View avatar = c->picture ? View(Image(pic).resizable()) : View(Rectangle().fill(QColor(90, 90, 90)));
    return HStack({std::move(avatar).frame(24, 24).clipShape(Circle()),
                   VStack({Text(QStringLiteral("Строка %1").arg(i)).font(Font::system(14)),
                           Text(c->time).font(Font::system(11)).frame(44, 14)})
                       .offset(c->dx, 0),
                   Rectangle().fill(QColor(40, 200, 120)).frame(20, 20).opacity(c->alpha)})
        .padding(6);
  }
};

View deepRows(std::unordered_map<int, std::function<void(const DeepRow::Poke&)>>* pokes) {
  std::vector<View> rows;
  for (int i = 0; i < 12; ++i) rows.push_back(View(DeepRow{i, pokes}).id(i));
  return VStack({.spacing = 0}, {Text("Заголовок").padding(8), ScrollView({}, VStack({.spacing = 0}, rows))})
      .frame({.width = kSize.w, .height = kSize.h, .alignment = align::top});
}

}  // namespace

// A change deep inside one row, under a list that looks still from above, is
// found and repainted as a walk of the whole tree finds it, while the other
// rows are not walked; a frame after it walks next to nothing.
TEST(FrameDamage, FindsAChangeDeepUnderAStillListWithoutWalkingTheRest) {
  async::ScopedVirtualClock vc;
  using P = DeepRow::State;
  struct Case {
    const char* name;
    int row;
    DeepRow::Poke poke;
    bool animated = false;
  };
  const Case cases[] = {
      {"opacity", 3, [](Ctx<P>& c) { c.set(&P::alpha, 0.4); }},
      {"offset", 4, [](Ctx<P>& c) { c.set(&P::dx, 7.0); }},
      {"offset of a fraction", 4, [](Ctx<P>& c) { c.set(&P::dx, 0.25); }},
      {"text of the same size", 2, [](Ctx<P>& c) { c.set(&P::time, QStringLiteral("12:31")); }},
      {"picture arrived", 1, [](Ctx<P>& c) { c.set(&P::picture, true); }},
      {"fading", 0, [](Ctx<P>& c) { c.set(&P::alpha, 0.2); }, true},
  };
  for (const Case& c : cases) {
    std::unordered_map<int, std::function<void(const DeepRow::Poke&)>> pokes;
    Screen s(deepRows(&pokes));
    PlainDamage plain;
    s.frame();
    plain.diff(*s.tree.root());
    const std::size_t all = s.fb.nodesWalked();
    ASSERT_TRUE(pokes.count(c.row)) << c.name;
    if (c.animated)
      withAnimation(Animation::linear(200), [&] { pokes[c.row](c.poke); });
    else
      pokes[c.row](c.poke);
    // Frames while it runs (the animation's), then one after it ended and
    // one with nothing new.
    int painted = 0;
    for (int f = 0; f < (c.animated ? 16 : 1) + 2; ++f) {
      vc->advance(16);
      async::drain();
      const QRegion got = s.frame();
      if (!got.isEmpty()) ++painted;
      EXPECT_EQ(s.fb.changed(), plain.diff(*s.tree.root())) << c.name << ", frame " << f;
      expectSame(s.fb.image(), wholePaint(s.tree), c.name);
      EXPECT_LT(s.fb.nodesWalked() * 3, all) << c.name << ", frame " << f << ": the still rows were walked";
    }
    EXPECT_GE(painted, c.animated ? 10 : 1) << c.name << ": the change was not repainted";
    EXPECT_TRUE(s.frame().isEmpty()) << c.name << ": still painting";
    // Only the way down to what reads a model each frame (the scroll view).
    EXPECT_LE(s.fb.nodesWalked(), 6u) << c.name;
  }
}

namespace {

// A row kept as it is while its number is the same (as the app's rows are
// while their data is), so that what changes around it only moves it.
struct KeptRow {
  int i;
  bool operator==(const KeptRow&) const = default;
  View body() const {
    return HStack({Circle().fill(QColor(0x3F, 0x9D, 0xFB)).frame(24, 24).shadow(QColor(0, 0, 0, 160), 3, 0, 1),
                   VStack({Text(QStringLiteral("Строка %1").arg(i)).font(Font::system(14)),
                           Text(QStringLiteral("подпись")).font(Font::system(11))})})
        .padding(6);
  }
};

View keptRows(std::vector<int> rows, double offset = 0, bool turned = false) {
  std::vector<View> vs;
  for (int i : rows) vs.push_back(View(KeptRow{i}).id(i));
  View list = VStack({.spacing = 0}, vs).offset(0, offset);
  if (turned) list = std::move(list).rotationEffect(8);
  return VStack({.spacing = 0}, {Text("Заголовок").padding(8),
                                 ScrollView({}, std::move(list)).frame({.width = kSize.w, .height = 200}),
                                 Text("Подвал")})
      .frame({.width = kSize.w, .height = kSize.h, .alignment = align::top});
}

}  // namespace

// Rows that moved without changing (rows came or went above them, the list
// was moved by a fraction of a point, or so far that rows come in and go
// out, or under a turn) are repainted where they were and are, as a walk of
// the whole tree finds; those that only moved are not walked again.
TEST(FrameDamage, RowsThatOnlyMovedAreFoundWhereAWalkFindsThem) {
  std::vector<int> without2 = range(0, 20);
  without2.erase(without2.begin() + 2);
  struct Case {
    const char* name;
    View first, next;
    bool fewWalked;  // most rows only moved
  };
  const Case cases[] = {
      {"a row added on top", keptRows(range(0, 20)), keptRows(range(-1, 20)), true},
      {"a row removed above", keptRows(range(0, 20)), keptRows(without2), true},
      {"moved by a fraction", keptRows(range(0, 20), -30), keptRows(range(0, 20), -30.37), true},
      {"moved a screen", keptRows(range(0, 40), -30), keptRows(range(0, 40), -230), false},
      {"turned", keptRows(range(0, 20), 0, true), keptRows(range(0, 20), -12, true), false},
  };
  for (const Case& c : cases) {
    Screen s(c.first);
    PlainDamage plain;
    s.frame();
    plain.diff(*s.tree.root());
    const std::size_t all = s.fb.nodesWalked();
    s.tree.setRoot(c.next);
    EXPECT_FALSE(s.frame().isEmpty()) << c.name;
    EXPECT_EQ(s.fb.changed(), plain.diff(*s.tree.root())) << c.name;
    expectSame(s.fb.image(), wholePaint(s.tree), c.name);
    if (c.fewWalked) EXPECT_LT(s.fb.nodesWalked() * 2, all) << c.name;
    // And back where they were.
    s.tree.setRoot(c.first);
    s.frame();
    EXPECT_EQ(s.fb.changed(), plain.diff(*s.tree.root())) << c.name << ", back";
    expectSame(s.fb.image(), wholePaint(s.tree), c.name);
  }
}

namespace {

struct Typing {
  struct State {
    QString text;
  };
  View body(Ctx<State>& c) const {
    std::vector<View> rows;
    for (int i = 0; i < 4; ++i) rows.push_back(View(KeptRow{i}).id(i));
    rows.push_back(HStack({Text("Поле"), TextField(c.bind(&State::text), {.hint = "Сообщение"}).frame({.width = 120})}).padding(6));
    return VStack({.spacing = 0}, rows).frame({.width = kSize.w, .height = kSize.h, .alignment = align::top});
  }
};

}  // namespace

// A text input paints what its own model holds (the caret, the selection),
// which changes with no rebuild: the frame looks at it under a tree that is
// otherwise still.
TEST(FrameDamage, ACaretMovedWithNothingRebuiltIsRepainted) {
  const Harness::Options o = testsupport::window({kSize});
  Harness h(View(Typing{}), o);
  FrameBuffer fb;
  PlainDamage plain;
  auto check = [&](const char* what, bool paints) {
    h.settle();
    const QRegion got = fb.paint(h.tree(), kScale, Qt::black);
    if (paints) EXPECT_FALSE(got.isEmpty()) << what;
    EXPECT_EQ(fb.changed(), plain.diff(*h.tree().root())) << what;
    expectSame(fb.image(), wholePaint(h.tree()), what);
  };
  check("before", true);
  const auto fields = h.findAll([](const Node& n) { return n.name() == "TextField"; });
  ASSERT_EQ(fields.size(), 1u);
  ASSERT_TRUE(h.tap(fields[0]));
  check("focused", true);
  h.type("абв");
  check("typed", true);
  const int builds = h.tree().builds;
  ASSERT_TRUE(h.key(Qt::Key_Left));
  check("caret moved", true);
  ASSERT_TRUE(h.key(Qt::Key_Left, Qt::ShiftModifier));
  check("selected", true);
  EXPECT_EQ(h.tree().builds, builds) << "the caret's moves rebuilt something: the case tests nothing";
  check("nothing new", false);
}
