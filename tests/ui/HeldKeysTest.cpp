// A key held down in the real window host, fed as X delivers its repeats: a
// release and a press with one timestamp, which Qt marks as auto-repeat only
// when the press already waits in the queue as it handles the release. On a
// busy machine most pairs come unmarked; every key that acts (Return, keypad
// Enter, Space, Esc) still acts once per press, while typing keys, Backspace
// and the arrows repeat.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>

#include "support/Loop.h"
#include "ui/Fixture.h"
#include "ui/Keys.h"
#include "ui/Window.h"

using namespace uitest;

namespace {

// A conversation that Esc leaves, with a button that opens a profile sheet
// over it; the sheet holds a name field, a notes field, a switch and the
// form's main button.
struct Talk {
  std::shared_ptr<QStringList> log;
  struct State {
    bool conv = true, sheet = false, on = false;
    QString name = "Бот", notes;
  };
  View body(Ctx<State>& c) const {
    auto log = this->log;
    if (!c->conv) return Text("Список");
    auto sheet = [c, log] {
      Binding<bool> on([c] { return c->on; }, [c, log](bool v) {
        *log << (v ? "on" : "off");
        c.set(&State::on, v);
      });
      return VStack({.spacing = 12},
                    {
                        Text("Профиль"),
                        TextField(c.bind(&State::name), {}).frame({.width = 200}).id("name"),
                        TextField(c.bind(&State::notes), {.multiline = true, .maxLines = 4}).frame({.width = 200}).id("notes"),
                        Toggle(on, Text("На смене")).frame({.width = 200}).id("switch"),
                        Button(Text("Сохранить").frame(120, 36), [log] { *log << "save"; }).defaultAction().id("save"),
                    })
          .padding(20);
    };
    return VStack({Text("Беседа"), Button(Text("Профиль").frame(120, 36), [c] { c.set(&State::sheet, true); }).id("open"), Spacer()})
        .frame({.maxWidth = inf, .maxHeight = inf})
        .onBack([c, log] {
          *log << "left the conversation";
          c.set(&State::conv, false);
          return true;
        })
        .sheet(Binding<bool>([c] { return c->sheet; },
                             [c, log](bool v) {
                               if (!v) *log << "closed the profile";
                               c.set(&State::sheet, v);
                             }),
               sheet);
  }
};

// How the repeats of a held key reach the window.
enum class Repeats {
  Unmarked,     // a busy machine: each repeat a release and a press at one time, neither marked
  SomeMarked,   // every other pair marked by Qt, as on a machine under some load
  PressesOnly,  // presses alone, unmarked, with no release between (the key is never let go)
};

struct Shown {
  async::ScopedVirtualClock vc;
  std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
  Window w{View(Talk{log})};
  quint64 now = 1'000'000;  // X's time of the events, in ms
  Shown() {
    w.resize(390, 700);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    settle();
  }
  void settle(qint64 ms = 0) {
    for (int i = 0; i < 10; ++i) {
      async::drain();
      w.tree().update();
    }
    if (ms > 0) vc->advance(ms);
    for (int i = 0; i < 10; ++i) {
      async::drain();
      w.tree().update();
    }
  }
  void send(QEvent::Type type, int key, Qt::KeyboardModifiers mods, quint32 code, const QString& text, bool marked) {
    QKeyEvent e(type, key, mods, code, 0, 0, text, marked);
    e.setTimestamp(now);
    QGuiApplication::sendEvent(&w, &e);
  }
  // The key held down through `repeats` repeats 33 ms apart, then let go.
  void hold(int key, Qt::KeyboardModifiers mods, quint32 code, const QString& text, int repeats, Repeats how) {
    now += 150;  // a moment after whatever came before
    send(QEvent::KeyPress, key, mods, code, text, false);
    settle();
    for (int i = 0; i < repeats; ++i) {
      // The keyboard waits longer before its first repeat.
      const qint64 gap = i == 0 ? 500 : 33;
      now += quint64(gap);
      settle(gap);
      const bool marked = how == Repeats::SomeMarked && i % 2 == 0;
      if (how != Repeats::PressesOnly) send(QEvent::KeyRelease, key, mods, code, text, marked);
      send(QEvent::KeyPress, key, mods, code, text, marked);
    }
    now += 33;
    settle(33);
    send(QEvent::KeyRelease, key, mods, code, text, false);
    settle(400);
  }
  void click(const char* id) {
    auto f = collect(w.tree(), [id](const Node& n) { return n.id.set && n.id.s == id; });
    ASSERT_FALSE(f.empty()) << "no view " << id;
    QTest::mouseClick(&w, Qt::LeftButton, {}, f[0].frame.center().toPoint());
    settle(400);
  }
  QString text(const char* id) {
    auto f = collect(w.tree(), [id](const Node& n) { return n.id.set && n.id.s == id; });
    if (f.empty()) return "(none)";
    auto in = collect(w.tree(), [](const Node& n) { return n.name() == "TextField"; });
    for (const auto& x : in)
      if (f[0].frame.contains(x.frame.center())) return x.node->elem->text();
    return "(none)";
  }
  bool shows(const QString& t) {
    return !collect(w.tree(), [&t](const Node& n) { return n.elem && n.elem->text() == t; }).empty();
  }
};

TEST(HeldKeys, AKeyThatActsActsOncePerPressHoweverItsRepeatsCome) {
  struct Case {
    const char* what;
    const char* focus;  // the field clicked first; "tab" puts the ring on the switch
    int key;
    Qt::KeyboardModifiers mods;
    quint32 code;  // X's key code
    QString text;
    QStringList acts;
  } cases[] = {
      {"Return on a form: its main button", "name", Qt::Key_Return, {}, 36, "\r", {"save"}},
      {"keypad Enter on a form", "name", Qt::Key_Enter, Qt::KeypadModifier, 104, "\r", {"save"}},
      {"Space on the switch the ring is on", "tab", Qt::Key_Space, {}, 65, " ", {"on"}},
      {"Esc over a profile opened from a conversation", "", Qt::Key_Escape, {}, 9, "\x1b", {"closed the profile"}},
  };
  for (Repeats how : {Repeats::Unmarked, Repeats::SomeMarked, Repeats::PressesOnly})
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.what) + ", repeats " + std::to_string(int(how)));
      Shown s;
      s.click("open");
      ASSERT_TRUE(s.shows("Профиль"));
      if (QString(k.focus) == "tab") {
        for (int i = 0; i < 3; ++i) QTest::keyClick(&s.w, Qt::Key_Tab);  // name, notes, switch
        s.settle();
      } else if (*k.focus) {
        s.click(k.focus);
      }
      s.log->clear();
      s.hold(k.key, k.mods, k.code, k.text, 30, how);
      EXPECT_EQ(*s.log, k.acts);
      EXPECT_EQ(s.text("name"), QString(k.key == Qt::Key_Escape ? "(none)" : "Бот"));
      EXPECT_TRUE(s.shows("Беседа")) << "the conversation stays open";
      // Let go and pressed again a moment later: a new press acts again.
      if (k.key != Qt::Key_Escape) {
        s.hold(k.key, k.mods, k.code, k.text, 0, how);
        EXPECT_EQ(s.log->size(), 2);
      } else {
        s.hold(k.key, k.mods, k.code, k.text, 0, how);
        EXPECT_EQ(*s.log, QStringList({"closed the profile", "left the conversation"}));
      }
    }
}

