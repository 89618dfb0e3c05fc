// The rounded text input: its hint, growth and frame; and the tab images.
#include "ShellFixture.h"
#include "shell/Forms.h"
#include "shell/Assets.h"
#include "shell/MainShell.h"

using namespace shelltest;

namespace {

// Owns the edited value, as every caller of Field does.
struct Host {
  bool multiline = false;
  QString* seen = nullptr;
  QString hint = "Название группы";
  struct State {
    QString v;
  };
  ui::View body(ui::Ctx<State>& c) const {
    if (seen) *seen = c->v;
    return ui::VStack({ui::View(shell::Field{c.bind(&State::v), hint, multiline}).id("f"), ui::Spacer()})
        .padding(16);
  }
};

class FieldTest : public ShellTest {
 protected:
  QString value;
  ui::View field(bool multiline, QString hint = "Название группы") { return Host{multiline, &value, hint}; }
  QRectF frame() { return h->findId("f").frame; }
};

TEST_F(FieldTest, HintShowsOnlyWhileEmpty) {
  mount(field(false));
  EXPECT_TRUE(shows("Название группы"));
  QRectF f = frame();
  EXPECT_EQ(f.left(), 16);
  EXPECT_EQ(f.width(), 390 - 32);
  auto hint = h->find("Название группы");
  EXPECT_DOUBLE_EQ(hint.frame.left(), f.left() + 14);
  EXPECT_DOUBLE_EQ(hint.frame.top(), f.top() + 12 + 1);
  EXPECT_TRUE(h->dumpTree().contains("RoundedRectangle(14) fill " + ui::colorName(core::P::card())));

  ASSERT_TRUE(h->tap(f.center()));
  h->type("К");
  h->settle();
  EXPECT_EQ(value, "К");
  EXPECT_FALSE(h->find("Название группы"));
  EXPECT_EQ(frame(), f) << "the field changed its size on the first keystroke";
  h->key(Qt::Key_Backspace);
  h->settle();
  EXPECT_EQ(value, "");
  EXPECT_TRUE(shows("Название группы"));
}

// A field that asks for the focus takes typing without a click, and tells
// when it loses it.
TEST_F(FieldTest, FocusedFromCodeTakesTypingAtOnce) {
  struct Focused {
    QString* seen;
    bool* focus;
    struct State {
      QString v;
      bool focus = true;
    };
    ui::View body(ui::Ctx<State>& c) const {
      *seen = c->v;
      *focus = c->focus;
      return ui::VStack({ui::View(shell::Field{.text = c.bind(&State::v), .hint = "Поиск", .focused = c.bind(&State::focus)}),
                         ui::Text("Снаружи").padding(20), ui::Spacer()});
    }
  };
  bool focus = false;
  mount(ui::View(Focused{&value, &focus}));
  h->settle();
  h->type("ка");
  h->settle();
  EXPECT_EQ(value, "ка");
  EXPECT_TRUE(focus);
  h->key(Qt::Key_Escape);
  h->settle();
  EXPECT_FALSE(focus) << "leaving the field clears the flag";
}

// Autofocus: the caret is in the field as it comes on screen, once; after
// the user leaves it, rebuilds do not take the focus back.
TEST_F(FieldTest, AutofocusTakesTheFocusOnceWhenShown) {
  struct Searching {
    QString* seen;
    struct State {
      QString v;
      int other = 0;
    };
    ui::View body(ui::Ctx<State>& c) const {
      *seen = c->v;
      return ui::VStack({ui::View(shell::Field{.text = c.bind(&State::v), .hint = "Поиск", .autofocus = true}),
                         ui::Text("Ещё " + QString::number(c->other)).onTap([c] { c.update([](State& s) { ++s.other; }); }),
                         ui::Spacer()});
    }
  };
  mount(ui::View(Searching{&value}));
  h->settle();
  h->type("ка");
  h->settle();
  EXPECT_EQ(value, "ка");
  h->key(Qt::Key_Escape);
  ASSERT_TRUE(h->tap("Ещё 0"));
  h->settle();
  h->type("н");
  h->settle();
  EXPECT_EQ(value, "ка") << "a rebuild took the focus back";
}

TEST_F(FieldTest, MultiLineGrowsToFiveLinesAndSingleLineNever) {
  for (bool multi : {false, true}) {
    value.clear();
    mount(field(multi));
    const double empty = frame().height();
    ASSERT_TRUE(h->tap(frame().center()));
    h->type("с");
    h->settle();
    const double one = frame().height();
    EXPECT_NEAR(one, empty, 2.01) << "one line of text, about the hint's height";
    for (int i = 0; i < 8; ++i) {
      h->type(QStringLiteral("строка %1").arg(i));
      if (i < 7) h->key(Qt::Key_Return, Qt::ShiftModifier);
    }
    h->settle();
    const double tall = frame().height();
    if (!multi) {
      EXPECT_DOUBLE_EQ(tall, one);
    } else {
      EXPECT_GT(tall, one * 2.5);
      const double line = (tall - 24) / 5;  // five lines inside the paddings
      EXPECT_NEAR(tall, 24 + 5 * line, 0.5);
      EXPECT_LT(tall, 24 + 6 * (one - 24)) << "stops at five lines";
    }
  }
}

// A hint wider than a one-line field is cut to one line: the empty field
// keeps the height it has with text, so nothing under it moves on the first
// keystroke. A field of several lines shows all of its hint (up to the five
// lines it grows to), and takes the height of the text once typing starts.
// A click anywhere in a field's box puts the caret in it, also on the
// lower lines of a hint taller than the empty input (the bot's "Команды":
// the keys went to the field focused before).
TEST_F(FieldTest, AClickAnywhereInTheBoxFocusesTheField) {
  struct Two {
    QString* first;
    QString* second;
    struct State {
      QString a, b;
    };
    ui::View body(ui::Ctx<State>& c) const {
      *first = c->a;
      *second = c->b;
      return ui::VStack({ui::View(shell::Field{c.bind(&State::a), "Имя"}).id("a"),
                         ui::View(shell::Field{c.bind(&State::b), "start - Начать\nhelp - Помощь", true}).id("b"), ui::Spacer()})
          .padding(16);
    }
  };
  struct Case {
    const char* what;
    std::function<QPointF(const QRectF& box, const QRectF& hint)> at;
  } cases[] = {
      {"the hint's second line", [](const QRectF&, const QRectF& hint) { return QPointF(hint.left() + 30, hint.bottom() - 6); }},
      {"the bottom padding", [](const QRectF& box, const QRectF&) { return QPointF(box.center().x(), box.bottom() - 4); }},
      {"the left padding", [](const QRectF& box, const QRectF&) { return QPointF(box.left() + 5, box.center().y()); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    QString a, b;
    mount(Two{&a, &b});
    ASSERT_TRUE(h->tap(h->findId("a")));
    h->type("Klab");
    const auto hint = h->find("start - Начать\nhelp - Помощь");
    ASSERT_TRUE(hint);
    ASSERT_GT(hint.frame.height(), 30) << "two lines";
    ASSERT_TRUE(h->tap(k.at(h->findId("b").frame, hint.frame)));
    h->type("/");
    h->settle();
    EXPECT_EQ(a, "Klab");
    EXPECT_EQ(b, "/");
  }
}

TEST_F(FieldTest, ALongHintIsCutInOneLineAndWrapsInSeveral) {
  const QString longHint = "Напиши пару слов о канале, чтобы будущие подписчики сразу поняли, о чём он";
  for (bool multi : {false, true}) {
    value.clear();
    mount(field(multi, longHint));
    if (!multi) h->png(QStringLiteral(KELVO_TEST_OUT) + "/shell-field-long-hint.png");
    const QRectF empty = frame();
    auto hint = h->find(longHint);
    ASSERT_TRUE(hint) << multi;
    if (!multi) {
      EXPECT_DOUBLE_EQ(empty.height(), 44);
      EXPECT_LT(hint.frame.height(), 24) << "one line";
    } else {
      EXPECT_GT(hint.frame.height(), 30) << "wrapped";
      EXPECT_FALSE(hint.text.endsWith(QChar(0x2026))) << "all of it shows";
      EXPECT_NEAR(empty.height(), 24 + hint.frame.height(), 1.5);
    }
    ASSERT_TRUE(h->tap(empty.topLeft() + QPointF(30, 20)));
    h->type("а");
    h->settle();
    if (!multi) EXPECT_EQ(frame(), empty) << "the field changed its size on the first keystroke";
    else EXPECT_DOUBLE_EQ(frame().height(), 44);
    if (!multi) h->png(QStringLiteral(KELVO_TEST_OUT) + "/shell-field-long-hint-typed.png");
  }
}

TEST(TabImages, RenderedOnceAndMissingNamesNotKept) {
  QImage a = shell::TabIcon::image(shell::Assets::shipped(), "bubble");
  ASSERT_FALSE(a.isNull());
  EXPECT_EQ(a.size(), QSize(78, 78));  // 26 points at 3 ×
  bool inked = false;
  for (int y = 0; y < a.height() && !inked; ++y)
    for (int x = 0; x < a.width() && !inked; ++x) inked = qAlpha(a.pixel(x, y)) > 200 && qRed(a.pixel(x, y)) < 20;
  EXPECT_TRUE(inked) << "drawn in black";
  EXPECT_TRUE(shell::TabIcon::cache().contains("bubble"));
  EXPECT_EQ(shell::TabIcon::image(shell::Assets::shipped(), "bubble").cacheKey(), a.cacheKey());
  EXPECT_TRUE(shell::TabIcon::image(shell::Assets::shipped(), "no-such-icon").isNull());
  EXPECT_FALSE(shell::TabIcon::cache().contains("no-such-icon"));
}

}  // namespace
