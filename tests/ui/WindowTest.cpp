// The window host lays the tree out at its size and turns clicks into taps.
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QWheelEvent>

#include "support/FrameTurns.h"
#include "support/Loop.h"
#include "ui/Fixture.h"
#include "ui/Window.h"

using namespace uitest;

namespace {

TEST(Window, LaysOutAtItsSizeAndTaps) {
  async::ScopedVirtualClock vc;
  int taps = 0;
  Window w(VStack({Text("Нажми").padding(20).background(Rectangle().fill(QColor(Qt::darkGray))).onTap([&] { ++taps; })}));
  w.resize(300, 500);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  async::drain();
  w.tree().update();
  EXPECT_EQ(w.tree().size(), (Size{300, 500}));
  auto found = collect(w.tree(), [](const Node& n) { return n.name() == "Text"; });
  ASSERT_EQ(found.size(), 1u);
  QPoint centre = found[0].frame.center().toPoint();
  QTest::mouseClick(&w, Qt::LeftButton, {}, centre);
  EXPECT_EQ(taps, 1);
  QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(5, 5));  // nothing there
  EXPECT_EQ(taps, 1);
  // A press that moves too far is not a tap.
  QTest::mousePress(&w, Qt::LeftButton, {}, centre);
  QTest::mouseRelease(&w, Qt::LeftButton, {}, centre + QPoint(30, 0));
  EXPECT_EQ(taps, 1);
}

struct Desk {
  // Under a full-window layer that only lays out a small view which takes no
  // presses (as the root view hosts its hidden helpers): nothing changes.
  bool layered = false;
  struct State {
    QString text;
    int menu = 0;
    bool sheet = false;
  };
  View body(Ctx<State>& c) const {
    std::vector<int> rows;
    for (int i = 0; i < 200; ++i) rows.push_back(i);
    View desk = VStack({TextField(c.bind(&State::text), {.hint = "Поиск"}).padding(10).id("field"),
                   Text("Меню").padding(10).contextMenu({{.title = "Открыть лист", .action = [c] { c.set(&State::sheet, true); }}}),
                   ScrollView(LazyVStack({}, rows, [](int i) { return i; },
                                         [](int i) { return Text("Ряд " + QString::number(i)).frame({.maxWidth = inf, .height = 40}); }))})
        .sheet(c.bind(&State::sheet), [] { return Text("Лист"); });
    if (!layered) return desk;
    return ZStack({desk, Rectangle().fill(QColor(Qt::transparent)).frame(8, 8).allowsHitTesting(false)
                             .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::topLeading})});
  }
};

// A window shown at a size, with the steps the tests take on it.
struct Shown {
  Window w;
  Shown(View v, int width, int height) : w(std::move(v)) {
    w.resize(width, height);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    settle();
  }
  void settle() {
    for (int i = 0; i < 20; ++i) {
      async::drain();
      w.tree().update();
    }
  }
  Found find(const QString& t) {
    auto f = collect(w.tree(), [&](const Node& n) { return n.elem->text() == t; });
    return f.empty() ? Found{} : f[0];
  }
};

class WindowInput : public ::testing::TestWithParam<bool> {};

