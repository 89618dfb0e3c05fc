#include "ui/Keys.h"

#include <algorithm>
#include <vector>

#include "ui/Impl.h"
#include "ui/Node.h"

namespace ui {

namespace {

class KeyElem final : public WrapElem {
 public:
  KeyElem(View c, KeyFn f, bool first) : WrapElem(std::move(c)), fn(std::move(f)), first(first) {}
  const char* name() const override { return "OnKey"; }
  unsigned flags() const override { return Transparent; }
  KeyFn fn;
  bool first;
};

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

View onKey(View v, KeyFn fn) { return View(std::make_shared<KeyElem>(std::move(v), std::move(fn), false)); }
View onKeyFirst(View v, KeyFn fn) { return View(std::make_shared<KeyElem>(std::move(v), std::move(fn), true)); }

bool dispatchKey(Tree& t, int key, Qt::KeyboardModifiers mods, bool first) {
  Node* top = topLayer(t);
  if (!top) return false;
  std::vector<Node*> found;
  auto visit = [&](auto& self, Node& n) -> void {
    if (n.leaving) return;
    if (auto k = dynamic_cast<const KeyElem*>(n.elem.get()); k && k->first == first) found.push_back(&n);
    for (auto& k : n.kids) self(self, *k);
  };
  visit(visit, *top);
  std::stable_sort(found.begin(), found.end(), [](Node* a, Node* b) { return a->depth > b->depth; });
  for (Node* n : found) {
    // The element may be rebuilt by a handler; copy the function first.
    KeyFn fn = static_cast<const KeyElem*>(n->elem.get())->fn;
    if (fn && fn(key, mods)) return true;
  }
  return false;
}

}  // namespace ui
