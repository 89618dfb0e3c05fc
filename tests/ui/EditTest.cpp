// The text input as a user feels it: the hint, growth, typing through a
// binding that filters or refuses, undo, word and grapheme movement over
// Cyrillic and emoji, input-method text, focus, submit, the clipboard and
// mouse selection.
#include <QClipboard>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QTextLayout>
#include <cmath>

#include "ui/EditCore.h"
#include "ui/Fixture.h"

using namespace uitest;
using Fields = uitest::Fixture;

namespace {

// The shared form input: a hint behind the input while the value is empty,
// on a rounded card.
struct Field {
  Binding<QString> text;
  QString hint;
  bool multiline = false;
  FieldOpts::Keys keyboard = FieldOpts::Keys::Default;
  std::optional<Binding<bool>> focused;
  std::function<void()> onSubmit;
  bool enterSubmits = false;
  View body() const {
    return ZStack(align::topLeading,
                  {when(text.get().isEmpty(),
                        Text(hint).font(Font::system(16)).foreground(Theme().secondary).padding(Edge::Vertical, 1)),
                   TextField(text, {.multiline = multiline,
                                    .tint = Theme().tint,
                                    .focused = focused,
                                    .onSubmit = onSubmit,
                                    .enterSubmits = enterSubmits,
                                    .keyboard = keyboard})})
        .padding(Insets{12, 14, 12, 14})
        .frame({.maxWidth = inf, .alignment = align::leading})
        .background(RoundedRectangle(14).fill(Theme().card))
        .clipShape(RoundedRectangle(14));
  }
};

struct Out {
  QString a, b;
  bool fa = false, fb = false;
  int submits = 0;
};

// Two inputs; `filter` stands between the first one and its value.
struct Form {
  std::shared_ptr<Out> out;
  bool multiline = false;
  std::function<std::optional<QString>(const QString&, const QString&)> filter;
  FieldOpts::Keys keyboard = FieldOpts::Keys::Default;
  bool enterSubmits = false;
  struct State {
    QString a, b;
    bool fa = false, fb = false;
  };
  View body(Ctx<State>& c) const {
    *out = Out{c->a, c->b, c->fa, c->fb, out->submits};
    auto a = c.bind(&State::a);
    if (filter) a = a.filtered(filter);
    auto o = out;
    return VStack({View(Field{a, "Сообщение", multiline, keyboard, c.bind(&State::fa), [o] { ++o->submits; }, enterSubmits}).id("a"),
                   View(Field{c.bind(&State::b), "Второе", false, FieldOpts::Keys::Default, c.bind(&State::fb), {}, false}).id("b")});
  }
};

// The form in a harness of its own: a test may hold two at once.
struct Editing {
  std::shared_ptr<Out> out = std::make_shared<Out>();
  std::unique_ptr<Harness> h;
  explicit Editing(Form f = {}) {
    f.out = out;
    h = own(View(f).padding(20), {390, 600});
  }
  void focusA() { ASSERT_TRUE(h->tap(h->findId("a"))); }
  Found field(const char* id) {
    auto all = h->findAll([](const Node& n) { return n.name() == "TextField"; });
    return all.at(QByteArray(id) == "a" ? 0 : 1);
  }
};

TEST_F(Fields, HintShowsWhileEmpty) {
  Editing f;
  f.focusA();
  EXPECT_TRUE(f.h->find("Сообщение").visible);
  f.h->type("п");
  EXPECT_FALSE(f.h->find("Сообщение")) << "the first character hides the hint";
  EXPECT_EQ(f.out->a, "п");
  f.h->key(Qt::Key_Backspace);
  EXPECT_EQ(f.out->a, "");
  EXPECT_TRUE(f.h->find("Сообщение").visible) << "clearing shows it again";
}

TEST_F(Fields, MultiLineGrowsToFiveLinesThenScrollsAndSingleLineNeverGrows) {
  Editing multi(Form{.multiline = true});
  multi.focusA();
  const double one = multi.field("a").frame.height();
  std::vector<double> heights;
  for (int i = 0; i < 7; ++i) {
    if (i) multi.h->key(Qt::Key_Return);
    multi.h->type("строка");
    heights.push_back(multi.field("a").frame.height());
  }
  EXPECT_NEAR(heights[0], one, 0.01);
  EXPECT_NEAR(heights[1], 2 * one, 0.5);
  EXPECT_NEAR(heights[4], 5 * one, 0.5);
  EXPECT_NEAR(heights[6], 5 * one, 0.5) << "five lines at most, then it scrolls inside";
  EXPECT_EQ(multi.out->a.count('\n'), 6);

  Editing single;
  single.focusA();
  double h0 = single.field("a").frame.height();
  single.h->type(QString("очень длинная строка ").repeated(10));
  EXPECT_DOUBLE_EQ(single.field("a").frame.height(), h0);
  single.h->key(Qt::Key_Return);
  EXPECT_FALSE(single.out->a.contains('\n'));
}

// A multi-line input beside buttons is measured at several widths as the
// row lays out; its height follows the lines its text wraps into at the
// width it is given, up to its most lines, as text is typed and taken away.
struct WrapRow {
  struct State {
    QString text;
    bool focused = false;
  };
  int maxLines = 4;
  View body(Ctx<State>& c) const {
    return HStack({.spacing = 8, .align = VGuide::Bottom},
                  {
                      TextField(c.bind(&State::text), {.multiline = true,
                                                       .maxLines = maxLines,
                                                       .font = Font::system(17),
                                                       .focused = c.bind(&State::focused)})
                          .frame({.maxWidth = inf}),
                      VStack({Text("Длиннее").onTap([c] { c.set(&State::text, c->text + QStringLiteral("ещё пара слов ")); }),
                              Text("Короче").onTap([c] { c.set(&State::text, c->text.chopped(std::min<qsizetype>(9, c->text.size()))); })}),
                      View(Rectangle()).frame(40, 40),
                  })
        .onAppear([c] { c.set(&State::focused, true); });
  }
};

TEST_F(Fields, AMultiLineInputMeasuredAtManyWidthsIsAsTallAsItsLinesAtItsOwn) {
  const QFont font = Font::system(17).qfont();
  const double lh = std::ceil(QFontMetricsF(font).lineSpacing());
  auto linesAt = [&](const QString& text, double w) {
    QTextLayout l(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    l.setTextOption(opt);
    l.beginLayout();
    int n = 0;
    for (QTextLine line = l.createLine(); line.isValid(); line = l.createLine()) {
      line.setLineWidth(w);
      ++n;
    }
    l.endLayout();
    return std::max(1, n);
  };
  for (int maxLines : {1, 4, 6}) {
    SCOPED_TRACE(maxLines);
    mount(View(WrapRow{.maxLines = maxLines}), {320, 600});
    auto field = [&] { return h->findAll([](const Node& n) { return n.name() == "TextField"; }).front(); };
    QString typed;
    auto check = [&](const char* what) {
      const auto f = field();
      const int want = std::min(maxLines, linesAt(typed, f.frame.width()));
      EXPECT_NEAR(f.frame.height(), want * lh, 0.01) << what << " " << typed.size() << " characters";
    };
    for (int i = 0; i < 14; ++i) {
      const QString word = QStringLiteral("слово%1 ").arg(i);
      h->type(word);
      typed += word;
      check("typed");
    }
    h->type(QString(40, QChar(u'ж')));  // a word longer than a line breaks anywhere
    typed += QString(40, QChar(u'ж'));
    check("an unbroken word");
    for (int i = 0; i < 70; ++i) {
      h->key(Qt::Key_Backspace);
      typed.chop(1);
      if (i % 10 == 9) check("taken away");
    }
    // Text put in from outside the input, longer and shorter.
    for (const char* button : {"Длиннее", "Длиннее", "Длиннее", "Короче", "Короче", "Короче", "Короче", "Короче", "Короче"}) {
      ASSERT_TRUE(h->tap(button));
      if (QString(button) == "Длиннее")
        typed += QStringLiteral("ещё пара слов ");
      else
        typed.chop(std::min<qsizetype>(9, typed.size()));
      check(button);
    }
  }
}

TEST_F(Fields, BindingThatFiltersOrRefusesKeepsWhatTheUserTyped) {
  // At most five characters; letters are stored upper-case.
  Editing f(Form{.filter = [](const QString&, const QString& next) -> std::optional<QString> {
    if (next.size() > 5) return std::nullopt;
    return next.toUpper();
  }});
  f.focusA();
  f.h->type("абв");
  EXPECT_EQ(f.out->a, "АБВ");
  f.h->type("гдеж");  // the sixth character and after are refused
  EXPECT_EQ(f.out->a, "АБВГД");
  EXPECT_TRUE(f.h->dumpTree().contains("TextField \"АБВГД\""));
  f.h->key(Qt::Key_Left);
  f.h->key(Qt::Key_Backspace);  // the caret stayed where the user left it
  EXPECT_EQ(f.out->a, "АБВД");
  f.h->key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.out->a, "АБВГД");
}

TEST_F(Fields, DigitsOnlyRefusesOtherCharactersTypedOrPasted) {
  Editing f(Form{.keyboard = FieldOpts::Keys::Digits});
  f.focusA();
  f.h->type("1a2б3 ");
  EXPECT_EQ(f.out->a, "123");
  QGuiApplication::clipboard()->setText("4-5x6");
  f.h->key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(f.out->a, "123456");
}

TEST_F(Fields, UndoAndRedoStepByWords) {
  Editing f;
  f.focusA();
  f.h->type("привет мир");
  f.h->key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.out->a, "привет ");
  f.h->key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.out->a, "");
  EXPECT_TRUE(f.h->find("Сообщение")) << "the hint follows an undo";
  f.h->key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(f.out->a, "привет ");
  f.h->key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(f.out->a, "привет мир");
  f.h->type("!");
  f.h->key(Qt::Key_Y, Qt::ControlModifier);  // a new edit drops what could be redone
  EXPECT_EQ(f.out->a, "привет мир!");
}

