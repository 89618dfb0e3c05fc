// Gesture modifiers, hit testing and the arbitration between the gestures
// of nested views.
#include <QLineF>
#include <cmath>
#include <cstring>
#include <utility>

#include "async/Clock.h"
#include "ui/Impl.h"
#include "ui/Input.h"
#include "ui/ScrollModel.h"
#include "ui/Keys.h"
#include "ui/State.h"

namespace ui {

bool blocksHits(const Node& n);              // Modifiers.cpp
void presentMenu(Tree& t, std::vector<MenuItem> items, QPointF at);  // Present.cpp
QString linkAt(const Node& n, QPointF local);                        // Text.cpp

namespace {

struct Gesture {
  enum Kind { Tap, TapAt, LongPress, Drag, Magnify, Menu, Pressing } kind;
  int count = 1;
  GesturePriority pr = GesturePriority::Normal;
  std::function<void()> fn;
  std::function<void(TapInfo)> at;
  LongPressOpts lp;
  DragOpts drag;
  std::function<void(double)> mag, magEnd;
  std::vector<MenuItem> menu;
  std::function<void(bool)> pressing;
};

class GestureElem final : public WrapElem {
 public:
  GestureElem(View c, Gesture g) : WrapElem(std::move(c)), g(std::move(g)) {}
  const char* name() const override {
    static const char* const names[] = {"OnTap", "OnTapAt", "OnLongPress", "OnDrag", "OnMagnify", "ContextMenu", "OnPressing"};
    return names[g.kind];
  }
  unsigned flags() const override { return Transparent; }
  void describe(const Node&, QString& out) const override {
    if (g.kind == Gesture::Tap && g.count != 1) out += " count=" + QString::number(g.count);
  }
  Gesture g;
};

class BackElem final : public WrapElem {
 public:
  BackElem(View c, std::function<bool()> fn) : WrapElem(std::move(c)), fn(std::move(fn)) {}
  const char* name() const override { return "OnBack"; }
  unsigned flags() const override { return Transparent; }
  std::function<bool()> fn;
};

struct DragGestureSink final : DragSink {
  DragOpts o;
  QPointF origin;
  DragGestureSink(DragOpts opts, QPointF at) : o(std::move(opts)), origin(at) {
    minDistance = o.minDistance;
    priority = o.priority;
  }
  void changed(const DragValue& v) override {
    if (!o.changed) return;
    DragValue w = v;
    w.origin = origin;
    o.changed(w);
  }
  void ended(const DragValue& v) override {
    if (!o.ended) return;
    DragValue w = v;
    w.origin = origin;
    o.ended(w);
  }
};

// The gestures of one view: consecutive gesture modifiers on one piece of
// content, with the elements kept alive while the press lasts.
struct Level {
  std::vector<std::shared_ptr<const GestureElem>> gs;
  Node* node = nullptr;  // identity only, never dereferenced after the press
  QPointF origin;        // the view's top-left corner in window points
  bool disabled = false;
  bool has(Gesture::Kind k, int count = 0) const {
    for (auto& e : gs)
      if (e->g.kind == k && (!count || e->g.count == count)) return true;
    return false;
  }
  bool high(std::initializer_list<Gesture::Kind> ks) const {
    for (auto& e : gs)
      for (auto k : ks)
        if (e->g.kind == k && e->g.pr == GesturePriority::High) return true;
    return false;
  }
};

std::vector<Level> levelsOf(const Hit& h) {
  // Innermost first.
  std::vector<Level> out;
  Level cur;
  QPointF o;
  std::vector<QPointF> origins(h.path.size());
  for (std::size_t i = 0; i < h.path.size(); ++i) {
    o += h.path[i]->pos;
    origins[i] = o;
  }
  for (std::size_t j = h.path.size(); j-- > 0;) {
    Node* n = h.path[j];
    auto ge = std::dynamic_pointer_cast<const GestureElem>(n->elem);
    if (ge) {
      if (cur.gs.empty()) cur.origin = origins[j];
      cur.gs.push_back(ge);
      cur.node = n;
      if (n->env && !n->env->enabled) cur.disabled = true;
      continue;
    }
    bool transparent = n->elem && (n->elem->flags() & Elem::Transparent);
    if (!transparent && !cur.gs.empty()) {
      out.push_back(std::move(cur));
      cur = Level{};
    }
  }
  if (!cur.gs.empty()) out.push_back(std::move(cur));
  return out;
}

// The level whose gestures of these kinds win: the outermost High one, or
// else the innermost one that has any.
const Level* winner(const std::vector<Level>& ls, std::initializer_list<Gesture::Kind> ks) {
  for (auto it = ls.rbegin(); it != ls.rend(); ++it)
    if (!it->disabled && it->high(ks)) return &*it;
  for (auto& l : ls) {
    bool any = false;
    for (auto k : ks) any = any || l.has(k);
    if (!any) continue;
    return l.disabled ? nullptr : &l;
  }
  return nullptr;
}

}  // namespace

bool takesTap(const Node& n) {
  auto* ge = dynamic_cast<const GestureElem*>(n.elem.get());
  if (!ge) return false;
  return (ge->g.kind == Gesture::Tap && ge->g.count == 1 && ge->g.fn) || (ge->g.kind == Gesture::TapAt && ge->g.at);
}

bool tapFromKeys(Node& n) {
  // Copied first: the tap may rebuild or unmount the node.
  auto ge = std::dynamic_pointer_cast<const GestureElem>(n.elem);
  if (!ge || (n.env && !n.env->enabled)) return false;
  if (ge->g.kind == Gesture::Tap && ge->g.fn) {
    auto fn = ge->g.fn;
    fn();
    return true;
  }
  if (ge->g.kind == Gesture::TapAt && ge->g.at) {
    auto fn = ge->g.at;
    const QRectF r = n.globalRect();
    fn(TapInfo{QPointF(r.width() / 2, r.height() / 2), r.center(), n.tree});
    return true;
  }
  return false;
}

// ---- Hit testing ----------------------------------------------------------------

namespace {
bool actsOnPress(Node& n) {
  return std::dynamic_pointer_cast<const GestureElem>(n.elem) || n.elem->dragSink(n) || n.elem->focusable(n);
}
}  // namespace

namespace {
bool narrowHits = true;
}  // namespace

bool setNarrowHits(bool on) { return std::exchange(narrowHits, on); }

std::pair<std::size_t, std::size_t> Elem::hitKids(Node& n, QPointF) const { return {0, n.kids.size()}; }

Hit hitTest(const Tree& t, QPointF at, bool anyView) {
  Hit best;
  best.at = at;
  std::vector<Node*> path;
  // pt: the window point as seen in this subtree (scale and rotation
  // effects above map it into their children's frame).
  std::function<void(Node&, QPointF, QPointF)> visit = [&](Node& n, QPointF o0, QPointF pt) {
    QPointF o = o0 + n.pos;
    if (!n.elem || blocksHits(n) || n.leaving) return;
    QRectF r(o, n.size.q());
    if ((n.elem->flags() & Elem::ClipsHits) && !r.contains(pt)) return;
    path.push_back(&n);
    const Shape* cs = contentShapeOf(n);
    bool leaf = n.kids.empty() && !n.isSpacer();
    // Looking for what a press lands on (scroll views and text inputs take
    // presses on their empty parts too): a container that only lays out,
    // such as a full-window frame around a small layer, must not shadow
    // everything beneath it, so only views that act on a press count.
    // Every built row of every list is visited: the cheap test goes first.
    if (cs ? cs->path(r).contains(pt) : r.contains(pt) && (leaf || (anyView && actsOnPress(n)))) best.path = path;
    QTransform tf = n.elem->hitTransform(n);
    QPointF kp = pt;
    if (!tf.isIdentity() && tf.isInvertible()) kp = o + tf.inverted().map(pt - o);
    if (std::strcmp(n.elem->name(), "Background") == 0) {
      for (auto it = n.kids.rbegin(); it != n.kids.rend(); ++it) visit(**it, o, kp);
    } else {
      const auto [first, last] = narrowHits ? n.elem->hitKids(n, kp - o) : std::pair{std::size_t(0), n.kids.size()};
      for (std::size_t i = first; i < last && i < n.kids.size(); ++i) visit(*n.kids[i], o, kp);
    }
    path.pop_back();
  };
  visit(*t.root(), QPointF(), at);
  return best;
}

// ---- The dispatcher ----------------------------------------------------------------

struct Input::D {
  Tree& t;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  bool down = false, dragging = false, longFired = false, moved = false;
  QPointF pressAt, last;
  qint64 pressMs = 0;
  std::vector<Level> levels;
  std::vector<std::shared_ptr<DragSink>> sinks;  // innermost first
  std::vector<std::shared_ptr<DragSink>> active;
  std::shared_ptr<Focusable> pressFocus;  // a text input under the press
  QString link;  // the link run of a Text under the press
  std::function<void(const QUrl&)> openURL;
  QPointF pressFocusOrigin;
  quint64 longTimer = 0;
  struct Sample {
    qint64 ms;
    QPointF at;
  };
  std::vector<Sample> samples;
  // A first tap waiting to see whether a second one follows.
  struct Pending {
    Node* node = nullptr;
    qint64 ms = 0;
    QPointF at;
    quint64 timer = 0;
    std::vector<std::function<void()>> single;
  } pending;
  std::vector<std::shared_ptr<const GestureElem>> magnifying;
  std::vector<std::shared_ptr<const GestureElem>> pressing;  // told that the press over them lasts
  double magTotal = 1;
  qint64 magLastMs = 0;
  int clicks = 0;
  qint64 lastClickMs = -100000;
  QPointF lastClickAt;

