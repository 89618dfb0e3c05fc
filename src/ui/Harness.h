#pragma once
// ui::Harness: mounts a view at a window size and scale, on the offscreen
// platform, with the pinned fonts and a virtual clock, and answers questions
// about the laid-out tree.
//
//   ui::Harness h(LoginView{}, {.size = {390, 844}});
//   auto title = h.find("Kelvo");           // frame, text, enabled, visible
//   EXPECT_EQ(title.frame.height(), ...);
//   h.advance(2500);                         // timers, tasks, rebuilds
//   h.png("/tmp/login.png");
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "async/Clock.h"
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
// The topmost tap handler at a window point, if any.
const std::function<void()>* hitTap(const Tree& t, QPointF at);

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

  // Taps the topmost tap handler under the centre of f (or of the found text).
  bool tap(const Found& f);
  bool tap(const QString& text) { return tap(find(text)); }

  QString dumpTree();
  QImage image();
  bool png(const QString& path);

 private:
  Options o_;
  std::unique_ptr<async::ScopedVirtualClock> scoped_;
  async::VirtualClock* vc_ = nullptr;
  std::unique_ptr<Tree> tree_;
};

}  // namespace ui