TEST(EditCore, GraphemeAndWordMovesOverCyrillicAndEmoji) {
  EditCore e;
  const QString thumbs = QString::fromUtf8("👍🏽");
  const QString family = QString::fromUtf8("👨‍👩‍👧");
  e.insert("Привет, мир " + thumbs + family + " ёж");
  const int end = int(e.text.size());
  e.left(false, true);
  EXPECT_EQ(e.text.mid(e.cursor), "ёж") << "a word back lands on the start of the word";
  e.left(false);
  e.left(false);
  EXPECT_EQ(e.text.mid(e.cursor), family + " ёж") << "the family emoji is one step";
  e.left(false);
  EXPECT_EQ(e.text.mid(e.cursor), thumbs + family + " ёж") << "so is the thumb with its skin tone";
  e.setCursor(0);
  e.right(false, true);
  EXPECT_EQ(e.text.left(e.cursor), "Привет");
  e.right(false, true);
  EXPECT_EQ(e.text.left(e.cursor), "Привет, мир");
  e.setCursor(end);
  e.backspace();
  e.backspace();
  EXPECT_TRUE(e.text.endsWith(family + " ")) << "backspace removes whole letters";
  e.backspace();
  e.backspace();
  EXPECT_TRUE(e.text.endsWith(thumbs)) << "and a whole emoji";
  e.backspace(true);
  EXPECT_EQ(e.text, "Привет, ") << "a word back goes over the emoji and spaces to the word before";
  e.left(true, true);
  EXPECT_EQ(e.selected(), "Привет, ");
}