  explicit D(Tree& tr) : t(tr) {}

  static void run(const std::vector<std::function<void()>>& fns) {
    for (auto& f : fns)
      if (f) f();
  }

  void firePending() {
    auto fns = std::move(pending.single);
    pending = Pending{};
    run(fns);
  }

  DragValue value(QPointF at) const {
    DragValue v;
    v.start = pressAt;
    v.location = at;
    v.startMs = pressMs;
    if (samples.size() >= 2) {
      const Sample& b = samples.back();
      const Sample* a = &samples.front();
      for (auto& s : samples)
        if (b.ms - s.ms <= 100) {
          a = &s;
          break;
        }
      qint64 dt = b.ms - a->ms;
      if (dt > 0) v.velocity = (b.at - a->at) * (1000.0 / double(dt));
    }
    return v;
  }

  // The view that a tap here would reach shows it is held until the press
  // ends or wanders off.
  void hold() {
    const Level* l = winner(levels, {Gesture::Tap, Gesture::TapAt});
    if (!l) return;
    for (auto& e : l->gs)
      if (e->g.kind == Gesture::Pressing && e->g.pressing) pressing.push_back(e);
    for (auto& e : pressing) e->g.pressing(true);
  }
  void letGo() {
    auto ps = std::move(pressing);
    pressing.clear();
    for (auto& e : ps) e->g.pressing(false);
  }

