// The vertical page stack: only the pages around the shown one are mounted
// (and keep their state while near), a drag, one wheel notch or a key turns
// exactly one page, and a hidden one takes no keys.
#include "ui/Fixture.h"

namespace uitest {
namespace {

using PageStacks = Fixture;

struct Counter {
  int n = 0;
  struct State {
    int taps = 0;
  };
  View body(Ctx<State>& c) const {
    return Text(QStringLiteral("Страница %1 · %2").arg(n).arg(c->taps)).onTap([c] { c.set(&State::taps, c->taps + 1); });
  }
};

struct Stack {
  int count = 10;
  bool hidden = false;
  struct State {
    int page = 0;
  };
  View body(Ctx<State>& c) const {
    QList<int> items;
    for (int i = 0; i < count; ++i) items << i;
    View stack = PageStack(c.bind(&State::page),
                           lazyRows(items, [](int i) { return QStringLiteral("p%1").arg(i); },
                                    [](int i) { return View(Counter{i}).frame({.maxWidth = inf, .maxHeight = inf}).background(Rectangle().fill(QColor(Qt::black))); }));
    return VStack({.spacing = 0}, {stack.allowsHitTesting(!hidden).frame({.height = 200}), Text(QStringLiteral("выбрана %1").arg(c->page))});
  }
};

int mounted(Harness& h) {
  return int(h.findAll([](const Node& n) { return n.name() == QStringLiteral("Text") && n.elem->text().startsWith("Страница"); }).size());
}

TEST_F(PageStacks, MountsOnlyThePagesNearTheOneShown) {
  mount(View(Stack{}), {300, 400});
  EXPECT_TRUE(h->find("Страница 0 · 0"));
  EXPECT_TRUE(h->find("Страница 1 · 0"));
  EXPECT_FALSE(h->find("Страница 2 · 0"));
  EXPECT_EQ(mounted(*h), 2);
  for (int i = 0; i < 5; ++i) {
    h->key(Qt::Key_Down);
    h->advance(400);
  }
  EXPECT_TRUE(h->find("выбрана 5"));
  EXPECT_EQ(mounted(*h), 3);
  EXPECT_FALSE(h->find("Страница 0 · 0"));
}

TEST_F(PageStacks, APageKeepsItsStateWhileNearAndStartsAfreshAfterLeaving) {
  mount(View(Stack{}), {300, 400});
  ASSERT_TRUE(h->tap("Страница 0 · 0"));
  h->key(Qt::Key_Down);
  h->advance(400);
  h->key(Qt::Key_Up);
  h->advance(400);
  EXPECT_TRUE(h->find("Страница 0 · 1"));
  for (int i = 0; i < 3; ++i) {
    h->key(Qt::Key_PageDown);
    h->advance(400);
  }
  for (int i = 0; i < 3; ++i) {
    h->key(Qt::Key_PageUp);
    h->advance(400);
  }
  EXPECT_TRUE(h->find("Страница 0 · 0"));
}

TEST_F(PageStacks, OneWheelNotchOneDragOneKeyTurnOnePageEach) {
  mount(View(Stack{}), {300, 400});
  // A notch is 48 points; the rest of a fast turn is spent while the page slides.
  h->scroll(QPointF(150, 150), -48);
  h->scroll(QPointF(150, 150), -48);
  h->scroll(QPointF(150, 150), -48);
  h->advance(400);
  EXPECT_TRUE(h->find("выбрана 1"));
  // Small touchpad steps add up to a page.
  for (int i = 0; i < 4; ++i) h->scroll(QPointF(150, 150), -12);
  h->advance(400);
  EXPECT_TRUE(h->find("выбрана 2"));
  // A drag up past a quarter of the height turns to the next page, a short one does not.
  h->drag(QPointF(150, 180), QPointF(150, 60), 400);
  h->advance(400);
  EXPECT_TRUE(h->find("выбрана 3"));
  h->drag(QPointF(150, 150), QPointF(150, 130), 800);
  h->advance(400);
  EXPECT_TRUE(h->find("выбрана 3"));
  h->key(Qt::Key_Up);
  h->advance(400);
  EXPECT_TRUE(h->find("выбрана 2"));
  // At the first page there is nothing above.
  h->key(Qt::Key_Up);
  h->advance(400);
  h->key(Qt::Key_Up);
  h->advance(400);
  h->key(Qt::Key_Up);
  h->advance(400);
  EXPECT_TRUE(h->find("выбрана 0"));
}

TEST_F(PageStacks, AHiddenStackTakesNoKeys) {
  mount(View(Stack{.hidden = true}), {300, 400});
  EXPECT_FALSE(h->key(Qt::Key_Down));
  h->advance(400);
  EXPECT_TRUE(h->find("выбрана 0"));
}

}  // namespace
}  // namespace uitest