TEST_F(Fields, WordMovesAndSelectionFromTheKeyboard) {
  Editing f;
  f.focusA();
  f.h->type("один два три");
  f.h->key(Qt::Key_Left, Qt::ControlModifier);
  f.h->key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
  f.h->type("2");
  EXPECT_EQ(f.out->a, "один 2три");
  f.h->key(Qt::Key_Home);
  f.h->key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(f.out->a, " 2три");
}

TEST_F(Fields, InputMethodTextCommitsIntoTheValue) {
  Editing f;
  f.focusA();
  f.h->input().inputMethod("", "при");
  f.h->settle();
  EXPECT_EQ(f.out->a, "") << "text still being composed is not the value yet";
  f.h->input().inputMethod("привет", "");
  f.h->settle();
  EXPECT_EQ(f.out->a, "привет");
}

TEST_F(Fields, FocusIsSettableFromCodeAndMovesWithTab) {
  Editing f;
  EXPECT_EQ(f.h->tree().focused(), nullptr);
  f.h->type("x");
  EXPECT_EQ(f.out->a, "") << "no input takes keys without focus";
  f.h->key(Qt::Key_Tab);
  EXPECT_TRUE(f.out->fa);
  f.h->type("a");
  f.h->key(Qt::Key_Tab);
  EXPECT_FALSE(f.out->fa);
  EXPECT_TRUE(f.out->fb);
  f.h->type("b");
  EXPECT_EQ(f.out->a, "a");
  EXPECT_EQ(f.out->b, "b");
  f.h->key(Qt::Key_Backtab);
  EXPECT_TRUE(f.out->fa);
  f.h->key(Qt::Key_Escape);
  EXPECT_FALSE(f.out->fa) << "Esc leaves the input when nothing is presented";
  EXPECT_EQ(f.h->tree().focused(), nullptr);
}

// Ink of the text in a found input: dark grey pixels only, so that the
// tinted caret does not count.
int textInk(Harness& h, const Found& f) {
  QImage img = h.image();
  double k = img.width() / 390.0;
  QRect r = QRectF(f.frame.topLeft() * k, f.frame.bottomRight() * k).toRect();
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      QColor c = img.pixelColor(x, y);
      if (c.red() < 110 && c.green() < 110 && c.blue() < 110 && std::abs(c.red() - c.blue()) < 30) ++n;
    }
  return n;
}

TEST_F(Fields, TheLetterBeforeTheCaretStaysInViewAtTheEndOfALongLine) {
  // Blanks push the start out of view, so what shows at the end is only
  // what the scroll keeps. A right-to-left word at the end of left-to-right
  // text puts the caret after it at the word's left edge.
  for (QString tail : {QStringLiteral("xyz"), QStringLiteral("\u05D0\u05D1\u05D2")}) {
    SCOPED_TRACE(tail.toStdString());
    Editing f;
    f.focusA();
    f.h->type("a" + QString(160, u' ') + tail);
    EXPECT_GT(textInk(*f.h, f.field("a")), 20) << "the last word shows";
  }
}

// The word at the caret shows whole in a one-line input longer than it is
// wide: typed last, or reached with End. A right-to-left word at the end of
// left-to-right text lies at the right end of the line while the caret after
// it sits at its left edge; only its last letter showed, and End changed
// nothing.
TEST_F(Fields, TheWordAtTheCaretShowsWholeAtTheEndOfALongLine) {
  const QString lead = QStringLiteral("\u2026 Long caption for the RTL test written in Latin ");
  struct Case {
    const char* what;
    QString last;  // the line's last word
    bool end;      // Home, then End
  } cases[] = {
      {"left-to-right word, typed", "written", false},
      {"right-to-left word, typed", QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), false},
      {"right-to-left word, End", QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Editing f;
    f.focusA();
    const QString text = lead + k.last;
    f.h->type(text);
    if (k.end) {
      f.h->key(Qt::Key_Home);
      f.h->key(Qt::Key_End);
    }
    const Found field = f.field("a");
    // The whole line as the input lays it out: the last word takes its
    // right end, whatever its direction.
    QTextLayout l(text, FieldOpts{}.font.qfont());
    QTextOption o;
    o.setWrapMode(QTextOption::NoWrap);
    l.setTextOption(o);
    l.beginLayout();
    QTextLine line = l.createLine();
    line.setLineWidth(1e7);
    l.endLayout();
    const double right = line.naturalTextWidth();
    const double left = right - QFontMetricsF(FieldOpts{}.font.qfont()).horizontalAdvance(k.last);
    ASSERT_GT(right, field.frame.width()) << "the line is longer than the input";
    // Where the line starts in the input, from where the caret shows.
    const QRectF caret = field.node->elem->focusable(*field.node)->caretRect();
    const double shift = caret.left() - line.cursorToX(int(text.size()));
    EXPECT_GE(left + shift, -0.5) << "the word's left edge shows";
    EXPECT_LE(right + shift, field.frame.width() + 0.5) << "the word's right edge shows";
    EXPECT_GE(caret.left(), -0.5);
    EXPECT_LE(caret.right(), field.frame.width() + 0.5);
  }
}

