// The keyboard beyond text inputs: the Tab chain of the top layer, the ring
// around the control the keyboard is on, and the dialogs that keep Tab
// inside them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/Impl.h"
#include "ui/Node.h"
#include "ui/ScrollModel.h"

namespace ui {

bool blocksHits(const Node& n);  // Modifiers.cpp

namespace {

class ScopeElem final : public WrapElem {
 public:
  using WrapElem::WrapElem;
  const char* name() const override { return "FocusScope"; }
  unsigned flags() const override { return Transparent; }
  void build(Node& n) const override {
    auto& all = n.tree->focusScopes;
    if (std::find(all.begin(), all.end(), &n) == all.end()) all.push_back(&n);
    WrapElem::build(n);
  }
  void unmount(Node& n) const override { std::erase(n.tree->focusScopes, &n); }
};

class TabStopElem final : public WrapElem {
 public:
  enum Mode { Off, On, UnlessInAStop };
  TabStopElem(View c, Mode m) : WrapElem(std::move(c)), mode(m) {}
  const char* name() const override { return "TabStop"; }
  unsigned flags() const override { return Transparent; }
  Mode mode;
};

class DefaultElem final : public WrapElem {
 public:
  using WrapElem::WrapElem;
  const char* name() const override { return "DefaultAction"; }
  unsigned flags() const override { return Transparent; }
};

bool usable(const Node& x) { return x.elem && !x.leaving && !blocksHits(x) && (!x.env || x.env->enabled); }

// Whether n is shown and takes input under `root` (or is root).
bool usableUnder(const Node* n, const Node* root) {
  for (const Node* x = n; x; x = x->parent) {
    if (!usable(*x)) return false;
    if (x == root) return true;
  }
  return false;
}

bool isAncestor(const Node* a, const Node* n) {
  for (const Node* x = n ? n->parent : nullptr; x; x = x->parent)
    if (x == a) return true;
  return false;
}

// A background's children are its content and then what lies behind it,
// which is drawn first.
bool drawsKidsBackwards(const Node& n) { return std::strcmp(n.elem->name(), "Background") == 0; }

// Whether a is drawn before b (an ancestor before what lies in it).
bool drawnBefore(const Node* a, const Node* b) {
  std::vector<const Node*> pa, pb;
  for (const Node* x = a; x; x = x->parent) pa.push_back(x);
  for (const Node* x = b; x; x = x->parent) pb.push_back(x);
  std::reverse(pa.begin(), pa.end());
  std::reverse(pb.begin(), pb.end());
  std::size_t i = 0;
  while (i < pa.size() && i < pb.size() && pa[i] == pb[i]) ++i;
  if (i == pa.size()) return i != pb.size();  // a holds b (or is b)
  if (i == pb.size() || i == 0) return false;
  const Node* parent = pa[i - 1];
  auto at = [parent](const Node* k) {
    for (std::size_t j = 0; j < parent->kids.size(); ++j)
      if (parent->kids[j].get() == k) return j;
    return std::size_t(0);
  };
  const bool before = at(pa[i]) < at(pb[i]);
  return drawsKidsBackwards(*parent) ? !before : before;
}

bool sameFrame(const QRectF& a, const QRectF& b) {
  return std::abs(a.left() - b.left()) < 1 && std::abs(a.top() - b.top()) < 1 && std::abs(a.width() - b.width()) < 1 &&
         std::abs(a.height() - b.height()) < 1;
}

// The outline of a control: the shape that fills or bounds its whole frame
// (a button's rounded background, a tile's content shape), else a gently
// rounded rectangle.
Shape outlineOf(const Node& n, const QRectF& frame) {
  std::vector<std::pair<const Node*, QPointF>> level{{&n, frame.topLeft() - n.pos}};
  for (int depth = 0; depth < 10 && !level.empty(); ++depth) {
    std::vector<std::pair<const Node*, QPointF>> next;
    for (auto [x, o] : level) {
      if (!x->elem) continue;
      const QPointF at = o + x->pos;
      const Shape* s = x->elem->filledShape();
      if (!s) s = contentShapeOf(*x);
      if (s && s->name() != QLatin1String("Rectangle") && sameFrame(QRectF(at, x->size.q()), frame)) return *s;
      for (auto& k : x->kids) next.emplace_back(k.get(), at);
    }
    level = std::move(next);
  }
  return RoundedRectangle(8);
}

Tree::Ring ringOf(const Node& n) {
  Tree::Ring r;
  const QRectF f = n.globalRect();
  QRectF clip(QPointF(), n.tree->size().q());
  for (const Node* p = n.parent; p; p = p->parent)
    if (p->elem && (p->elem->flags() & Elem::ClipsHits)) clip = clip.intersected(p->globalRect());
  r.clip = clip;
  r.shape = outlineOf(n, f);
  // Two points wide, a point clear of the control; inside its edge where
  // the control reaches the edge of what shows it (a row of a list).
  const QRectF out = f.adjusted(-2, -2, 2, 2);
  const bool inside = !clip.contains(out.adjusted(-1.5, -1.5, 1.5, 1.5));
  r.rect = inside ? f.adjusted(1, 1, -1, -1) : out;
  const Theme& th = n.env ? n.env->theme : Theme{};
  r.color = th.tint;
  // Inside, the ring lies on the control's own fill, which may be the tint
  // (a selected chip of a row that scrolls sideways, as tall as its chips):
  // a line of the text colour inside it shows it there too.
  if (inside) r.inner = th.text;
  return r;
}

}  // namespace

Node* keyRoot(Tree& t) {
  Node* top = topLayer(t);
  if (!top) return nullptr;
  Node* best = nullptr;
  for (Node* s : t.focusScopes)
    if (usableUnder(s, top) && (!best || drawnBefore(best, s))) best = s;
  return best ? best : top;
}

bool takesKeys(Tree& t, const Node* n) {
  Node* root = keyRoot(t);
  return root && n && usableUnder(n, root);
}

std::vector<Node*> focusChain(Tree& t) {
  std::vector<Node*> out;
  Node* root = keyRoot(t);
  if (!root || !usableUnder(root, root)) return out;
  // A view that takes taps over the whole layer or dialog is what dims it
  // (or a tap anywhere on a page), not a control.
  const QRectF whole = root->globalRect().adjusted(1, 1, -1, -1);
  auto visit = [&](auto& self, Node& n, QPointF o, bool noTaps) -> void {
    if (!usable(n)) return;
    const QPointF at = o + n.pos;
    if (auto* s = dynamic_cast<const TabStopElem*>(n.elem.get())) {
      noTaps = s->mode == TabStopElem::Off || (s->mode == TabStopElem::UnlessInAStop && !out.empty() && isAncestor(out.back(), &n));
      // Said after the taps it is about (`.onTap(close).tabStop(false)`).
      if (noTaps && !out.empty()) {
        const Node* x = n.parent;
        while (x && x != out.back() && x->elem && (x->elem->flags() & Elem::Transparent)) x = x->parent;
        if (x == out.back()) out.pop_back();
      }
    } else if (takesTap(n)) {
      if (!noTaps && !QRectF(at, n.size.q()).contains(whole)) out.push_back(&n);
    } else if (!(n.elem->flags() & Elem::Transparent)) {
      noTaps = false;
    }
    if (n.elem->focusable(n)) {
      // The taps around a text input (that put the caret in it) are the input's.
      if (!out.empty() && isAncestor(out.back(), &n)) out.pop_back();
      out.push_back(&n);
    }
    if (drawsKidsBackwards(n))
      for (auto it = n.kids.rbegin(); it != n.kids.rend(); ++it) self(self, **it, at, noTaps);
    else
      for (auto& k : n.kids) self(self, *k, at, noTaps);
  };
  visit(visit, *root, root->globalRect().topLeft() - root->pos, false);
  return out;
}

bool inFocusChain(Tree& t, Node* n) {
  if (!n || !n->elem) return false;
  Node* root = keyRoot(t);
  return root && (takesTap(*n) || n->elem->focusable(*n)) && usableUnder(n, root);
}

bool tapDefaultAction(Tree& t) {
  Node* root = keyRoot(t);
  if (!root) return false;
  // The last one drawn, and in it the first view that takes a tap.
  Node* last = nullptr;
  auto find = [&](auto& self, Node& n) -> void {
    if (!usable(n)) return;
    if (dynamic_cast<const DefaultElem*>(n.elem.get())) last = &n;
    for (auto& k : n.kids) self(self, *k);
  };
  find(find, *root);
  if (!last) return false;
  Node* tap = nullptr;
  auto first = [&](auto& self, Node& n) -> void {
    if (tap || !usable(n)) return;
    if (takesTap(n)) {
      tap = &n;
      return;
    }
    for (auto& k : n.kids) self(self, *k);
  };
  first(first, *last);
  return tap && tapFromKeys(*tap);
}

void reveal(Node& n) {
  // Each scroll view around it moves by what it lacks along its axis,
  // found before any moves (nested ones scroll across each other).
  std::vector<std::pair<std::shared_ptr<ScrollModel>, double>> moves;
  const QRectF r = n.globalRect();
  for (Node* p = n.parent; p; p = p->parent) {
    if (!isScrollView(*p)) continue;
    auto m = std::static_pointer_cast<ScrollModel>(p->extra);
    if (!m) continue;
    const QRectF v = p->globalRect();
    const bool vert = m->axis == Axis::V;
    const double lo = vert ? r.top() - v.top() : r.left() - v.left();
    const double hi = vert ? r.bottom() - v.top() : r.right() - v.left();
    const double len = vert ? v.height() : v.width();
    const double margin = 8;
    double d = 0;
    if (lo < margin) d = lo - margin;
    else if (hi > len - margin) d = std::min(hi - (len - margin), lo - margin);
    if (d != 0) moves.emplace_back(std::move(m), d);
  }
  for (auto& [m, d] : moves) {
    const double to = std::clamp(m->offset + d, 0.0, m->maxOff());
    if (to == m->offset) continue;
    m->stopMomentum();
    m->offset = to;
    m->userScrolled();
    m->relayout();
  }
}

void Tree::setControlFocus(Node* n) {
  if (n == control_) return;
  if (n && focused_) setFocus(nullptr);
  control_ = n;
  needLayout();
}

void Tree::followKeyRoot() {
  Node* now = keyRoot(*this);
  if (now == keyRootWas_) return;
  Node* was = std::exchange(keyRootWas_, now);
  if (!now) return;
  auto back = std::find_if(keptFocus_.begin(), keptFocus_.end(), [now](const KeptFocus& k) { return k.root == now; });
  if (back == keptFocus_.end()) {
    // A layer or dialog came over the one the keys went to: where the
    // keyboard was there is kept for when it closes.
    if (was) keptFocus_.push_back({was, focused_, control_});
    if (keptFocus_.size() > 32) keptFocus_.erase(keptFocus_.begin());
    return;
  }
  // What lay over this one closed. The keyboard goes back where it was,
  // unless it is already on one of this one's views: Tab in a dialog took
  // it off the field under it, and a sheet's own field went with the sheet.
  const KeptFocus k = *back;
  keptFocus_.erase(back, keptFocus_.end());
  if ((focused_ && takesKeys(*this, focused_)) || (control_ && takesKeys(*this, control_))) return;
  if (k.focused && k.focused->elem && k.focused->elem->focusable(*k.focused) && takesKeys(*this, k.focused))
    setFocus(k.focused);
  else if (k.control && inFocusChain(*this, k.control))
    setControlFocus(k.control);
}

bool Tree::refreshRing() {
  std::optional<Ring> now;
  if (control_ && takesTap(*control_)) {
    Node* root = keyRoot(*this);
    if (root && usableUnder(control_, root)) now = ringOf(*control_);
  }
  if (now == ring_) return false;
  ring_ = std::move(now);
  return true;
}

View View::defaultAction() const { return View(std::make_shared<DefaultElem>(*this)); }
View View::focusScope() const { return View(std::make_shared<ScopeElem>(*this)); }
View View::tabStop(bool on) const { return View(std::make_shared<TabStopElem>(*this, on ? TabStopElem::On : TabStopElem::Off)); }
View tabStopUnlessInOne(View v) { return View(std::make_shared<TabStopElem>(std::move(v), TabStopElem::UnlessInAStop)); }

}  // namespace ui
