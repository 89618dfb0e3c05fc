// The shared form controls on the view layer: sheet header, primary button,
// confirmation dialog and the pill background, against their layout rules.
#include "core/AppVm.h"
#include "core/Palette.h"
#include "support/Account.h"
#include "support/Screen.h"
#include "ui/Fixture.h"
#include "shell/Forms.h"

using namespace uitest;
using namespace shell;
namespace P = core::P;

namespace {

class Controls : public uitest::Fixture, protected testsupport::Account {
 protected:

  std::unique_ptr<Harness> mountWithVm(View v, Insets safe = {47, 0, 34, 0}) {
    Harness::Options o = testsupport::phone({.safeArea = safe});
    o.env.setObject<core::AppVm>(vm.get());
    return std::make_unique<Harness>(std::move(v), o);
  }
  static std::vector<Found> named(Harness& h, const char* name) {
    return h.findAll([name](const Node& n) { return n.name() == name; });
  }
};

TEST_F(Controls, FullSheetHeaderAndContent) {
  int closed = 0;
  for (bool withAction : {false, true}) {
    auto h = mountWithVm(FullSheet{"Маркет", [&] { ++closed; }, withAction ? box(22, 22) : View(), Text("тело").id("body")});
    auto close = named(*h, "RoundBtn");
    ASSERT_EQ(close.size(), 1u);
    // Header padded 10 on every side: the close button at (10, 10) below the safe area.
    EXPECT_EQ(close[0].frame, QRectF(10, 47 + 10, 42, 42));
    // The title stays centred with or without an action.
    auto title = h->find("Маркет");
    EXPECT_NEAR(title.frame.center().x(), 195, 0.01) << withAction;
    EXPECT_NEAR(title.frame.center().y(), 47 + 10 + 21, 0.01);
    // Content right under the header, at the top.
    EXPECT_DOUBLE_EQ(frameOf(*h, "body").top(), 47 + 62);
    EXPECT_TRUE(h->dumpTree().contains("Text \"Маркет\" 18 bold lines<=1 #FFFFFF")) << qPrintable(h->dumpTree());
    EXPECT_TRUE(h->tap(close[0]));
  }
  EXPECT_EQ(closed, 2);

  auto h = mountWithVm(FullSheet{"Маркет", [] {}, View(), Text("тело")});
  auto bg = h->findAll([](const Node& n) {
    QString d;
    if (n.name() != "Shape") return false;
    n.elem->describe(n, d);
    return d == " Rectangle fill #000000";
  });
  ASSERT_EQ(bg.size(), 1u);
  EXPECT_EQ(bg[0].frame, QRectF(0, 0, 390, 844));  // under the safe areas too
  // The toast is the root view's, above every cover (RootTest): never the sheet's own.
  vm->toast = QString("Сохранено");
  h->settle();
  EXPECT_TRUE(named(*h, "Toast").empty());
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/fullsheet.png");
}

TEST_F(Controls, PrimaryButtonStates) {
  int taps = 0;
  for (bool enabled : {true, false}) {
    mount(VStack({View(PrimaryBtn{"Продолжить", enabled, P::blue(), [&] { ++taps; }}).id("b"), Spacer()}).padding(16), {390, 200});
    QRectF f = frameOf(*h, "b");
    auto label = h->find("Продолжить");
    EXPECT_EQ(f.left(), 16);
    EXPECT_EQ(f.width(), 390 - 32);
    EXPECT_DOUBLE_EQ(f.height(), label.frame.height() + 28);
    EXPECT_DOUBLE_EQ(label.frame.top(), f.top() + 14);
    EXPECT_NEAR(label.frame.center().x(), f.center().x(), 0.01);
    QString dump = h->dumpTree();
    if (enabled) {
      EXPECT_TRUE(dump.contains("RoundedRectangle(14) fill " + colorName(P::blue())));
      EXPECT_TRUE(dump.contains("\"Продолжить\" 16 bold #FFFFFF"));
    } else {
      EXPECT_TRUE(dump.contains("RoundedRectangle(14) fill " + colorName(P::card2())));
      EXPECT_TRUE(dump.contains("\"Продолжить\" 16 bold " + colorName(P::muted())));
    }
    // Held, an enabled button dims as a plain button does; a disabled one keeps its own look.
    h->input().press(label.frame.center());
    h->settle();
    EXPECT_EQ(h->dumpTree().contains("Opacity 0.2"), enabled);
    EXPECT_FALSE(h->dumpTree().contains("Opacity 0.4"));
    h->input().release(label.frame.center());
    h->advance(400);
    EXPECT_EQ(h->tap(label), enabled);
  }
  EXPECT_EQ(taps, 2);
}

TEST_F(Controls, ConfirmDialogCardAndTaps) {
  int cancel = 0, ok = 0;
  auto h = mountWithVm(ConfirmDialog{"Удалить сообщение у всех?", "Удалить", [&] { ++cancel; }, [&] { ++ok; }});
  auto card = h->findAll([](const Node& n) {
    QString d;
    if (n.name() != "Background") return false;
    return n.kids.size() == 2 && n.kids[1]->elem && (n.kids[1]->elem->describe(*n.kids[1], d), d.contains("RoundedRectangle(20) fill"));
  });
  ASSERT_EQ(card.size(), 1u);
  QRectF c = card[0].frame;
  EXPECT_EQ(c.width(), 320);  // at most 320 wide, and the spacer makes it take that
  EXPECT_NEAR(c.center().x(), 195, 0.01);
  auto question = h->find("Удалить сообщение у всех?");
  auto no = h->find("Отмена");
  auto yes = h->find("Удалить");
  EXPECT_DOUBLE_EQ(question.frame.left(), c.left() + 20);
  EXPECT_DOUBLE_EQ(question.frame.top(), c.top() + 20);
  // Buttons at the trailing edge, 8 apart, 18 below the question.
  EXPECT_DOUBLE_EQ(yes.frame.right(), c.right() - 20 - 18);
  EXPECT_DOUBLE_EQ(no.frame.right() + 16 + 8 + 18, yes.frame.left());
  EXPECT_DOUBLE_EQ(no.frame.top(), question.frame.bottom() + 18 + 10);
  EXPECT_DOUBLE_EQ(c.bottom(), yes.frame.bottom() + 10 + 20);
  QString dump = h->dumpTree();
  EXPECT_TRUE(dump.contains("Rectangle fill #8C000000"));  // the scrim, black at 0.55
  EXPECT_TRUE(dump.contains("Capsule fill " + colorName(P::red())));

  EXPECT_FALSE(h->tap(question));  // inside the card: nothing
  EXPECT_TRUE(h->tap(no));
  EXPECT_TRUE(h->tap(yes));
  Found scrim;
  scrim.node = h->tree().root();
  scrim.frame = QRectF(0, 0, 10, 10);  // under the status bar: the scrim reaches there too
  EXPECT_TRUE(h->tap(scrim));
  EXPECT_EQ(cancel, 2);
  EXPECT_EQ(ok, 1);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/confirm.png");
}

// Esc over a dialog laid on a full-screen sheet in a cover: the dialog
// goes, the sheet stays; the next Esc closes the sheet.
TEST_F(Controls, EscCancelsAConfirmDialogBeforeTheCoverItLiesOn) {
  struct Asking {
    int* cancels;
    struct State {
      bool cover = true, asking = true;
    };
    View body(Ctx<State>& c) const {
      int* n = cancels;
      return Text("Экран").fullScreenCover(c.bind(&State::cover), [c, n] {
        return ZStack({View(FullSheet{"Комментарии", [c] { c.set(&State::cover, false); }, View(), Text("тело")}),
                       when(c->asking, ConfirmDialog{"Удалить комментарий?", "Удалить",
                                                     [c, n] {
                                                       ++*n;
                                                       c.set(&State::asking, false);
                                                     },
                                                     [] {}})});
      });
    }
  };
  int cancels = 0;
  auto h = mountWithVm(View(Asking{&cancels}));
  ASSERT_TRUE(h->find("Удалить комментарий?"));
  EXPECT_TRUE(h->dismiss());
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(h->find("Удалить комментарий?"));
  EXPECT_TRUE(h->find("Комментарии")) << "Esc closed the sheet under the dialog";
  EXPECT_TRUE(h->dismiss());
  EXPECT_FALSE(h->find("Комментарии"));
  EXPECT_TRUE(h->find("Экран"));
}

// Return confirms a card, Esc cancels it, also while a field of the form
// under it has the focus: the field does not submit again.
TEST_F(Controls, ReturnConfirmsACardAndEscCancelsItOverAFocusedField) {
  struct Row {
    int key;
    Qt::KeyboardModifiers mods;
    int oks, cancels;
  };
  for (const Row& r : {Row{Qt::Key_Return, {}, 1, 0}, Row{Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
                       Row{Qt::Key_Escape, {}, 0, 1}}) {
    struct Asking {
      int *submits, *oks, *cancels;
      struct State {
        QString price = QStringLiteral("150");
        bool focus = true, asking = false;
      };
      View body(Ctx<State>& c) const {
        int *s = submits, *o = oks, *n = cancels;
        View field = View(Field{.text = c.bind(&State::price),
                                .hint = "Цена",
                                .onSubmit =
                                    [c, s] {
                                      ++*s;
                                      c.set(&State::asking, true);
                                    },
                                .focused = c.bind(&State::focus)});
        return ZStack({VStack({field, Spacer()}),
                       when(c->asking, ConfirmDialog{"Выставить за 150 ЦЮ?", "Выставить",
                                                     [c, n] {
                                                       ++*n;
                                                       c.set(&State::asking, false);
                                                     },
                                                     [c, o] {
                                                       ++*o;
                                                       c.set(&State::asking, false);
                                                     }})});
      }
    };
    int submits = 0, oks = 0, cancels = 0;
    auto h = mountWithVm(View(Asking{&submits, &oks, &cancels}));
    h->key(Qt::Key_Return);  // the form asks
    ASSERT_TRUE(h->find("Выставить за 150 ЦЮ?"));
    h->key(r.key, r.mods);
    EXPECT_EQ(oks, r.oks) << r.key;
    EXPECT_EQ(cancels, r.cancels) << r.key;
    EXPECT_EQ(submits, 1) << "the field under the card submitted again";
    EXPECT_EQ(bool(h->find("Выставить за 150 ЦЮ?")), r.oks + r.cancels == 0);
  }
}

// A multi-line field shows all of its hint; a one-line field cuts its hint
// to one line.
TEST_F(Controls, AFieldOfSeveralLinesShowsAllOfItsHint) {
  const QString hint = QStringLiteral("start - Начать\nhelp - Помощь");
  for (bool multiline : {false, true}) {
    QString text;
    Binding<QString> b([&] { return text; }, [&](QString v) { text = v; });
    auto h = mountWithVm(View(Field{.text = b, .hint = hint, .multiline = multiline}).frame({.width = 300}));
    const auto shown = h->find(hint);
    ASSERT_TRUE(shown) << multiline;
    const double line = h->find(hint).frame.height() / (multiline ? 2 : 1);
    EXPECT_NEAR(line, 19, 3) << multiline;  // one 16-point line each
  }
}

TEST_F(Controls, PillBackground) {
  mount(pillBG(Text("Папки").padding(Horizontal, 12).padding(Vertical, 6), Capsule()).id("p"));
  QString dump = h->dumpTree();
  EXPECT_TRUE(dump.contains(QRegularExpression("ClipShape (#p )?Capsule")));
  // Layers take the size of the padded text.
  auto label = h->find("Папки");
  EXPECT_DOUBLE_EQ(frameOf(*h, "p").width(), label.frame.width() + 24);
}

// The pill's ground (its fill with the outline) is drawn once and then
// copied: wherever it falls, at any scale and size, on whatever lies under
// it, the first time and when copied, it looks as the shape filled with the
// pill colour, the content over it and the outline over both, cut to the
// shape.
TEST_F(Controls, PillLooksAsItsShapeFilledAndOutlinedUnderItsContent) {
  struct Case {
    Shape shape;
    double scale, at;
    QString text;
  };
  const Case cases[] = {{Capsule(), 2, 6, "Папки"},           {Capsule(), 2, 6.3, "Изм."},
                        {Capsule(), 1, 5.5, "Готово"},        {Capsule(), 3, 7.25, "Папки"},
                        {RoundedRectangle(24), 2, 6.5, "Поиск"}, {RoundedRectangle(24), 1.5, 6, "Ответить"},
                        {Rectangle(), 2, 6.3, "Папки"}};
  auto face = [](const QString& text) {
    return View(Text(text).font(Font::system(16, Weight::Bold)).foreground(P::text()).padding(Insets{10, 18, 10, 18}));
  };
  auto shot = [](View v, const Case& c) {
    View scene = ZStack(align::topLeading,
                        {Rectangle().fill(LinearGradient{.stops = {{0, QColor(20, 30, 90)}, {1, QColor(200, 120, 40)}}}),
                         std::move(v).offset(c.at, c.at)});
    return Harness(scene, testsupport::window({{200, 120}, c.scale})).image();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 scale %2 at %3 %4").arg(c.shape.name()).arg(c.scale).arg(c.at).arg(c.text).toStdString());
    const Shape& s = c.shape;
    const QImage want = shot(face(c.text).background(s.fill(P::pill())).overlay(s.stroke(P::line2(), 1)).clipShape(s), c);
    const QImage first = shot(pillBG(face(c.text), s), c);
    shot(pillBG(face(c.text), s), c);  // asked again: copied from here on
    const QImage again = shot(pillBG(face(c.text), s), c);
    ASSERT_EQ(first.size(), want.size());
    EXPECT_TRUE(first == want);
    EXPECT_TRUE(again == want);
  }
}


// A capped binding cuts what is written through it (typing or a paste) at
// n characters as the user sees them, never splitting an emoji or a letter
// with its accent, and passes shorter texts whole.
TEST(Capped, CutsWhatIsWrittenAtVisibleCharacters) {
  struct Case {
    QString written, kept;
  };
  const Case cases[] = {
      {"абвгдеж", "абвгд"},
      {"аб", "аб"},
      {QString::fromUtf8("👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽"), QString::fromUtf8("👍🏽👍🏽👍🏽👍🏽👍🏽")},
      {QString::fromUtf8("е\u0301е\u0301е\u0301е\u0301е\u0301е\u0301"), QString::fromUtf8("е\u0301е\u0301е\u0301е\u0301е\u0301")},
  };
  for (const auto& k : cases) {
    QString v;
    ui::Binding<QString> b([&] { return v; }, [&](QString s) { v = s; });
    capped(b, 5).set(k.written);
    EXPECT_EQ(v, k.kept) << k.written.toStdString();
  }
}

}  // namespace