struct Composer {
  std::shared_ptr<Out> out;
  struct State {
    QString text;
    bool focused = false;
  };
  View body(Ctx<State>& c) const {
    out->a = c->text;
    out->fa = c->focused;
    return VStack({TextField(c.bind(&State::text), {.multiline = true, .focused = c.bind(&State::focused)}),
                   Text("Ответить").onTap([c] { c.set(&State::focused, true); }),
                   Text("Готово").onTap([c] { c.set(&State::focused, false); })});
  }
};

TEST_F(Fields, FocusFromCodeTakesTheKeys) {
  auto out = std::make_shared<Out>();
  mount(View(Composer{out}), {390, 400});
  h->tap("Ответить");
  EXPECT_NE(h->tree().focused(), nullptr);
  h->type("ок");
  EXPECT_EQ(out->a, "ок");
  h->tap("Готово");
  EXPECT_EQ(h->tree().focused(), nullptr);
  h->type("!");
  EXPECT_EQ(out->a, "ок");
}

TEST_F(Fields, ReturnSubmitsASingleLineAndShiftReturnAddsALineWhenAskedTo) {
  Editing single;
  single.focusA();
  single.h->type("ок");
  single.h->key(Qt::Key_Return);
  EXPECT_EQ(single.out->submits, 1);

  Editing multi(Form{.multiline = true, .enterSubmits = true});
  multi.focusA();
  multi.h->type("а");
  multi.h->key(Qt::Key_Return, Qt::ShiftModifier);
  multi.h->type("б");
  multi.h->key(Qt::Key_Return);
  EXPECT_EQ(multi.out->a, "а\nб");
  EXPECT_EQ(multi.out->submits, 1);
}

TEST_F(Fields, ClipboardCutCopyPaste) {
  Editing f;
  f.focusA();
  f.h->type("кот и пёс");
  f.h->key(Qt::Key_A, Qt::ControlModifier);
  f.h->key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "кот и пёс");
  f.h->key(Qt::Key_Tab);
  f.h->key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(f.out->b, "кот и пёс");
  f.h->key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
  f.h->key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(f.out->b, "кот и ");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "пёс");
}

TEST_F(Fields, MouseSelectsByDragAndByDoubleClick) {
  Editing f;
  f.focusA();
  f.h->type("раз два три");
  QRectF r = f.field("a").frame;
  // Drag from the start to past the end selects everything.
  f.h->drag(r.topLeft() + QPointF(1, r.height() / 2), QPointF(r.right() - 2, r.center().y()), 400, 8);
  f.h->type("X");
  EXPECT_EQ(f.out->a, "X");
  f.h->type(" слово Y");
  f.h->advance(1000);
  auto word = f.h->dumpTree();
  // A double click on the middle word selects it.
  QRectF fr = f.field("a").frame;
  QFontMetricsF fm(Font::system(16).qfont());
  double x = fr.left() + fm.horizontalAdvance("X с");
  f.h->input().press(QPointF(x, fr.center().y()));
  f.h->input().release(QPointF(x, fr.center().y()));
  f.h->advance(50);
  f.h->input().press(QPointF(x, fr.center().y()));
  f.h->input().release(QPointF(x, fr.center().y()));
  f.h->settle();
  f.h->type("Z");
  EXPECT_EQ(f.out->a, "X Z Y") << qPrintable(word);
}

}  // namespace
