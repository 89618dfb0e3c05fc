#pragma once
// Hover: the views under a mouse pointer resting on the window.
//
//   row.onTap(open).hoverFill(QColor(255, 255, 255, 10))   // a highlight under the pointer
//   card.onHover([c](bool on) { c.set(&State::lit, on); })  // or a look of its own
//
// What counts as under the pointer is what a click there would reach: the
// views on the hit path of the point (the same hit testing as taps), on the
// topmost layer, enabled. A view is told true when the pointer comes over it
// and false when the pointer leaves it, leaves the window, or when what lies
// under a still pointer changes (a scroll moves another row there, a sheet
// opens over it). Views that went away are not told anything.
//
// Each tree has one Hover (Tree::hover()); the window feeds it mouse moves
// without a button held and the pointer leaving; touches never hover. A
// layout pass looks again on the next turn of the event loop, and only while
// the pointer is over the window: without a mouse nothing of this runs, and
// a hover change repaints only the views that show it.
#include <QPointF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class Tree;

class Hover {
 public:
  explicit Hover(Tree& t);
  ~Hover();
  Hover(const Hover&) = delete;
  Hover& operator=(const Hover&) = delete;

  // The mouse moved to `at` (window points) with no button held.
  void move(QPointF at);
  // The pointer left the window, or the window was hidden.
  void leave();
  // The tree was laid out again: what lies under a still pointer may have
  // changed. Looked at on the next turn of the event loop.
  void laidOut();

  // Where the pointer rests, if over the window.
  std::optional<QPointF> at() const { return at_; }
  // How many hover views are under it now.
  std::size_t count() const;

  // One view's part (kept on its node while it is mounted).
  struct Slot {
    std::function<void(bool)> fn;
    bool on = false;
  };

 private:
  void refresh();

  Tree& t_;
  std::optional<QPointF> at_;
  std::vector<std::weak_ptr<Slot>> on_;
  bool posted_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui
