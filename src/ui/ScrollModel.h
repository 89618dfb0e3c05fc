#pragma once
// What a scroll view keeps between builds, shared with the lazy stacks inside
// it (ScrollView.cpp, LazyStack.cpp). Not for screens.
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "async/Clock.h"
#include "async/Task.h"
#include "ui/Node.h"
#include "ui/Scroll.h"

namespace ui {

struct RowLayers;

struct ScrollModel {
  Node* node = nullptr;
  Axis axis = Axis::V;
  double offset = 0, content = 0, viewport = 0;
  bool anchorBottom = false, pinned = false, started = false;
  bool atBottom = false, reported = false;
  std::function<void(bool)> onAtBottom;
  std::optional<std::pair<Key, ScrollAnchor>> want;
  int wantEnd = 0;  // 1: the end, -1: the top
  std::vector<Node*> lazies;
  double adjust = 0;  // shift of the rows a lazy stack keeps in place
  bool lazyChanged = false;
  std::function<async::Task<void>()> refresh;
  double pull = 0;
  bool refreshing = false;
  async::Handle refreshTask;
  quint64 timer = 0;
  double vel = 0;
  double dragBase = 0;
  bool dragging = false;

  double maxOff() const { return std::max(0.0, content - viewport); }
  void stopMomentum() {
    if (timer) async::clock().unschedule(timer);
    timer = 0;
  }
  ~ScrollModel() { stopMomentum(); }

  void relayout() {
    if (!node) return;
    for (Node* lz : lazies)
      for (Node* x = lz; x && x != node; x = x->parent) x->unplaced = true;
    for (Node* x = node; x; x = x->parent) x->unplaced = true;
    node->tree->needLayout();
  }
  void userScrolled() { pinned = anchorBottom && offset >= maxOff() - 2; }
};

// Whether n is a scroll view; its extra then holds its ScrollModel (ScrollView.cpp).
bool isScrollView(const Node& n);
// Where the row with this id lies in a lazy stack's content (top, length),
// built or not; nothing when no row has it or `lazy` is no lazy stack
// (LazyStack.cpp).
std::optional<std::pair<double, double>> lazyRowOf(Node& lazy, const Key& id);
// The row images a lazy stack keeps; nullptr when `lazy` is no lazy stack
// or has not painted yet (LazyStack.cpp).
RowLayers* keptRowsOf(Node& lazy);

}  // namespace ui
