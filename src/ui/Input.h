#pragma once
// Pointer, wheel, key and input-method events for a mounted tree: hit
// testing and the gesture arbitration. The window host and the test harness
// both feed events through one Input, so a test taps exactly as a user does.
//
// Time comes from async::clock(): the double-tap wait, the long press and
// scroll momentum run on timers, which a test steps with its virtual clock.
#include <QPointF>
#include <QString>
#include <memory>
#include <vector>

#include "ui/Node.h"
#include "ui/View.h"

namespace ui {

// The views under a window point, root first; the last is the topmost view
// that draws there (or has a content shape there).
struct Hit {
  std::vector<Node*> path;
  QPointF at;
  explicit operator bool() const { return !path.empty(); }
};
// With anyView, the deepest views whose frames hold the point, drawn or not
// (what a drag or a wheel turn in an empty part of a scroll view reaches).
Hit hitTest(const Tree& t, QPointF at, bool anyView = false);
// Lazy lists let hit testing skip the rows a point cannot reach (on by
// default); returns the previous setting. For comparisons in tests.
bool setNarrowHits(bool on);
// One step back, as Esc takes it: closes the top sheet, cover, alert or menu,
// else asks the visible onBack handlers. False when nothing went back.
bool goBack(Tree& t);
// Files dragged over or dropped at a window point: the deepest visible
// onDropFiles view there that takes any of them. dropFiles hands it those
// paths; both are false when no view takes them.
bool dropAccepts(Tree& t, QPointF at, const QStringList& paths);
bool dropFiles(Tree& t, QPointF at, const QStringList& paths);

class Input {
 public:
  // A single tap waits this long for a second one when the view also takes double taps.
  static constexpr qint64 kDoubleTapMs = 300;
  static constexpr double kTapSlop = 10;

  explicit Input(Tree& t);
  ~Input();

  void press(QPointF at, bool shift = false);
  void move(QPointF at);
  // True when a gesture took the press (a tap ran or waits for a second one, a drag ended).
  bool release(QPointF at);
  // The secondary button: opens what a long press there would open.
  bool rightClick(QPointF at);
  // d in points; positive y shows what lies above (the wheel turned away from the user).
  bool wheel(QPointF at, QPointF d, Qt::KeyboardModifiers mods = {});
  // A pinch: the factor since the last call; `end` closes the gesture.
  bool magnify(QPointF at, double factor, bool end = false);
  // `repeat`: sent by the key's auto-repeat while it is held.
  bool key(int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}, bool repeat = false);
  void inputMethod(const QString& commit, const QString& preedit = {});

  // What the pointer shows over a point: a hand over what a tap there
  // would reach (a button, a link), a text cursor over a text input.
  enum class Pointer { Arrow, Hand, Text };
  Pointer pointerAt(QPointF at);

  // Moves the focus to the next (or previous) text input of the top layer.
  bool focusNext(bool backwards = false);
  bool pendingTap() const;
  bool pressed() const;

 private:
  struct D;
  std::unique_ptr<D> d;
};

}  // namespace ui