  // Offers fn the drag sinks of the key root in tree order until one takes it.
  bool firstSink(const std::function<bool(DragSink&)>& fn) {
    Node* top = keyRoot(t);
    if (!top) return false;
    std::function<bool(Node&)> visit = [&](Node& n) {
      // What cannot be touched (a tab kept hidden) takes no keys either.
      if (n.elem && blocksHits(n)) return false;
      if (n.elem)
        if (auto s = n.elem->dragSink(n); s && fn(*s)) return true;
      for (auto& k : n.kids)
        if (visit(*k)) return true;
      return false;
    };
    return visit(*top);
  }

  void cancelLong() {
    if (longTimer) async::clock().unschedule(longTimer);
    longTimer = 0;
  }

  void openLongPress(const Level& l, QPointF at) {
    for (auto& e : l.gs) {
      if (e->g.kind == Gesture::LongPress && e->g.fn) e->g.fn();
      if (e->g.kind == Gesture::Menu) presentMenu(t, e->g.menu, at);
    }
  }
};

Input::Input(Tree& t) : d(std::make_unique<D>(t)) {}
Input::~Input() {
  *d->alive = false;
  d->cancelLong();
  if (d->pending.timer) async::clock().unschedule(d->pending.timer);
}

bool Input::pendingTap() const { return d->pending.timer != 0; }
bool Input::pressed() const { return d->down; }

void Input::press(QPointF at, bool shift) {
  d->t.update();
  // A press puts the keyboard where it lands, off any control Tab was on.
  d->t.setControlFocus(nullptr);
  d->cancelLong();
  d->down = true;
  d->dragging = d->longFired = d->moved = false;
  d->pressAt = d->last = at;
  d->pressMs = async::clock().nowMs();
  d->samples = {{d->pressMs, at}};
  d->active.clear();
  Hit h = hitTest(d->t, at);
  d->levels = levelsOf(h);
  d->sinks.clear();
  d->pressFocus.reset();
  Hit cover = hitTest(d->t, at, true);
  d->link.clear();
  if (!h.path.empty()) {
    Node* leaf = h.path.back();
    d->link = linkAt(*leaf, at - leaf->globalRect().topLeft());
    d->openURL = leaf->env ? leaf->env->openURL : nullptr;
    if (leaf->env && !leaf->env->enabled) d->link.clear();
  }
  for (std::size_t j = cover.path.size(); j-- > 0;) {
    Node* n = cover.path[j];
    if (auto ge = std::dynamic_pointer_cast<const GestureElem>(n->elem); ge && ge->g.kind == Gesture::Drag) {
      if (!n->env || n->env->enabled) d->sinks.push_back(std::make_shared<DragGestureSink>(ge->g.drag, n->globalRect().topLeft()));
    } else if (auto s = n->elem->dragSink(*n)) {
      d->sinks.push_back(std::move(s));
    }
    if (!d->pressFocus && (!n->env || n->env->enabled))
      if (auto f = n->elem->focusable(*n)) {
        d->pressFocus = f;
        d->pressFocusOrigin = n->globalRect().topLeft();
        d->t.setFocus(n);
      }
  }
  // Clicks in quick succession on a text input select words, then lines.
  qint64 now = d->pressMs;
  if (now - d->lastClickMs <= kDoubleTapMs && QLineF(at, d->lastClickAt).length() <= kTapSlop)
    d->clicks = d->clicks % 3 + 1;
  else
    d->clicks = 1;
  d->lastClickMs = now;
  d->lastClickAt = at;
  if (d->pressFocus) d->pressFocus->pointer(at - d->pressFocusOrigin, d->clicks, false, shift);
  d->letGo();
  d->hold();

  if (const Level* l = winner(d->levels, {Gesture::LongPress, Gesture::Menu})) {
    qint64 ms = 500;
    for (auto& e : l->gs)
      if (e->g.kind == Gesture::LongPress) ms = e->g.lp.minDuration;
    Level keep = *l;
    std::weak_ptr<bool> alive = d->alive;
    d->longTimer = async::clock().schedule(ms, [this, alive, keep] {
      auto a = alive.lock();
      if (!a || !*a) return;
      d->longTimer = 0;
      if (!d->down || d->dragging) return;
      d->longFired = true;
      d->openLongPress(keep, d->pressAt);
    });
  }
}

void Input::move(QPointF at) {
  if (!d->down) return;
  d->last = at;
  qint64 now = async::clock().nowMs();
  d->samples.push_back({now, at});
  if (d->samples.size() > 12) d->samples.erase(d->samples.begin());
  QPointF tr = at - d->pressAt;
  double dist = std::hypot(tr.x(), tr.y());
  if (dist > kTapSlop) {
    d->moved = true;
    d->letGo();
  }
  double lpSlop = kTapSlop;
  if (const Level* l = winner(d->levels, {Gesture::LongPress}))
    for (auto& e : l->gs)
      if (e->g.kind == Gesture::LongPress) lpSlop = e->g.lp.maxDistance;
  if (dist > lpSlop) d->cancelLong();
  if (d->pressFocus) {
    // A press on a text input selects as it moves rather than dragging.
    d->pressFocus->pointer(at - d->pressFocusOrigin, d->clicks, true, false);
    return;
  }
  if (!d->dragging && !d->longFired) {
    std::shared_ptr<DragSink> win;
    for (auto it = d->sinks.rbegin(); it != d->sinks.rend() && !win; ++it)
      if ((*it)->priority == GesturePriority::High && dist >= (*it)->minDistance && (*it)->accepts(tr)) win = *it;
    for (auto& s : d->sinks)
      if (!win && s->priority == GesturePriority::Normal && dist >= s->minDistance && s->accepts(tr)) win = s;
    if (win) {
      d->dragging = true;
      d->cancelLong();
      d->active.push_back(win);
      for (auto& s : d->sinks)
        if (s != win && s->priority == GesturePriority::Simultaneous && s->accepts(tr)) d->active.push_back(s);
    }
  }
  if (d->dragging) {
    DragValue v = d->value(at);
    auto act = d->active;
    for (auto& s : act) s->changed(v);
  }
}

bool Input::release(QPointF at) {
  if (!d->down) return false;
  move(at);
  d->down = false;
  d->cancelLong();
  d->letGo();
  if (d->dragging) {
    DragValue v = d->value(at);
    auto act = std::move(d->active);
    d->active.clear();
    d->dragging = false;
    for (auto& s : act) s->ended(v);
    return true;
  }
  if (d->longFired) return true;
  if (d->moved) return bool(d->pressFocus);
  if (!d->link.isEmpty()) {
    // A link run inside a text is the innermost thing under the finger.
    auto fn = d->openURL;
    QUrl u(d->link);
    if (fn) fn(u);
    return true;
  }
  const Level* l = winner(d->levels, {Gesture::Tap, Gesture::TapAt});
  std::vector<std::function<void()>> now, later;
  auto collect = [&](const Level& lv, int count, std::vector<std::function<void()>>& out) {
    for (auto& e : lv.gs) {
      if (e->g.kind == Gesture::Tap && e->g.count == count) out.push_back(e->g.fn);
      if (e->g.kind == Gesture::TapAt && count == 1) {
        TapInfo ti{at - lv.origin, at, &d->t};
        auto fn = e->g.at;
        out.push_back([fn, ti] { fn(ti); });
      }
    }
  };
  for (auto& lv : d->levels)
    if (&lv != l && !lv.disabled)
      for (auto& e : lv.gs)
        if ((e->g.kind == Gesture::Tap || e->g.kind == Gesture::TapAt) && e->g.pr == GesturePriority::Simultaneous &&
            e->g.count == 1)
          collect(lv, 1, now);
  if (l) {
    qint64 ms = async::clock().nowMs();
    if (l->has(Gesture::Tap, 2)) {
      auto& p = d->pending;
      if (p.timer && p.node == l->node && ms - p.ms <= kDoubleTapMs && QLineF(p.at, at).length() <= 3 * kTapSlop) {
        async::clock().unschedule(p.timer);
        p = D::Pending{};
        collect(*l, 2, now);
      } else {
        if (p.timer) {
          async::clock().unschedule(p.timer);
          d->firePending();
        }
        d->pending.node = l->node;
        d->pending.ms = ms;
        d->pending.at = at;
        collect(*l, 1, d->pending.single);
        std::weak_ptr<bool> alive = d->alive;
        d->pending.timer = async::clock().schedule(kDoubleTapMs, [this, alive] {
          auto a = alive.lock();
          if (a && *a) d->firePending();
        });
      }
    } else {
      collect(*l, 1, now);
    }
  }
  bool took = !now.empty() || d->pending.timer || d->pressFocus;
  D::run(now);
  return took;
}

bool Input::rightClick(QPointF at) {
  d->t.update();
  auto levels = levelsOf(hitTest(d->t, at));
  const Level* l = winner(levels, {Gesture::LongPress, Gesture::Menu});
  if (!l) return false;
  Level keep = *l;
  d->openLongPress(keep, at);
  return true;
}

bool Input::wheel(QPointF at, QPointF delta, Qt::KeyboardModifiers mods) {
  d->t.update();
  if (mods & Qt::ControlModifier) {
    double f = std::pow(1.0025, delta.y());
    bool ok = magnify(at, f);
    magnify(at, 1, true);
    return ok;
  }
  if (mods & Qt::ShiftModifier) delta = QPointF(delta.y(), delta.x());
  Hit h = hitTest(d->t, at, true);
  for (std::size_t j = h.path.size(); j-- > 0;)
    if (auto s = h.path[j]->elem->dragSink(*h.path[j]))
      if (s->wheel(delta)) return true;
  // A turn nothing around took: a sideways row under it takes it (a menu's
  // row of reactions has no page to scroll).
  if (delta.x() == 0 && delta.y() != 0)
    for (std::size_t j = h.path.size(); j-- > 0;)
      if (isScrollView(*h.path[j]))
        if (auto s = h.path[j]->elem->dragSink(*h.path[j]); s && s->wheel(QPointF(delta.y(), 0))) return true;
  return false;
}

bool Input::magnify(QPointF at, double factor, bool end) {
  if (d->magnifying.empty()) {
    if (end) return false;
    d->t.update();
    auto levels = levelsOf(hitTest(d->t, at));
    for (auto& l : levels) {
      if (l.disabled || !l.has(Gesture::Magnify)) continue;
      for (auto& e : l.gs)
        if (e->g.kind == Gesture::Magnify) d->magnifying.push_back(e);
      break;
    }
    d->magTotal = 1;
  }
  if (d->magnifying.empty()) return false;
  d->magTotal *= factor;
  auto gs = d->magnifying;
  if (end) d->magnifying.clear();
  for (auto& e : gs) {
    if (e->g.mag) e->g.mag(d->magTotal);
    if (end && e->g.magEnd) e->g.magEnd(d->magTotal);
  }
  return true;
}

Input::Pointer Input::pointerAt(QPointF at) {
  d->t.update();
  // A text input under the pointer (also over its empty parts) comes first.
  Hit cover = hitTest(d->t, at, true);
  for (std::size_t j = cover.path.size(); j-- > 0;) {
    Node* n = cover.path[j];
    if ((!n->env || n->env->enabled) && n->elem->focusable(*n)) return Pointer::Text;
  }
  Hit h = hitTest(d->t, at);
  if (!h.path.empty()) {
    Node* leaf = h.path.back();
    if ((!leaf->env || leaf->env->enabled) && !linkAt(*leaf, at - leaf->globalRect().topLeft()).isEmpty())
      return Pointer::Hand;
  }
  return winner(levelsOf(h), {Gesture::Tap, Gesture::TapAt}) ? Pointer::Hand : Pointer::Arrow;
}

bool Input::focusNext(bool backwards) {
  d->t.update();
  // Only the top layer (the root view, or the topmost sheet over it), and
  // in it the last dialog drawn that keeps Tab inside.
  const std::vector<Node*> all = focusChain(d->t);
  if (all.empty()) return false;
  Node* at = d->t.controlFocus() ? d->t.controlFocus() : d->t.focused();
  auto it = std::find(all.begin(), all.end(), at);
  std::ptrdiff_t i = it == all.end() ? (backwards ? std::ptrdiff_t(all.size()) : -1) : it - all.begin();
  i = backwards ? i - 1 : i + 1;
  i = (i + std::ptrdiff_t(all.size())) % std::ptrdiff_t(all.size());
  Node* next = all[std::size_t(i)];
  if (next->elem->focusable(*next))
    d->t.setFocus(next);
  else
    d->t.setControlFocus(next);
  reveal(*next);
  return true;
}

bool goBack(Tree& t) {
  // The top layer's own views go back first (a dialog laid over a cover is
  // part of the cover), then the layer itself closes. The handlers are
  // taken first and called after: one may change the tree.
  std::vector<std::shared_ptr<const BackElem>> found;
  std::function<void(Node&)> visit = [&](Node& n) {
    if (!n.elem || blocksHits(n) || n.leaving) return;
    for (auto it = n.kids.rbegin(); it != n.kids.rend(); ++it) visit(**it);
    if (auto b = std::dynamic_pointer_cast<const BackElem>(n.elem)) found.push_back(b);
  };
  Node* top = topLayer(t);
  Node* root = keyRoot(t);
  if (root) visit(*root);
  for (auto& b : found)
    if (b->fn && b->fn()) return true;
  // A dialog that keeps the keys inside and takes no Esc itself leaves the
  // layer under it open.
  return root == top && t.dismissTop();
}

bool Input::key(int key, Qt::KeyboardModifiers mods, const QString& text, bool repeat) {
  d->t.update();
  // Only the text input of the key root takes keys: one under a dialog
  // laid over its screen keeps what it holds until the dialog goes.
  std::shared_ptr<Focusable> input;
  if (Node* f = d->t.focused(); f && f->elem && takesKeys(d->t, f)) input = f->elem->focusable(*f);
  // Return and Space act once per press: what the key's auto-repeat sends
  // while it is held only types (a space, a new line), never taps, submits
  // or confirms again. Esc goes back one step per press: held, it would
  // close one layer after another.
  const bool acts = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
  if (repeat && acts) {
    if (input) input->key(key, mods, text, true);
    return true;
  }
  if (repeat && (key == Qt::Key_Escape || key == Qt::Key_Back)) return true;
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    // The focused input may take Tab for itself (choosing a suggestion);
    // an input takes no Tab of its own otherwise, and the focus moves on.
    if (input && input->key(key, mods, text, repeat)) return true;
    return focusNext(key == Qt::Key_Backtab || (mods & Qt::ShiftModifier));
  }
  if (key == Qt::Key_Escape || key == Qt::Key_Back) {
    if (goBack(d->t)) return true;
    if (input || (d->t.controlFocus() && takesKeys(d->t, d->t.controlFocus()))) {
      d->t.setFocus(nullptr);
      d->t.setControlFocus(nullptr);
      return true;
    }
    return false;
  }
  // F5 refreshes the top layer's refreshable scroll view, the first one found.
  if (key == Qt::Key_F5) return d->firstSink([](DragSink& s) { return s.refresh(); });
  // The control Tab brought the keyboard to takes Space and Return before
  // anything else: Return on a dialog's "Отмена" cancels it.
  if (acts && !(mods & ~Qt::KeypadModifier))
    if (Node* c = d->t.controlFocus(); c && inFocusChain(d->t, c)) return tapFromKeys(*c);
  if (dispatchKey(d->t, key, mods, true)) return true;
  if (input) {
    if (input->key(key, mods, text, repeat)) return true;
  } else if ((key == Qt::Key_Left || key == Qt::Key_Right) && !mods) {
    // Outside text inputs the arrow keys turn the top layer's pager.
    if (d->firstSink([key](DragSink& s) { return s.step(key == Qt::Key_Right ? 1 : -1); })) return true;
  } else if ((key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) && !mods) {
    // ... and the up and down keys a vertical one.
    const int dir = key == Qt::Key_Down || key == Qt::Key_PageDown ? 1 : -1;
    if (d->firstSink([dir](DragSink& s) { return s.stepV(dir); })) return true;
  }
  if (dispatchKey(d->t, key, mods)) return true;
  // Return that nothing took: the main button of the form or dialog.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(mods & ~Qt::KeypadModifier) && tapDefaultAction(d->t)) return true;
  // What no view of the top layer took: the views that take keys from
  // under any layer (a player's media keys).
  return dispatchKeyBeneath(d->t, key, mods);
}