TEST_P(WindowInput, ForwardsWheelKeysRightClicksAndInputMethodText) {
  async::ScopedVirtualClock vc;
  Shown s(View(Desk{GetParam()}), 300, 500);
  Window& w = s.w;
  auto settle = [&] { s.settle(); };
  auto find = [&](const QString& t) { return s.find(t); };
  // The wheel scrolls the list under the pointer.
  QPointF inList = find("Ряд 5").frame.center();
  double y0 = find("Ряд 5").frame.top();
  QWheelEvent wheel(inList, w.mapToGlobal(inList), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QGuiApplication::sendEvent(&w, &wheel);
  settle();
  EXPECT_NEAR(find("Ряд 5").frame.top(), y0 - 48, 0.5);

  // A click focuses the input; keys and input-method text go into it.
  QPoint field = collect(w.tree(), [](const Node& n) { return n.name() == "TextField"; })[0].frame.center().toPoint();
  QTest::mouseClick(&w, Qt::LeftButton, {}, field);
  settle();
  QTest::keyClick(&w, Qt::Key_A, Qt::NoModifier);
  QTest::keyClick(&w, Qt::Key_B, Qt::NoModifier);
  QInputMethodEvent im;
  im.setCommitString("вв");
  QGuiApplication::sendEvent(&w, &im);
  settle();
  EXPECT_TRUE(dumpTree(*w.tree().root()).contains("TextField \"abвв\"")) << qPrintable(dumpTree(*w.tree().root()));
  // The input method is told where the caret is (for its popups).
  QInputMethodQueryEvent q(Qt::ImEnabled | Qt::ImCursorRectangle);
  QGuiApplication::sendEvent(&w, &q);
  EXPECT_TRUE(q.value(Qt::ImEnabled).toBool());
  QRectF caret = q.value(Qt::ImCursorRectangle).toRectF();
  QRectF fieldFrame = collect(w.tree(), [](const Node& n) { return n.name() == "TextField"; })[0].frame;
  EXPECT_TRUE(fieldFrame.adjusted(-1, -1, 1, 1).contains(caret)) << caret.x() << "," << caret.y();
  EXPECT_GT(caret.left(), fieldFrame.left() + 20) << "after the typed text";

  // A right click opens the context menu; Esc closes the sheet it opened.
  QTest::mouseClick(&w, Qt::RightButton, {}, find("Меню").frame.center().toPoint());
  settle();
  ASSERT_TRUE(find("Открыть лист"));
  QTest::mouseClick(&w, Qt::LeftButton, {}, find("Открыть лист").frame.center().toPoint());
  settle();
  ASSERT_TRUE(find("Лист"));
  QTest::keyClick(&w, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(find("Лист"));
}

INSTANTIATE_TEST_SUITE_P(BareAndLayered, WindowInput, ::testing::Bool());

// The pointer tells what a click would do: a hand over buttons and links, a
// text cursor over text inputs, the arrow elsewhere.
TEST(Window, PointerShapeFollowsWhatLiesUnderIt) {
  async::ScopedVirtualClock vc;
  struct Row {
    struct State {
      QString text;
    };
    View body(Ctx<State>& c) const {
      return VStack({.spacing = 20}, {Text("Кнопка").padding(10).onTap([] {}),
                                      Text("Текст").padding(10),
                                      Text("ссылка").link("https://kelvo.app").padding(10),
                                      TextField(c.bind(&State::text), {.hint = "Поле"}).frame(200, 30),
                                      Text("Выкл").padding(10).onTap([] {}).disabled(true)});
    }
  };
  Shown s(View(Row{}), 300, 400);
  Window& w = s.w;
  auto centre = [&](const QString& t) { return s.find(t).frame.center().toPoint(); };
  auto field = collect(w.tree(), [](const Node& n) { return n.name() == "TextField"; });
  ASSERT_EQ(field.size(), 1u);
  const std::pair<QPoint, Qt::CursorShape> cases[] = {
      {centre("Кнопка"), Qt::PointingHandCursor}, {centre("Текст"), Qt::ArrowCursor},
      {centre("ссылка"), Qt::PointingHandCursor}, {field[0].frame.center().toPoint(), Qt::IBeamCursor},
      {centre("Выкл"), Qt::ArrowCursor},          {QPoint(290, 390), Qt::ArrowCursor},
  };
  for (const auto& [at, shape] : cases) {
    QTest::mouseMove(&w, at);
    EXPECT_EQ(w.cursor().shape(), shape) << at.x() << "," << at.y();
  }
}

// The mouse's back button does what Esc does: the top layer closes.
TEST(Window, BackButtonClosesTheTopLayerAsEscDoes) {
  async::ScopedVirtualClock vc;
  Shown s(View(Desk{}), 300, 500);
  Window& w = s.w;
  auto settle = [&] { s.settle(); };
  auto find = [&](const QString& t) { return s.find(t); };
  QTest::mouseClick(&w, Qt::RightButton, {}, find("Меню").frame.center().toPoint());
  settle();
  ASSERT_TRUE(find("Открыть лист"));
  QTest::mouseClick(&w, Qt::BackButton, {}, QPoint(150, 250));
  settle();
  EXPECT_FALSE(find("Открыть лист")) << "the menu closed";
  QTest::mouseClick(&w, Qt::RightButton, {}, find("Меню").frame.center().toPoint());
  settle();
  QTest::mouseClick(&w, Qt::LeftButton, {}, find("Открыть лист").frame.center().toPoint());
  settle();
  ASSERT_TRUE(find("Лист"));
  QTest::mouseClick(&w, Qt::BackButton, {}, QPoint(150, 250));
  settle();
  EXPECT_FALSE(find("Лист"));
}

// With no layer left, the back button asks the views' back handlers, as Esc
// does: the open conversation closes.
TEST(Window, BackButtonClosesTheConversationAsEscDoes) {
  async::ScopedVirtualClock vc;
  struct Shell {
    struct State {
      bool conv = true;
    };
    View body(Ctx<State>& c) const {
      if (!c->conv) return Text("Список");
      return Text("Беседа").onBack([c] {
        c.set(&State::conv, false);
        return true;
      });
    }
  };
  Shown s(View(Shell{}), 300, 400);
  Window& w = s.w;
  auto shows = [&](const QString& t) {
    s.settle();
    return bool(s.find(t));
  };
  ASSERT_TRUE(shows("Беседа"));
  QTest::mouseClick(&w, Qt::BackButton, {}, QPoint(150, 200));
  EXPECT_TRUE(shows("Список"));
}

// Frames are counted only when they change pixels: once the first frame is
// up, turns of the window's frame loop paint nothing until something changes.
TEST(Window, AStillWindowDoesNotPaint) {
  async::ScopedVirtualClock vc;
  Window w(VStack({Text("Тишина")}));
  testsupport::FrameTurns turns(w);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(testsupport::waitFor([&] { return w.paints > 0; })) << "the window never painted";
  ASSERT_TRUE(turns.next());  // what the first frame left to do
  const int paints = w.paints;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(turns.next());
  EXPECT_EQ(w.paints, paints) << "a still window painted again";
  // The count does count: a change is painted, once.
  w.tree().setRoot(VStack({Text("Шум")}));
  ASSERT_TRUE(turns.next());
  ASSERT_TRUE(turns.next());
  EXPECT_EQ(w.paints, paints + 1);
}

// Records, for each expose of the shown window, whether it handed the display
// its frame before it returned.
struct ExposeLog : Window {
  explicit ExposeLog(View v) : Window(std::move(v)) {
    onPresented = [this](const QRegion& r) { presented.push_back(r); };
  }
  std::vector<QRegion> presented;  // the regions handed to the display, in order
  std::vector<bool> atOnce;        // per expose: handed over within it
  void exposeEvent(QExposeEvent* e) override {
    const std::size_t before = presented.size();
    Window::exposeEvent(e);
    if (isExposed()) atOnce.push_back(presented.size() > before);
  }
};

// An expose of a window whose display was already given its frame (X11
// sends one right after the map's) is handed to the display on the next
// update instead of within the expose, which would wait for the display to
// finish reading the frame. Where the display's frame may be stale, after a
// resize or once hidden, the expose presents at once.
TEST(Window, AnExposeOfTheFrameTheStoreHoldsIsRepaintedOnTheNextUpdate) {
  // Each case ends with the window exposed again: by the test's own expose
  // event, or by the system's when the case showed the window.
  struct Case {
    const char* name;
    std::function<void(ExposeLog&)> expose;
    bool atOnce;
  };
  auto exposeWhole = [](ExposeLog& w) {
    QExposeEvent e{QRegion(QRect(QPoint(), w.size()))};
    QCoreApplication::sendEvent(&w, &e);
  };
  const Case cases[] = {
      {"the shown frame exposed again", exposeWhole, false},
      {"resized",
       [&](ExposeLog& w) {
         w.resize(300, 420);
         exposeWhole(w);
       },
       true},
      {"hidden and shown again",
       [](ExposeLog& w) {
         w.hide();
         ASSERT_TRUE(testsupport::waitFor([&] { return !w.isExposed(); }));
         w.show();
         ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExposeLog w(VStack({Text("Кадр")}));
    w.resize(300, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(testsupport::waitFor([&] { return !w.presented.empty(); }));
    ASSERT_FALSE(w.atOnce.empty());
    EXPECT_TRUE(w.atOnce.front()) << "the first expose presents at once";
    const std::size_t exposes = w.atOnce.size(), before = w.presented.size();
    c.expose(w);
    ASSERT_GT(w.atOnce.size(), exposes) << "no expose came";
    EXPECT_EQ(w.atOnce[exposes], c.atOnce);
    ASSERT_TRUE(testsupport::waitFor([&] { return w.presented.size() > before; })) << "the exposed window was never presented";
    EXPECT_TRUE((QRegion(QRect(QPoint(), w.size())) - w.presented.back()).isEmpty()) << "only part of the window was presented";
  }
}

TEST(Window, ReportsWhenItIsShownAndHidden) {
  Window w(Text("Окно"));
  std::vector<Window::Shown> seen;
  w.onShown = [&](Window::Shown s) { seen.push_back(s); };
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), Window::Shown::Visible);
  w.hide();
  EXPECT_TRUE(testsupport::waitFor([&] { return seen.back() == Window::Shown::Hidden; }));
}

}  // namespace

// The window's first frame, which the user waits for at start, lays out only
// the rows of a lazy list that show; the rows beyond the view are built right
// after it, as many as a layout of the same list builds otherwise, and the
// window shows the same before and after.
TEST(Window, TheFirstFrameBuildsTheRowsThatShowAndTheRestComeRightAfter) {
  std::vector<int> ids(200);
  for (int i = 0; i < 200; ++i) ids[std::size_t(i)] = i;
  auto list = [&] {
    return ScrollView({.indicators = false},
                      LazyVStack({.spacing = 0, .estimate = 40}, ids, [](int i) { return i; },
                                 [](int i) { return Text(QStringLiteral("Строка %1").arg(i)).frame({.height = 50}); }));
  };
  auto rowsIn = [](Tree& t) { return collect(t, [](const Node& n) { return n.name() == "Text"; }).size(); };
  Tree plain(list());
  plain.setSize({300, 500});
  plain.update();
  const std::size_t everyRow = rowsIn(plain);

  Window w(list());
  w.resize(300, 500);
  std::size_t atFirst = 0;
  w.onPainted = [&] {
    if (w.paints == 1) atFirst = rowsIn(w.tree());
  };
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(testsupport::waitFor([&] { return w.paints >= 1; }));
  const QImage first = w.tree().render(w.devicePixelRatio());
  // Ten rows of 50 points show in 500, and the one whose top meets the
  // view's bottom is built with them; the layout otherwise builds half a
  // screen more.
  EXPECT_EQ(atFirst, 11u);
  EXPECT_GT(everyRow, atFirst);
  ASSERT_TRUE(testsupport::waitFor([&] { return rowsIn(w.tree()) == everyRow; }))
      << rowsIn(w.tree()) << " rows built, " << everyRow << " wanted";
  EXPECT_EQ(differingPixels(w.tree().render(w.devicePixelRatio()), first), 0);
  EXPECT_EQ(differingPixels(plain.render(w.devicePixelRatio()), first), 0) << "the list laid out in one go";
}
