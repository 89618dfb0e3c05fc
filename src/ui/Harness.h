#pragma once
// ui::Harness: mounts a view at a window size and scale, on the offscreen
// platform, with the pinned fonts and a virtual clock, and answers questions
// about the laid-out tree. Taps, drags, keys and typing go through the same
// hit testing and gesture arbitration as the real window (ui::Input).
//
//   ui::Harness h(LoginView{}, {.size = {390, 844}});
//   auto title = h.find("Kelvo");           // frame, text, enabled, visible
//   h.tap("Войти");  h.longPress(row);  h.drag({200, 600}, {200, 200});
//   h.type("привет");  h.key(Qt::Key_Return);
//   h.advance(2500);                         // timers, tasks, rebuilds
//   h.png("/tmp/login.png");
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "async/Clock.h"
#include "ui/Input.h"
#include "ui/Node.h"
#include "ui/View.h"

namespace ui {

struct Found {
  Node* node = nullptr;
  QRectF frame;   // in window points
  QString text;   // the text shown (after truncation), for Text views
  bool enabled = true;
  bool visible = false;
  explicit operator bool() const { return node != nullptr; }
};

// Shared by the harness and the window host.
QString dumpTree(const Node& root);
std::vector<Found> collect(const Tree& t, const std::function<bool(const Node&)>& pred);

class Harness {
 public:
  struct Options {
    Size size{390, 844};
    double scale = 2;
    Insets safeArea{};
    bool virtualClock = true;  // installs its own VirtualClock for its lifetime
    Env env{};
  };

  explicit Harness(View root, Options o);
  explicit Harness(View root) : Harness(std::move(root), Options{}) {}
  ~Harness();

  void setRoot(View v);
  void resize(Size s);
  Tree& tree() { return *tree_; }
  Input& input() { return *input_; }
  async::VirtualClock& clock() { return *vc_; }

  // Runs queued work and rebuilds until nothing is left; no time passes.
  void settle();
  // Moves the virtual clock forward, firing timers in order, then settles.
  void advance(qint64 ms);

  // The first Text showing or holding exactly `text`.
  Found find(const QString& text);
  // The first view given .id(key).
  Found findId(const Key& key);
  std::vector<Found> findAll(const QString& text);
  std::vector<Found> findAll(const std::function<bool(const Node&)>& pred);

  // A complete tap at the centre of f (or of the found text, or at a point):
  // press, release, and the double-tap wait when the view also takes double
  // taps. False when no gesture took it.
  bool tap(const Found& f) { return f && tap(f.frame.center()); }
  bool tap(const QString& text) { return tap(find(text)); }
  bool tap(QPointF at);
  bool doubleTap(const Found& f) { return f && doubleTap(f.frame.center()); }
  bool doubleTap(QPointF at);
  // Holds the press for ms (the clock moves), then lets go.
  bool longPress(const Found& f, qint64 ms = 600) { return f && longPress(f.frame.center(), ms); }
  bool longPress(QPointF at, qint64 ms = 600);
  bool rightClick(const Found& f) { return f && rightClick(f.frame.center()); }
  bool rightClick(QPointF at);
  // Presses at `from`, moves to `to` in even steps over ms, lets go.
  bool drag(QPointF from, QPointF to, qint64 ms = 160, int steps = 10);
  // A wheel turn at a point: dy > 0 shows what lies above.
  bool scroll(QPointF at, double dy, double dx = 0);
  bool scroll(const Found& f, double dy) { return f && scroll(f.frame.center(), dy); }
  // Wheels the scroll view under `at` by `step` until a Text `text` is fully
  // inside the window (false after maxSteps).
  bool scrollTo(const QString& text, QPointF at, double step = -200, int maxSteps = 400);
  bool pinch(QPointF at, double factor);
  // Types text into the focused input, one character at a time.
  void type(const QString& text);
  bool key(int key, Qt::KeyboardModifiers mods = {}, const QString& text = {});
  // A key held down: its press, then `repeats` auto-repeated presses, as a
  // keyboard sends them about 30 ms apart (the clock moves on between them,
  // so work started by the press may finish meanwhile).
  void hold(int key, int repeats, Qt::KeyboardModifiers mods = {}, const QString& text = {});
  // Closes the top sheet, cover, alert or menu (Esc).
  bool dismiss() { return key(Qt::Key_Escape); }

  QString dumpTree();
  QImage image();
  bool png(const QString& path);

 private:
  Options o_;
  std::unique_ptr<async::ScopedVirtualClock> scoped_;
  async::VirtualClock* vc_ = nullptr;
  std::unique_ptr<Tree> tree_;
  std::unique_ptr<Input> input_;
};

}  // namespace ui
