/*
 * Wraps views in elements that carry key or wheel handlers, and delivers key presses to the
 * former. Each key element is tagged with the moment it is to be asked; the two dispatch functions
 * choose a starting node and a tag, and ask() gathers the matching nodes and calls them until one
 * returns true. Wheel handlers go another way, through a drag sink that reacts to scrolls alone.
 * No list of handlers outlives a dispatch, so the tree is walked afresh for each key.
 */
#include "ui/Keys.h"

#include <algorithm>
#include <vector>

#include "ui/Impl.h"
#include "ui/Node.h"

namespace ui {

bool blocksHits(const Node& n);  // Modifiers.cpp

namespace {

// What cannot be touched (a tab kept hidden) takes no keys.
bool blocked(const Node& n) { return n.elem && blocksHits(n); }

class KeyElem final : public WrapElem {
 public:
  enum When { Last, First, Below };
  KeyElem(View c, KeyFn f, When w) : WrapElem(std::move(c)), fn(std::move(f)), when(w) {}
  const char* name() const override { return "OnKey"; }
  // Lets a Spacer inside this wrapper still find the stack it sits in, as its measure climbs past
  // Transparent parents.
  unsigned flags() const override { return Transparent; }
  KeyFn fn;
  When when;
};

// Asks the handlers of kind `w` under `from`, deepest first.
bool ask(Node& from, KeyElem::When w, int key, Qt::KeyboardModifiers mods) {
  std::vector<Node*> found;
  auto visit = [&](auto& self, Node& n) -> void {
    // Returning here drops the whole subtree, not just this node.
    if (n.leaving) return;
    if (w == KeyElem::Below && blocked(n)) return;
    if (auto k = dynamic_cast<const KeyElem*>(n.elem.get()); k && k->when == w) found.push_back(&n);
    for (auto& k : n.kids) self(self, *k);
  };
  visit(visit, from);
  // Stable, so handlers at equal depth keep tree order: depths 2, 5, 5 are asked as first 5,
  // second 5, then 2.
  std::stable_sort(found.begin(), found.end(), [](Node* a, Node* b) { return a->depth > b->depth; });
  for (Node* n : found) {
    // The element may be rebuilt by a handler; copy the function first.
    KeyFn fn = static_cast<const KeyElem*>(n->elem.get())->fn;
    if (fn && fn(key, mods)) return true;
  }
  return false;
}

struct WheelSink final : DragSink {
  std::function<bool(QPointF)> fn;
  bool accepts(QPointF) const override { return false; }
  void changed(const DragValue&) override {}
  void ended(const DragValue&) override {}
  bool wheel(QPointF d) override { return fn && fn(d); }
};

class WheelElem final : public WrapElem {
 public:
  WheelElem(View c, std::function<bool(QPointF)> f) : WrapElem(std::move(c)), fn(std::move(f)) {}
  const char* name() const override { return "OnWheel"; }
  unsigned flags() const override { return Transparent; }
  std::shared_ptr<DragSink> dragSink(Node&) const override {
    auto s = std::make_shared<WheelSink>();
    s->fn = fn;
    return s;
  }
  std::function<bool(QPointF)> fn;
};

}  // namespace

View onWheel(View v, std::function<bool(QPointF)> fn) {
  return View(std::make_shared<WheelElem>(std::move(v), std::move(fn)));
}

View onKey(View v, KeyFn fn) { return View(std::make_shared<KeyElem>(std::move(v), std::move(fn), KeyElem::Last)); }
View onKeyFirst(View v, KeyFn fn) { return View(std::make_shared<KeyElem>(std::move(v), std::move(fn), KeyElem::First)); }
View onKeyBelow(View v, KeyFn fn) { return View(std::make_shared<KeyElem>(std::move(v), std::move(fn), KeyElem::Below)); }

View dialogKeys(View v, std::function<void()> ok, std::function<void()> cancel) {
  View shown = v.onBack([cancel] {
    if (cancel) cancel();
    return true;
  });
  return onKeyFirst(shown,
                    [ok](int key, Qt::KeyboardModifiers mods) {
                      // Keypad Enter may carry KeypadModifier, so that one is masked out;
                      // Ctrl+Return still has a bit left and is passed on.
                      if ((key != Qt::Key_Return && key != Qt::Key_Enter) || (mods & ~Qt::KeypadModifier)) return false;
                      if (ok) ok();
                      // Taken even when `ok` is empty, so Return goes no further.
                      return true;
                    })
      .focusScope();
}

bool dispatchKey(Tree& t, int key, Qt::KeyboardModifiers mods, bool first) {
  // A dialog that keeps the keys inside takes them alone: the screen it
  // lies over hears none.
  Node* root = keyRoot(t);
  return root && ask(*root, first ? KeyElem::First : KeyElem::Last, key, mods);
}

bool dispatchKeyBeneath(Tree& t, int key, Qt::KeyboardModifiers mods) {
  // Starts at the tree's root, not at keyRoot, so views under a dialog are reached too.
  return t.root() && ask(*t.root(), KeyElem::Below, key, mods);
}

}  // namespace ui
