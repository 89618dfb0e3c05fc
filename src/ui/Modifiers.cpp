// Layout modifiers, layers, environment, identity and lifecycle modifiers.
#include <algorithm>

#include "ui/Animate.h"
#include "ui/Impl.h"
#include "ui/State.h"

namespace ui {

namespace {

// ---- Padding, frames, fixed size, aspect ratio, offset ---------------------

std::optional<double> shrink(std::optional<double> v, double by) {
  // An axis with no proposal stays open, so padding never turns "take your own size" into a
  // number.
  if (!v) return v;
  // Insets larger than the offer leave zero, not a negative length: 10 shrunk by 16 gives 0.
  return std::max(0.0, *v - by);
}

// The child is offered the proposal less the insets, and its measured size gets them back. With 16
// of horizontal insets and an offer of 100, the child sees 84; if it takes 50, the padding reports
// 66. An offer of 10 gives the child 0, and the result is still at least 16 wide.
class PaddingElem final : public WrapElem {
 public:
  PaddingElem(View c, Insets i) : WrapElem(std::move(c)), in(i) {}
  const char* name() const override { return "Padding"; }
  Proposal inner(Proposal p) const { return {shrink(p.w, in.hsum()), shrink(p.h, in.vsum())}; }
  Size measure(Node& n, Proposal p) const override {
    Node* k = n.kid(0);
    Size s = k ? k->measure(inner(p)) : Size{};
    return {s.w + in.hsum(), s.h + in.vsum()};
  }
  void arrange(Node& n, Size, Proposal p) const override {
    if (Node* k = n.kid(0)) k->place({in.leading, in.top}, inner(p));
  }
  double guide(Node& n, VGuide g, Size s, Proposal p) const override {
    Node* k = n.kid(0);
    // Baselines belong to the child's text, so they are asked of the child and moved down by the
    // top inset. Other guides, and a padding without a child, go by the height of the padded box.
    if (!k || (g != VGuide::FirstBaseline && g != VGuide::LastBaseline)) return defaultGuide(g, s.h);
    return in.top + k->guide(g, inner(p));
  }
  void describe(const Node&, QString& out) const override {
    if (in.top == in.leading && in.top == in.bottom && in.top == in.trailing)
      out += ' ' + fmtNum(in.top);
    else
      out += QString(" t=%1 l=%2 b=%3 r=%4").arg(fmtNum(in.top), fmtNum(in.leading), fmtNum(in.bottom), fmtNum(in.trailing));
  }
  Insets in;
};

// The rules for one axis of a frame, kept apart so width and height share them. propose() gives
// what the child is offered, and result() what the frame reports once the child has answered. A
// fixed length overrides the other three, and with none of the four set the axis passes both
// values through.
struct AxisFrame {
  std::optional<double> fixed, lo, ideal, hi;
  bool flexible() const { return lo || ideal || hi; }
  std::optional<double> propose(std::optional<double> p) const {
    if (fixed) return fixed;
    if (!flexible()) return p;
    if (!p) {
      // Bounds alone don't invent a proposal: without an ideal length the child still chooses its
      // own size, and result() applies the bounds afterwards.
      if (!ideal) return std::nullopt;
      return clamp(*ideal);
    }
    return clamp(*p);
  }
  // The upper bound is applied last, so it wins when the two conflict: lo 50 and hi 30 turn any
  // value into 30.
  double clamp(double v) const {
    if (lo) v = std::max(v, *lo);
    if (hi) v = std::min(v, *hi);
    return v;
  }
  double result(std::optional<double> p, double child) const {
    if (fixed) return *fixed;
    if (!flexible()) return child;
    if (!p && ideal) return clamp(*ideal);
    // With no offer the child's own length stands in for it, so the steps below merely hold that
    // length within the bounds.
    double P = p.value_or(child);
    double r = child;
    // A lower bound lets the frame shrink below its child towards the offer, but not past lo. With
    // lo 50 and a child of 80, an offer of 30 gives 50 and an offer of 100 gives 80.
    if (lo) r = std::max(*lo, std::min(r, P));
    // An upper bound makes the frame grow to the offer, up to hi. With hi 200 and a child of 80,
    // an offer of 150 gives 150 and an offer of 300 gives 200. Given both bounds, this step starts
    // from the result of the one above.
    if (hi) r = std::min(*hi, std::max(r, P));
    return r;
  }
  QString describe(char c) const {
    QString s;
    if (fixed) s += QString(" %1=%2").arg(c).arg(fmtNum(*fixed));
    if (lo) s += QString(" min%1=%2").arg(c).arg(fmtNum(*lo));
    if (ideal) s += QString(" ideal%1=%2").arg(c).arg(fmtNum(*ideal));
    if (hi) s += QString(" max%1=%2").arg(c).arg(fmtNum(*hi));
    return s;
  }
};

class FrameElem final : public WrapElem {
 public:
  FrameElem(View c, const Frame& f)
      : WrapElem(std::move(c)),
        w{f.width, f.minWidth, f.idealWidth, f.maxWidth},
        h{f.height, f.minHeight, f.idealHeight, f.maxHeight},
        al(f.alignment) {}
  const char* name() const override { return "Frame"; }
  // Index 7 holds the width and 8 the height. now() reads them back by the same numbers, so the
  // two methods must change together.
  void build(Node& n) const override {
    // Fixed sides animate; a side that becomes flexible jumps.
    if (w.fixed) detail::animate(n, 7, *w.fixed, -1);
    if (h.fixed) detail::animate(n, 8, *h.fixed, -1);
    WrapElem::build(n);
  }
  // The frame as shown now: fixed sides at their animated lengths.
  std::pair<AxisFrame, AxisFrame> now(const Node& n) const {
    AxisFrame ww = w, hh = h;
    if (n.tweens) {
      if (ww.fixed) ww.fixed = detail::animated(n, 7, *ww.fixed);
      if (hh.fixed) hh.fixed = detail::animated(n, 8, *hh.fixed);
    }
    return {ww, hh};
  }
  Proposal inner(Proposal p) const { return {w.propose(p.w), h.propose(p.h)}; }
  // measure(), arrange() and guide() all take the child's proposal from here. They have to agree,
  // because Node caches sizes by proposal and a different one would lay the child out at another
  // size than the frame was measured with.
  Proposal innerAt(const Node& n, Proposal p) const {
    if (!n.tweens) return inner(p);
    auto [ww, hh] = now(n);
    return {ww.propose(p.w), hh.propose(p.h)};
  }
  Size measure(Node& n, Proposal p) const override {
    Node* k = n.kid(0);
    Size c = k ? k->measure(innerAt(n, p)) : Size{};
    if (n.tweens) {
      auto [ww, hh] = now(n);
      return {ww.result(p.w, c.w), hh.result(p.h, c.h)};
    }
    return {w.result(p.w, c.w), h.result(p.h, c.h)};
  }
  // Needs a child: kid(0) is used unchecked, so callers test for it first. The child's position is
  // the distance between the frame's guide and the child's own. If the guide is the middle, a
  // frame 100 high and a child 40 high give 50 - 20 = 30. A child larger than the frame gets a
  // negative offset and sticks out.
  QPointF childAt(Node& n, Size s, Proposal p) const {
    Node* k = n.kid(0);
    Proposal ip = innerAt(n, p);
    Size c = k->measure(ip);
    double x = lay::alignX(al.h, s.w, c.w);
    double y;
    if (al.v == VGuide::FirstBaseline || al.v == VGuide::LastBaseline)
      y = 0;  // a frame aligns baselines of its child to its own top
    else
      y = defaultGuide(al.v, s.h) - defaultGuide(al.v, c.h);
    return {x, y};
  }
  void arrange(Node& n, Size s, Proposal p) const override {
    if (Node* k = n.kid(0)) k->place(childAt(n, s, p), innerAt(n, p));
  }
  double guide(Node& n, VGuide g, Size s, Proposal p) const override {
    Node* k = n.kid(0);
    if (!k || (g != VGuide::FirstBaseline && g != VGuide::LastBaseline)) return defaultGuide(g, s.h);
    return childAt(n, s, p).y() + k->guide(g, innerAt(n, p));
  }
  void describe(const Node&, QString& out) const override {
    out += w.describe('w') + h.describe('h');
    if (!(al == align::center)) out += " align";
  }
  AxisFrame w, h;
  Alignment al;
};

class FixedElem final : public WrapElem {
 public:
  FixedElem(View c, bool hh, bool vv) : WrapElem(std::move(c)), fh(hh), fv(vv) {}
  const char* name() const override { return "FixedSize"; }
  // A fixed axis is offered as open, so the child picks its own length there, and measure()
  // reports that length even when it exceeds what the parent offered.
  Proposal inner(Proposal p) const { return {fh ? std::nullopt : p.w, fv ? std::nullopt : p.h}; }
  Size measure(Node& n, Proposal p) const override {
    Node* k = n.kid(0);
    return k ? k->measure(inner(p)) : Size{};
  }
  void arrange(Node& n, Size, Proposal p) const override {
    if (Node* k = n.kid(0)) k->place({0, 0}, inner(p));
  }
  double guide(Node& n, VGuide g, Size s, Proposal p) const override {
    Node* k = n.kid(0);
    return k ? k->guide(g, inner(p)) : defaultGuide(g, s.h);
  }
  bool fh, fv;
};

class AspectElem final : public WrapElem {
 public:
  AspectElem(View c, std::optional<double> r, ContentMode m) : WrapElem(std::move(c)), ratio(r), mode(m) {}
  const char* name() const override { return mode == ContentMode::Fit ? "AspectFit" : "AspectFill"; }
  // Turns the offer into a box of the wanted ratio for the child. It uses the child unchecked, so
  // callers make sure there is one.
  Proposal inner(Node& n, Proposal p) const {
    Node* k = n.kid(0);
    double r = ratio.value_or(0);
    // A missing, zero or negative ratio is taken from the child's size under an open proposal. A
    // child 80 by 40 gives 2, and one without height gives 1.
    if (r <= 0) {
      Size ideal = k->measure({});
      r = ideal.h > 0 ? ideal.w / ideal.h : 1;
    }
    // A child with zero width yields a ratio of 0, which would break the divisions below.
    if (r <= 0) r = 1;
    // An infinite side can't set a scale, so it counts as not offered.
    bool hasW = p.w && std::isfinite(*p.w), hasH = p.h && std::isfinite(*p.h);
    if (hasW && hasH) {
      double w = *p.w, h = *p.h;
      bool wider = w / h > r;  // the offer is wider than the ratio
      // With ratio 1 and an offer of 200 by 100, the offer is wider. Fit then keeps the height and
      // gives 100 by 100, while Fill keeps the width and gives 200 by 200, overflowing the offer.
      if ((mode == ContentMode::Fit) == wider)
        w = h * r;
      else
        h = w / r;
      return {w, h};
    }
    if (hasW) return {*p.w, *p.w / r};
    if (hasH) return {*p.h * r, *p.h};
    // With no finite side the child's own width is kept and the height follows from the ratio: 80
    // by 50 at ratio 2 becomes 80 by 40.
    Size ideal = k->measure({});
    return {ideal.w, ideal.w / r};
  }
  Size measure(Node& n, Proposal p) const override {
    Node* k = n.kid(0);
    return k ? k->measure(inner(n, p)) : Size{};
  }
  void arrange(Node& n, Size s, Proposal p) const override {
    if (Node* k = n.kid(0)) k->place({0, 0}, inner(n, p));
  }
  std::optional<double> ratio;
  ContentMode mode;
};

class OffsetElem final : public WrapElem {
 public:
  OffsetElem(View c, double x, double y) : WrapElem(std::move(c)), dx(x), dy(y) {}
  const char* name() const override { return "Offset"; }
  void build(Node& n) const override {
    detail::animate(n, 2, dx, 0);
    detail::animate(n, 3, dy, 0);
    WrapElem::build(n);
  }
  // The shift is applied to the child's position alone, and its proposal passes through unchanged.
  // Indexes 2 and 3 must match those set in build().
  void arrange(Node& n, Size, Proposal p) const override {
    if (Node* k = n.kid(0)) k->place({detail::animated(n, 2, dx), detail::animated(n, 3, dy)}, p);
  }
  void describe(const Node&, QString& out) const override { out += ' ' + fmtNum(dx) + ',' + fmtNum(dy); }
  double dx, dy;
};

class PriorityElem final : public WrapElem {
 public:
  PriorityElem(View c, double p) : WrapElem(std::move(c)), prio(p) {}
  const char* name() const override { return "LayoutPriority"; }
  // Node::isSpacer() looks through transparent elements with a single child, so a spacer given a
  // priority still counts as a spacer.
  unsigned flags() const override { return Transparent; }
  // The child's own priority isn't asked for, so the outermost of several nested priorities wins.
  double priority(Node&) const override { return prio; }
  double prio;
};

class GuideElem final : public WrapElem {
 public:
  GuideElem(View c, VGuide gg, std::function<double(Size)> f) : WrapElem(std::move(c)), g(gg), fn(std::move(f)) {}
  const char* name() const override { return "AlignmentGuide"; }
  unsigned flags() const override { return Transparent; }
  double guide(Node& n, VGuide q, Size s, Proposal p) const override {
    // The function answers for one guide and gets the size of this node. Other guides go on to the
    // child. Results aren't kept here, so the function runs again at each query and should be
    // cheap.
    if (q == g) return fn(s);
    Node* k = n.kid(0);
    return k ? k->guide(q, p) : defaultGuide(q, s.h);
  }
  VGuide g;
  std::function<double(Size)> fn;
};

class SafeAreaElem final : public WrapElem {
 public:
  SafeAreaElem(View c, unsigned e) : WrapElem(std::move(c)), edges(e) {}
  const char* name() const override { return "IgnoresSafeArea"; }
  void arrange(Node& n, Size s, Proposal p) const override {
    Node* k = n.kid(0);
    if (!k) return;
    // Edges that touch the safe area's boundary grow to the window's edge.
    const Insets& in = n.tree->safeArea();
    const Size win = n.tree->size();
    // This reads the positions of the node and its ancestors, which works during arrange() because
    // Node::place() stores position and size before it arranges the children.
    QRectF g = n.globalRect();
    auto near = [](double a, double b) { return std::abs(a - b) < 0.5; };
    // An edge counts as touching when it lies within half a unit. With a top inset of 40, a node
    // whose top is at 40.2 grows by 40, and one at 60 stays as it is.
    double t = (edges & Top) && near(g.top(), in.top) ? in.top : 0;
    double l = (edges & Leading) && near(g.left(), in.leading) ? in.leading : 0;
    double b = (edges & Bottom) && near(g.bottom(), win.h - in.bottom) ? in.bottom : 0;
    double r = (edges & Trailing) && near(g.right(), win.w - in.trailing) ? in.trailing : 0;
    // The child moves out by the leading and top growth and is offered the growth of both sides:
    // 300 wide with 10 on each side becomes x = -10 and 320 wide.
    k->place({-l, -t}, Proposal{s.w + l + r, s.h + t + b});
  }
  unsigned edges;
};

// ---- Layers: background and overlay ------------------------------------------

class LayerElem final : public Elem {
 public:
  LayerElem(View c, View l, Alignment a, bool over) : child(std::move(c)), layer(std::move(l)), al(a), overlay(over) {}
  const char* name() const override { return overlay ? "Overlay" : "Background"; }
  void build(Node& n) const override { n.tree->reconcile(n, {child, layer}); }
  // Reconciling makes no node for an empty view, so the indexes shift: when the child is empty,
  // the layer becomes kid 0 and must not be taken for the content.
  Node* primary(Node& n) const { return n.kids.size() == 2 || (!child.empty()) ? n.kid(0) : nullptr; }
  Node* layerNode(Node& n) const { return child.empty() ? n.kid(0) : n.kid(1); }
  Size measure(Node& n, Proposal p) const override {
    Node* k = primary(n);
    return k ? k->measure(p) : Size{};
  }
  void arrange(Node& n, Size s, Proposal p) const override {
    if (Node* k = primary(n)) k->place({0, 0}, p);
    if (Node* l = layerNode(n)) {
      // The layer is offered the content's final size and takes no part in measure(), so it can't
      // change the size of what it decorates. It may still come out larger: a centred layer 40
      // high on content 20 high starts at y = -10.
      Proposal lp = Proposal::of(s);
      Size ls = l->measure(lp);
      double x = lay::alignX(al.h, s.w, ls.w);
      // Baseline alignments are treated as top here, for the content and the layer alike.
      double y = defaultGuide(al.v == VGuide::FirstBaseline || al.v == VGuide::LastBaseline ? VGuide::Top : al.v, s.h) -
                 defaultGuide(al.v == VGuide::FirstBaseline || al.v == VGuide::LastBaseline ? VGuide::Top : al.v, ls.h);
      l->place({x, y}, lp);
    }
  }
  double guide(Node& n, VGuide g, Size s, Proposal p) const override {
    Node* k = primary(n);
    return k ? k->guide(g, p) : defaultGuide(g, s.h);
  }
  double priority(Node& n) const override {
    Node* k = primary(n);
    return k ? k->priority() : 0;
  }
  void paint(Node& n, PaintCtx& c) const override {
    Node* k = primary(n);
    Node* l = layerNode(n);
    if (!overlay && l) lay::paintNode(*l, c);
    if (k) lay::paintNode(*k, c);
    if (overlay && l) lay::paintNode(*l, c);
  }
  View child, layer;
  Alignment al;
  bool overlay;
};

// ---- Environment ------------------------------------------------------------

class EnvElem final : public WrapElem {
 public:
  EnvElem(View c, std::function<void(Env&)> f, std::optional<AnyValue> t, const char* nm)
      : WrapElem(std::move(c)), fn(std::move(f)), tag(std::move(t)), label(nm) {}
  const char* name() const override { return label; }
  unsigned flags() const override { return Transparent; }
  // Returning true lets reconcile() keep the node without building it. That needs tags on both
  // sides with equal values and the very same child, since a changed child would otherwise not be
  // noticed. The cast relies on reconcile() pairing elements of one type.
  bool sameAs(const Elem& o) const override {
    auto& e = static_cast<const EnvElem&>(o);
    return tag && e.tag && tag->same(*e.tag) && e.child.elem() == child.elem() && e.child.key() == child.key();
  }
  struct Cache {
    // Holding the parent environment keeps it alive, so comparing pointers in build() can't match
    // a new environment that landed at a freed address.
    EnvPtr parent;
    std::optional<AnyValue> tag;
  };
  void build(Node& n) const override {
    auto cache = std::static_pointer_cast<Cache>(n.extra);
    // Reuse keeps the pointer in kidEnv the same, and reconcile() compares that pointer to decide
    // whether children may stay. A fresh but equal environment would rebuild them.
    bool reuse = cache && n.kidEnv && cache->parent == n.env && tag && cache->tag && tag->same(*cache->tag);
    if (!reuse) {
      // The function changes a copy, so siblings and ancestors sharing the parent environment see
      // nothing of it.
      auto e = std::make_shared<Env>(*n.env);
      fn(*e);
      n.kidEnv = e;
      n.extra = std::make_shared<Cache>(Cache{n.env, tag});
    }
    n.tree->reconcileOne(n, child);
  }
  std::function<void(Env&)> fn;
  std::optional<AnyValue> tag;
  const char* label;
};

// ---- Lifecycle and interaction ------------------------------------------------

class LifeElem final : public WrapElem {
 public:
  enum Kind { Appear, Disappear, Task, KeyedTask };
  LifeElem(View c, Kind k, std::function<void()> f, std::function<async::Task<void>()> t, Key key)
      : WrapElem(std::move(c)), kind(k), fn(std::move(f)), task(std::move(t)), taskKey(std::move(key)) {}
  const char* name() const override { return "Lifecycle"; }
  unsigned flags() const override { return Transparent; }
  void build(Node& n) const override {
    Life& l = detail::life(&n);
    l.taskIx = 0;
    switch (kind) {
      case Appear: detail::onAppear(&n, fn); break;
      case Disappear: detail::onDisappear(&n, fn); break;
      case Task: detail::addTask(&n, std::nullopt, task); break;
      case KeyedTask: detail::addTask(&n, AnyValue::of(taskKey), task); break;
    }
    n.tree->reconcileOne(n, child);
  }
  Kind kind;
  std::function<void()> fn;
  std::function<async::Task<void>()> task;
  Key taskKey;
};

}  // namespace

class HitElem final : public WrapElem {
 public:
  HitElem(View c, bool on) : WrapElem(std::move(c)), enabled(on) {}
  const char* name() const override { return "AllowsHitTesting"; }
  unsigned flags() const override { return Transparent; }
  bool enabled;
};

bool blocksHits(const Node& n) {
  // A node without an element gives a null cast and blocks nothing, and allowsHitTesting(true) has
  // the same effect as no modifier here.
  auto* h = dynamic_cast<const HitElem*>(n.elem.get());
  return h && !h->enabled;
}

// ---- View methods -----------------------------------------------------------

View View::padding(Insets in) const { return View(std::make_shared<PaddingElem>(*this, in)); }
View View::frame(Frame f) const { return View(std::make_shared<FrameElem>(*this, f)); }
View View::fixedSize(bool h, bool v) const { return View(std::make_shared<FixedElem>(*this, h, v)); }
View View::aspectRatio(std::optional<double> r, ContentMode m) const {
  return View(std::make_shared<AspectElem>(*this, r, m));
}
View View::offset(double x, double y) const { return View(std::make_shared<OffsetElem>(*this, x, y)); }
View View::layoutPriority(double p) const { return View(std::make_shared<PriorityElem>(*this, p)); }
View View::ignoresSafeArea(unsigned edges) const { return View(std::make_shared<SafeAreaElem>(*this, edges)); }
View View::alignmentGuide(VGuide g, std::function<double(Size)> fn) const {
  return View(std::make_shared<GuideElem>(*this, g, std::move(fn)));
}

View View::background(View v, Alignment a) const { return View(std::make_shared<LayerElem>(*this, std::move(v), a, false)); }
View View::background(Style s) const { return background(Rectangle().fill(std::move(s))); }
View View::background(const Shape& sh, Style s) const { return background(sh.fill(std::move(s))); }
View View::overlay(View v, Alignment a) const { return View(std::make_shared<LayerElem>(*this, std::move(v), a, true)); }

// Without a tag there is nothing to compare, so each build of this node makes a new environment
// and the children are built again. envWith() avoids that.
View View::environment(std::function<void(Env&)> fn) const {
  return View(std::make_shared<EnvElem>(*this, std::move(fn), std::nullopt, "Environment"));
}
// The tag must stand for everything the function depends on. If the function would set something
// new while the tag stays equal, the old environment is kept and the change doesn't show.
View View::envWith(std::function<void(Env&)> fn, AnyValue tag) const {
  return View(std::make_shared<EnvElem>(*this, std::move(fn), std::move(tag), "Environment"));
}
// The value serves as both the captured setting and the tag, so setting an equal font again leaves
// the environment as it was. The modifiers below follow the same pattern, apart from openURL().
View View::font(Font f) const {
  return View(std::make_shared<EnvElem>(*this, [f](Env& e) { e.font = f; }, AnyValue::of(f), "Font"));
}
View View::foreground(Style s) const {
  return View(std::make_shared<EnvElem>(*this, [s](Env& e) { e.foreground = s; }, AnyValue::of(s), "Foreground"));
}
View View::lineLimit(int n) const {
  return View(std::make_shared<EnvElem>(*this, [n](Env& e) { e.lineLimit = n; }, AnyValue::of(n), "LineLimit"));
}
View View::lineSpacing(double v) const {
  return View(std::make_shared<EnvElem>(*this, [v](Env& e) { e.lineSpacing = v; }, AnyValue::of(v), "LineSpacing"));
}
View View::multilineTextAlignment(HGuide a) const {
  return View(std::make_shared<EnvElem>(*this, [a](Env& e) { e.textAlign = a; }, AnyValue::of(a), "TextAlignment"));
}
View View::minimumScaleFactor(double k) const {
  return View(std::make_shared<EnvElem>(*this, [k](Env& e) { e.minScale = k; }, AnyValue::of(k), "MinimumScale"));
}
View View::disabled(bool d) const {
  // Disabling can't be undone further in: under disabled(true), an inner disabled(false) computes
  // false && true and stays disabled.
  return View(std::make_shared<EnvElem>(*this, [d](Env& e) { e.enabled = e.enabled && !d; }, AnyValue::of(d), "Disabled"));
}
View View::openURL(std::function<void(const QUrl&)> fn) const {
  // Functions can't be compared for equality, so there is no tag, and the environment is made anew
  // at each build.
  return View(std::make_shared<EnvElem>(*this, [fn](Env& e) { e.openURL = fn; }, std::nullopt, "OpenURL"));
}

View View::allowsHitTesting(bool b) const { return View(std::make_shared<HitElem>(*this, b)); }

View View::onAppear(std::function<void()> fn) const {
  return View(std::make_shared<LifeElem>(*this, LifeElem::Appear, std::move(fn), nullptr, Key()));
}
View View::onDisappear(std::function<void()> fn) const {
  return View(std::make_shared<LifeElem>(*this, LifeElem::Disappear, std::move(fn), nullptr, Key()));
}
View View::task(std::function<async::Task<void>()> fn) const {
  return View(std::make_shared<LifeElem>(*this, LifeElem::Task, nullptr, std::move(fn), Key()));
}
// The key travels with the task as a comparable value, whereas the overload above registers its
// task with none.
View View::task(Key key, std::function<async::Task<void>()> fn) const {
  return View(std::make_shared<LifeElem>(*this, LifeElem::KeyedTask, nullptr, std::move(fn), std::move(key)));
}

View View::cardBG(double r) const {
  Shape s = RoundedRectangle(r);
  // The clip wraps the content together with its background, so both are cut to the same rounded
  // corners. Clipping first would leave the background outside the clip.
  return background(themedFill(s, &Theme::card)).clipShape(s);
}

}  // namespace ui