void Input::inputMethod(const QString& commit, const QString& preedit) {
  d->t.update();
  if (Node* f = d->t.focused(); f && f->elem && takesKeys(d->t, f))
    if (auto fo = f->elem->focusable(*f)) fo->inputMethod(commit, preedit);
}

// ---- Modifiers ------------------------------------------------------------------

namespace {
View withGesture(const View& v, Gesture g) { return View(std::make_shared<GestureElem>(v, std::move(g))); }
}  // namespace

View View::onTapGesture(int count, std::function<void()> fn, GesturePriority pr) const {
  Gesture g{.kind = Gesture::Tap, .count = count < 2 ? 1 : 2, .pr = pr};
  g.fn = std::move(fn);
  return withGesture(*this, std::move(g));
}
View View::onTapAt(std::function<void(TapInfo)> fn, GesturePriority pr) const {
  Gesture g{.kind = Gesture::TapAt, .pr = pr};
  g.at = std::move(fn);
  return withGesture(*this, std::move(g));
}
View View::onLongPress(std::function<void()> fn, LongPressOpts o, GesturePriority pr) const {
  Gesture g{.kind = Gesture::LongPress, .pr = pr};
  g.fn = std::move(fn);
  g.lp = o;
  return withGesture(*this, std::move(g));
}
View View::onDrag(DragOpts o) const {
  Gesture g{.kind = Gesture::Drag, .pr = o.priority};
  g.drag = std::move(o);
  return withGesture(*this, std::move(g));
}
View View::onMagnify(std::function<void(double)> changed, std::function<void(double)> ended) const {
  Gesture g{.kind = Gesture::Magnify};
  g.mag = std::move(changed);
  g.magEnd = std::move(ended);
  return withGesture(*this, std::move(g));
}
View View::onPressingChanged(std::function<void(bool)> fn) const {
  Gesture g{.kind = Gesture::Pressing};
  g.pressing = std::move(fn);
  return withGesture(*this, std::move(g));
}
View View::onBack(std::function<bool()> fn) const { return View(std::make_shared<BackElem>(*this, std::move(fn))); }
View View::contextMenu(std::vector<MenuItem> items) const {
  Gesture g{.kind = Gesture::Menu};
  g.menu = std::move(items);
  return withGesture(*this, std::move(g));
}

}  // namespace ui
