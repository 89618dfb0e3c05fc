// The keyboard beyond text inputs: Tab through the fields and buttons of the
// top layer, the ring around the control it is on, Space and Return on it,
// dialogs that keep Tab inside them, a form's main button on Return, and
// keys taken from under the layers.
#include <gtest/gtest.h>

#include <QPainter>

#include "Fixture.h"
#include "ui/Frame.h"
#include "ui/Keys.h"

using namespace ui;
using namespace uitest;
using Focus = uitest::Fixture;

namespace {

const QColor kTint(0x3E, 0x8E, 0xF7);  // the default theme's tint

struct Log {
  QStringList taps;
  int below = 0, above = 0;  // media keys taken under the layers, and by the root's own handler
};

View btn(const QString& title, std::shared_ptr<Log> log, std::function<void()> also = {}, double w = 120) {
  return Button(Text(title).frame(w, 36).background(RoundedRectangle(10).fill(QColor(60, 60, 60))), [log, title, also] {
    log->taps << title;
    if (also) also();
  });
}

// A screen with a button that opens a sheet holding a field, two buttons, a
// switch and a button that lays a dialog over the sheet as an ordinary view.
struct Screen {
  std::shared_ptr<Log> log;
  struct State {
    bool sheet = false, card = false, on = false;
    QString text;
  };
  View body(Ctx<State>& c) const {
    auto log = this->log;
    auto sheet = [c, log] {
      Binding<bool> on([c] { return c->on; }, [c, log](bool v) {
        log->taps << (v ? "on" : "off");
        c.set(&State::on, v);
      });
      View form = VStack({.spacing = 12},
                         {
                             Text("Лист"),
                             TextField(c.bind(&State::text), {.hint = "Подпись"}).frame({.width = 200}).id("field"),
                             btn("Первая", log).id("first"),
                             btn("Вторая", log).id("second"),
                             Toggle(on, Text("Скрыть")).frame({.width = 200}).id("switch"),
                             btn("Спросить", log, [c] { c.set(&State::card, true); }).id("ask"),
                         })
                      .padding(20);
      auto close = [c, log](const char* what) {
        return [c, log, what] {
          log->taps << what;
          c.set(&State::card, false);
        };
      };
      View dialog = dialogKeys(ZStack({Rectangle().fill(QColor(0, 0, 0, 140)).onTap(close("scrim")).tabStop(false),
                                       HStack({btn("Отмена", log, close("cancel"), 90).id("cancel"),
                                               btn("Удалить", log, close("ok"), 90).id("ok")})
                                           .padding(20)
                                           .background(RoundedRectangle(16).fill(QColor(40, 40, 40)))}),
                               close("ok"), close("cancel"));
      return View(ZStack(align::top, {form, when(c->card, dialog)}));
    };
    View screen = VStack({btn("Открыть", log, [c] { c.set(&State::sheet, true); }).id("open"), Spacer()})
                      .padding(20)
                      .frame({.maxWidth = inf, .maxHeight = inf})
                      .sheet(c.bind(&State::sheet), sheet);
    // The media keys: one handler of the root layer, one under any layer.
    screen = onKey(screen, [log](int k, Qt::KeyboardModifiers) {
      if (k != Qt::Key_MediaPlay) return false;
      ++log->above;
      return true;
    });
    return onKeyBelow(screen, [log](int k, Qt::KeyboardModifiers) {
      if (k != Qt::Key_MediaPlay && k != Qt::Key_MediaNext) return false;
      ++log->below;
      return true;
    });
  }
};

struct Fx {
  std::shared_ptr<Log> log = std::make_shared<Log>();
  std::unique_ptr<Harness> h;
  Fx() {
    h = std::make_unique<Harness>(View(Screen{log}), testsupport::window({{390, 700}, 2}));
    h->settle();
  }
  // Which view (by id) the keyboard is on: a control's ring or an input's caret.
  QString on() {
    h->settle();
    Node* n = h->tree().controlFocus() ? h->tree().controlFocus() : h->tree().focused();
    for (; n; n = n->parent)
      if (n->id.set) return n->id.s;
    return {};
  }
  void openSheet() {
    ASSERT_TRUE(h->tap(h->findId("open")));
    h->advance(500);
    ASSERT_TRUE(h->find("Лист"));
  }
  QRectF frame(const char* id) { return h->findId(id).frame; }
};

// How many pixels of the tint lie along the top and bottom edges of the
// ring laid 1 to 3 points around r.
int ringPixels(const QImage& img, const QRectF& r) {
  const double k = img.devicePixelRatio();
  auto near = [](QRgb p) {
    return std::abs(qRed(p) - kTint.red()) < 40 && std::abs(qGreen(p) - kTint.green()) < 40 &&
           std::abs(qBlue(p) - kTint.blue()) < 40;
  };
  int n = 0;
  for (double x = r.left() + 12; x < r.right() - 12; x += 1) {
    if (near(img.pixel(int(x * k), int((r.top() - 2) * k)))) ++n;
    if (near(img.pixel(int(x * k), int((r.bottom() + 2) * k)))) ++n;
  }
  return n;
}

// What the text input under the view of this id holds.
QString inputText(Harness& h, const char* id) {
  const QRectF at = h.findId(id).frame;
  for (const Found& f : h.findAll([](const Node& n) { return n.name() == "TextField"; }))
    if (at.contains(f.frame.center())) return f.text;
  ADD_FAILURE() << "no text input in " << id;
  return {};
}

// The whole tree painted at once, on the calling thread, over black.
QImage wholePaint(Tree& t, double scale) {
  const Size s = t.size();
  QImage img(int(s.w * scale), int(s.h * scale), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(scale);
  img.fill(Qt::black);
  QPainter p(&img);
  t.paint(p, QRectF(0, 0, s.w, s.h), scale);
  return img;
}

}  // namespace

// The gift shop's case in small: from the field Tab goes through the
// buttons and the switch, round to the field; Shift+Tab goes back; the ring
// is drawn around the control it is on and follows it; Space and Return tap
// it; nothing under the sheet is ever reached; a click takes the ring away.
TEST_F(Focus, TabGoesThroughTheFieldsAndButtonsOfTheTopSheetRoundTheEnds) {
  Fx f;
  Harness& h = *f.h;
  // Nothing presented: Tab reaches the screen's own button, Esc leaves it.
  ASSERT_TRUE(h.key(Qt::Key_Tab));
  EXPECT_EQ(f.on(), "open");
  EXPECT_GT(ringPixels(h.image(), f.frame("open")), 100);
  h.key(Qt::Key_Escape);
  EXPECT_EQ(h.tree().controlFocus(), nullptr);

  f.openSheet();
  const QStringList forward = {"field", "first", "second", "switch", "ask", "field", "first"};
  for (const QString& want : forward) {
    ASSERT_TRUE(h.key(Qt::Key_Tab));
    EXPECT_EQ(f.on(), want) << "forward";
  }
  const QStringList back = {"field", "ask", "switch"};
  for (const QString& want : back) {
    ASSERT_TRUE(h.key(Qt::Key_Backtab));
    EXPECT_EQ(f.on(), want) << "backward";
  }
  // Shift+Tab, as some keyboards send it, goes back too.
  h.key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(f.on(), "second");

  // The ring lies around the control it is on, and only there.
  QImage img = h.image();
  h.png(QStringLiteral(KELVO_TEST_OUT) + "/focus-ring-sheet.png");
  EXPECT_GT(ringPixels(img, f.frame("second")), 100);
  EXPECT_EQ(ringPixels(img, f.frame("first")), 0);
  EXPECT_EQ(ringPixels(img, f.frame("open")), 0) << "the screen under the sheet is not reached";

  // Space and Return tap it; the switch flips.
  h.key(Qt::Key_Space);
  h.key(Qt::Key_Tab);
  h.key(Qt::Key_Return);
  h.key(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(f.log->taps, QStringList({"Открыть", "Вторая", "on", "off"}));
  EXPECT_EQ(f.on(), "switch") << "the keyboard stays on the control it tapped";

  // A click puts the keyboard where it lands: the ring goes.
  (void)h.tap(h.find("Лист"));
  h.settle();
  EXPECT_EQ(h.tree().controlFocus(), nullptr);
  EXPECT_EQ(ringPixels(h.image(), f.frame("switch")), 0);
}

// A dialog laid over the sheet keeps Tab to its buttons (not its dimmed
// area, not the sheet under it). Return taps the button the ring is on, so
// Return on "Отмена" cancels; with no ring Return is the main action, also
// while the sheet's field has the focus; Esc cancels and leaves the sheet.
TEST_F(Focus, ADialogKeepsTabInsideAndReturnDoesTheButtonTheRingIsOn) {
  Fx f;
  Harness& h = *f.h;
  f.openSheet();
  auto ask = [&] {
    f.log->taps.clear();
    ASSERT_TRUE(h.tap(h.findId("ask")));
    h.settle();
    ASSERT_TRUE(h.findId("cancel"));
    f.log->taps.clear();
  };
  ask();
  for (const QString& want : {"cancel", "ok", "cancel"}) {
    h.key(Qt::Key_Tab);
    EXPECT_EQ(f.on(), want);
  }
  h.key(Qt::Key_Return);
  h.settle();
  EXPECT_EQ(f.log->taps, QStringList({"Отмена", "cancel"}));
  EXPECT_FALSE(h.findId("cancel"));

  // No ring: Return is the main action, even with the field under the card focused.
  ASSERT_TRUE(h.tap(h.findId("field")));
  ask();
  EXPECT_EQ(f.on(), "field");
  h.key(Qt::Key_Return);
  h.settle();
  EXPECT_EQ(f.log->taps, QStringList({"ok"}));

  ask();
  h.key(Qt::Key_Escape);
  h.settle();
  EXPECT_EQ(f.log->taps, QStringList({"cancel"}));
  EXPECT_TRUE(h.find("Лист")) << "Esc closed the dialog, not the sheet";
}

// The frame repaints where the ring was and where it is: painted step by
// step it shows what a whole paint shows.
TEST_F(Focus, TheRingIsRepaintedWhereItWasAndWhereItGoes) {
  Fx f;
  Harness& h = *f.h;
  f.openSheet();
  FrameBuffer fb;
  h.tree().update();
  fb.paint(h.tree(), 2, Qt::black);
  for (int i = 0; i < 7; ++i) {
    h.key(i == 6 ? Qt::Key_Escape : Qt::Key_Tab);
    h.settle();
    const QRegion painted = fb.paint(h.tree(), 2, Qt::black);
    EXPECT_FALSE(painted.isEmpty()) << i;
    EXPECT_EQ(differingPixels(fb.image(), wholePaint(h.tree(), 2)), 0) << "step " << i;
  }
}

// A control below the fold of a scroll view is scrolled into sight when Tab
// reaches it.
TEST_F(Focus, TabScrollsTheControlItReachesIntoSight) {
  auto log = std::make_shared<Log>();
  std::vector<View> rows;
  for (int i = 0; i < 12; ++i) rows.push_back(btn("Кнопка " + QString::number(i), log).id(i));
  mount(ScrollView(VStack({.spacing = 40}, rows)), {300, 300});
  for (int i = 0; i < 12; ++i) h->key(Qt::Key_Tab);
  h->settle();
  const QRectF last = h->findId(11).frame;
  EXPECT_GE(last.top(), 0);
  EXPECT_LE(last.bottom(), 300);
  h->key(Qt::Key_Tab);  // round to the first
  h->settle();
  EXPECT_GE(h->findId(0).frame.top(), 0);
}

// Return that no input takes taps the form's main button: an input with a
// submit action submits instead; a disabled main button is not tapped.
TEST_F(Focus, ReturnTapsTheFormsMainButton) {
  struct Case {
    const char* what;
    bool submits;  // the field has a submit action
    bool enabled;  // the main button is enabled
    QStringList taps;
  } cases[] = {
      {"a field without a submit action", false, true, {"Сохранить"}},
      {"a field that submits", true, true, {"submit"}},
      {"a disabled main button", false, false, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto log = std::make_shared<Log>();
    auto text = std::make_shared<QString>();
    Binding<QString> b([text] { return *text; }, [text](QString s) { *text = s; });
    FieldOpts o{.hint = "Название"};
    if (k.submits) o.onSubmit = [log] { log->taps << "submit"; };
    mount(VStack({TextField(b, o).id("name"), btn("Отмена", log), btn("Сохранить", log).disabled(!k.enabled).defaultAction()}));
    ASSERT_TRUE(h->tap(h->findId("name")));
    h->type("Альбом");
    h->key(Qt::Key_Return);
    h->settle();
    EXPECT_EQ(log->taps, k.taps);
  }
}

// Keys the top layer leaves reach the handlers below it: a player's media
// keys work under an open sheet whose field has the focus, and the field
// keeps its text; with nothing presented the root's own handler comes first.
TEST_F(Focus, KeysFromBelowReachAHandlerUnderAnOpenSheet) {
  Fx f;
  Harness& h = *f.h;
  EXPECT_TRUE(h.key(Qt::Key_MediaPlay));
  EXPECT_EQ(f.log->above, 1);
  EXPECT_EQ(f.log->below, 0);
  f.openSheet();
  ASSERT_TRUE(h.tap(h.findId("field")));
  h.type("да");
  for (int k : {Qt::Key_MediaPlay, Qt::Key_MediaNext}) EXPECT_TRUE(h.key(k)) << k;
  EXPECT_EQ(f.log->above, 1) << "the root's own handler is under the sheet";
  EXPECT_EQ(f.log->below, 2);
  EXPECT_TRUE(h.dumpTree().contains("\"да\" focused")) << qPrintable(h.dumpTree());
  EXPECT_FALSE(h.key(Qt::Key_MediaStop)) << "a key nobody takes is left to the window";
}

// An alert takes Return for its main button: the last that does not cancel.
TEST_F(Focus, AnAlertsReturnIsItsMainButton) {
  struct S {
    std::shared_ptr<QStringList> log;
    struct State {
      bool shown = true;
    };
    View body(Ctx<State>& c) const {
      auto log = this->log;
      return Text("Экран").alert(c.bind(&State::shown), "Удалить?", "",
                                 {{.title = "Отмена", .action = [log] { *log << "cancel"; }, .role = AlertButton::Cancel},
                                  {.title = "Удалить", .action = [log] { *log << "delete"; }, .role = AlertButton::Destructive}});
    }
  };
  auto log = std::make_shared<QStringList>();
  mount(View(S{log}), {390, 600});
  h->settle();
  ASSERT_TRUE(h->find("Удалить?"));
  h->key(Qt::Key_Return);
  h->settle();
  EXPECT_EQ(*log, QStringList({"delete"}));
  EXPECT_FALSE(h->find("Удалить?"));
}

// A dialog over the sheet takes every key: what the sheet's focused field
// would have typed goes nowhere (a bot's name "Klab" once became "KZZ "
// under the delete dialog), Tab keeps to the dialog, Return and Esc are
// the dialog's. Once it goes, the field takes keys again.
TEST_F(Focus, KeysUnderADialogChangeNothingBeneath) {
  struct Case {
    const char* what;
    std::function<void(Harness&)> press;
    QStringList taps;  // what was tapped
    bool cardStays;
  } cases[] = {
      {"typing", [](Harness& h) { h.key(Qt::Key_Z, {}, "Z"); }, {}, true},
      {"input-method text", [](Harness& h) { h.input().inputMethod("ю"); }, {}, true},
      {"Space", [](Harness& h) { h.key(Qt::Key_Space, {}, " "); }, {}, true},
      {"Backspace", [](Harness& h) { h.key(Qt::Key_Backspace); }, {}, true},
      {"Ctrl+A, Delete", [](Harness& h) { h.key(Qt::Key_A, Qt::ControlModifier); h.key(Qt::Key_Delete); }, {}, true},
      {"Left", [](Harness& h) { h.key(Qt::Key_Left); }, {}, true},
      {"Tab", [](Harness& h) { h.key(Qt::Key_Tab); }, {}, true},
      {"Return", [](Harness& h) { h.key(Qt::Key_Return); }, {"ok"}, false},
      {"Esc", [](Harness& h) { h.key(Qt::Key_Escape); }, {"cancel"}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Fx f;
    Harness& h = *f.h;
    f.openSheet();
    ASSERT_TRUE(h.tap(h.findId("field")));
    h.type("Klab");
    ASSERT_TRUE(h.tap(h.findId("ask")));
    h.settle();
    ASSERT_TRUE(h.findId("cancel"));
    f.log->taps.clear();
    k.press(h);
    h.settle();
    EXPECT_EQ(f.log->taps, k.taps);
    EXPECT_EQ(inputText(h, "field"), "Klab");
    EXPECT_EQ(bool(h.findId("cancel")), k.cardStays);
    EXPECT_TRUE(h.find("Лист")) << "the sheet under the dialog stays";
    const QString on = f.on();
    EXPECT_TRUE(on.isEmpty() || on == "field" || on == "cancel" || on == "ok") << qPrintable(on);
    if (k.cardStays) {
      h.key(Qt::Key_Escape);
      h.settle();
      ASSERT_FALSE(h.findId("cancel"));
    }
    // The field takes keys again: the focus came back to it with the dialog gone.
    EXPECT_EQ(f.on(), "field");
    h.key(Qt::Key_End);
    h.type("!");
    EXPECT_EQ(inputText(h, "field"), "Klab!");
  }
}

// Once a dialog or sheet closes, the keyboard is back where it was on the
// layer under it, however it was taken from there: by Tab inside the dialog,
// or by the sheet's own field. What the layer's views did with it meanwhile
// (a click elsewhere) stands.
TEST_F(Focus, TheKeyboardGoesBackWhereItWasWhenALayerCloses) {
  struct Case {
    const char* what;
    std::function<void(Fx&)> before;  // puts the keyboard somewhere on the sheet, opens the dialog
    std::function<void(Fx&)> close;   // ... and closes it
    QString on;                       // where the keyboard is after
  } cases[] = {
      {"Tab into the dialog over a field, Esc",
       [](Fx& f) {
         ASSERT_TRUE(f.h->tap(f.h->findId("field")));
         ASSERT_TRUE(f.h->tap(f.h->findId("ask")));
         f.h->key(Qt::Key_Tab);
         ASSERT_EQ(f.on(), "cancel");
       },
       [](Fx& f) { f.h->key(Qt::Key_Escape); }, "field"},
      {"Tab into the dialog over a field, Return on Отмена",
       [](Fx& f) {
         ASSERT_TRUE(f.h->tap(f.h->findId("field")));
         ASSERT_TRUE(f.h->tap(f.h->findId("ask")));
         f.h->key(Qt::Key_Tab);
       },
       [](Fx& f) { f.h->key(Qt::Key_Return); }, "field"},
      {"the ring on the button that opened the dialog, Esc",
       [](Fx& f) {
         for (int i = 0; i < 12 && f.on() != "ask"; ++i) f.h->key(Qt::Key_Tab);
         ASSERT_EQ(f.on(), "ask");
         f.h->key(Qt::Key_Return);
         ASSERT_TRUE(f.h->findId("cancel"));
         f.h->key(Qt::Key_Tab);
       },
       [](Fx& f) { f.h->key(Qt::Key_Escape); }, "ask"},
      {"a click into the dialog over a field, the scrim closes it",
       [](Fx& f) {
         ASSERT_TRUE(f.h->tap(f.h->findId("field")));
         ASSERT_TRUE(f.h->tap(f.h->findId("ask")));
       },
       [](Fx& f) { f.h->tap(QPointF(380, 690)); }, "field"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Fx f;
    f.openSheet();
    k.before(f);
    f.h->settle();
    ASSERT_TRUE(f.h->findId("cancel")) << "the dialog is up";
    k.close(f);
    f.h->settle();
    ASSERT_FALSE(f.h->findId("cancel")) << "the dialog closed";
    EXPECT_EQ(f.on(), k.on);
    EXPECT_TRUE(f.h->find("Лист"));
  }
  // The sheet's own field had the keyboard; the sheet closes with Esc: the
  // ring is back on the button that opened it, and Tab goes on from there.
  Fx f;
  for (int i = 0; i < 4 && f.on() != "open"; ++i) f.h->key(Qt::Key_Tab);
  ASSERT_EQ(f.on(), "open");
  f.h->key(Qt::Key_Return);
  f.h->advance(500);
  ASSERT_TRUE(f.h->find("Лист"));
  ASSERT_TRUE(f.h->tap(f.h->findId("field")));
  f.h->key(Qt::Key_Escape);
  f.h->advance(500);
  ASSERT_FALSE(f.h->find("Лист"));
  EXPECT_EQ(f.on(), "open");
}

// A key held down is one press: Return's and Space's auto-repeat tap,
// submit and confirm nothing more (a held Return in a bot's name field sent
// a save with every repeat, each after the last one's answer), while a held
// Return still adds lines where Return adds a line, and other keys repeat.
TEST_F(Focus, AHeldKeyIsOnePress) {
  struct Form {
    std::shared_ptr<QStringList> log;
    struct State {
      QString name = "Бот", notes, search;
      bool card = false;
    };
    View body(Ctx<State>& c) const {
      auto log = this->log;
      auto tap = [log](const char* what, std::function<void()> also = {}) {
        return [log, what, also] {
          *log << what;
          if (also) also();
        };
      };
      View card = dialogKeys(VStack({Button(Text("Да").frame(80, 36), tap("ok", [c] { c.set(&State::card, false); })).id("ok")})
                                 .background(Rectangle().fill(QColor(40, 40, 40))),
                             tap("ok", [c] { c.set(&State::card, false); }), [c] { c.set(&State::card, false); });
      return ZStack({VStack({
                         TextField(c.bind(&State::name), {}).frame({.width = 200}).id("name"),
                         TextField(c.bind(&State::search), {.onSubmit = tap("search")}).frame({.width = 200}).id("search"),
                         TextField(c.bind(&State::notes), {.multiline = true, .maxLines = 8}).frame({.width = 200}).id("notes"),
                         Button(Text("Спросить").frame(120, 36), [c] { c.set(&State::card, true); }).id("ask"),
                         Button(Text("Сохранить").frame(120, 36), tap("save")).defaultAction().id("save"),
                     }),
                     when(c->card, card)});
    }
  };
  struct Case {
    const char* what;
    const char* focus;  // the view clicked first
    bool card;          // the dialog is up before the key goes down
    int key;
    QString text;
    QStringList taps;
    QChar types = {};  // what each press and repeat types into the focused field
  } cases[] = {
      {"Return on a form: its main button", "name", false, Qt::Key_Return, "\r", {"save"}},
      {"Return in a field that submits", "search", false, Qt::Key_Return, "\r", {"search"}},
      {"Return on a dialog over a form", "name", true, Qt::Key_Return, "\r", {"ok"}},
      {"Return in a multi-line field adds lines", "notes", false, Qt::Key_Return, "\r", {}, u'\n'},
      {"Space in a field types spaces", "notes", false, Qt::Key_Space, " ", {}, u' '},
      {"Space on the button the ring is on", "tab", false, Qt::Key_Space, " ", {"save"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto log = std::make_shared<QStringList>();
    mount(View(Form{log}), {300, 500});
    if (QString(k.focus) == "tab") {
      for (int i = 0; i < 5; ++i) h->key(Qt::Key_Tab);  // name, search, notes, ask, save
      h->settle();
      QString on;
      for (Node* n = h->tree().controlFocus(); n && on.isEmpty(); n = n->parent)
        if (n->id.set) on = n->id.s;
      ASSERT_EQ(on, "save");
    } else {
      ASSERT_TRUE(h->tap(h->findId(k.focus)));
    }
    if (k.card) {
      ASSERT_TRUE(h->tap(h->findId("ask")));
      if (QString(k.focus) != "tab") ASSERT_TRUE(h->tap(h->findId(k.focus))) << "the field under the dialog is focused";
      ASSERT_TRUE(h->findId("ok"));
    }
    h->hold(k.key, 20, {}, k.text);
    EXPECT_EQ(*log, k.taps);
    EXPECT_EQ(inputText(*h, "notes"), k.types.isNull() ? QString() : QString(21, k.types));
    EXPECT_EQ(inputText(*h, "name"), "Бот");
    // Let go and press again: a new press acts again.
    if (!k.taps.isEmpty() && !k.card) {
      h->key(k.key, {}, k.text);
      EXPECT_EQ(log->size(), 2);
    }
  }
}