// Typing keys, Backspace and the arrows repeat wherever they edit or move,
// whether Qt marks the repeats or not.
TEST(HeldKeys, TypingKeysRepeat) {
  for (Repeats how : {Repeats::Unmarked, Repeats::SomeMarked, Repeats::PressesOnly}) {
    SCOPED_TRACE(int(how));
    Shown s;
    s.click("open");
    s.click("notes");
    s.hold(Qt::Key_A, {}, 38, "a", 9, how);
    EXPECT_EQ(s.text("notes"), QString(10, u'a'));
    s.hold(Qt::Key_Left, {}, 113, {}, 4, how);  // the caret goes back five letters
    s.hold(Qt::Key_B, {}, 56, "b", 0, how);
    EXPECT_EQ(s.text("notes"), "aaaaabaaaaa");
    s.hold(Qt::Key_Right, {}, 114, {}, 1, how);
    s.hold(Qt::Key_Backspace, {}, 22, {}, 1, how);
    EXPECT_EQ(s.text("notes"), "aaaaabaaa") << "Backspace took the two letters before the caret";
    s.hold(Qt::Key_Return, {}, 36, "\r", 2, how);
    EXPECT_EQ(s.text("notes"), "aaaaab\n\n\naaa") << "a held Return adds lines where Return adds a line";
  }
}

// The window loses the keyboard while a key is down, and the key is let go
// elsewhere: its next press here is a press.
TEST(HeldKeys, AKeyLetGoElsewhereActsOnItsNextPress) {
  Shown s;
  s.click("open");
  s.click("name");
  s.log->clear();
  s.send(QEvent::KeyPress, Qt::Key_Return, {}, 36, "\r", false);
  s.settle();
  ASSERT_EQ(*s.log, QStringList({"save"}));
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QGuiApplication::sendEvent(&s.w, &out);
  s.now += 200;
  s.send(QEvent::KeyPress, Qt::Key_Return, {}, 36, "\r", false);
  s.settle();
  EXPECT_EQ(*s.log, QStringList({"save", "save"}));
  // Not told either (no focus change came): once the key has been silent
  // longer than any keyboard waits before repeating, a press is a press.
  s.now += 5000;
  s.send(QEvent::KeyPress, Qt::Key_Return, {}, 36, "\r", false);
  s.settle();
  EXPECT_EQ(*s.log, QStringList({"save", "save", "save"}));
}

}  // namespace
