// Animation curves, tweens of animatable properties, transitions and the
// periodic timeline.
#include "ui/Animate.h"

#include <cmath>

#include "async/Clock.h"
#include "ui/Impl.h"
#include "ui/State.h"

namespace ui {

namespace {
// The delay between ticks, about sixty a second. Progress is read from the clock, so a late tick
// costs smoothness but doesn't lengthen the animation.
constexpr qint64 kFrameMs = 16;
// Points at withAnimation()'s own parameter, so it is valid only until that call returns.
const Animation* g_current = nullptr;  // inside withAnimation()
// Kept clear of the slots properties use, such as 10 to 13 for a shape's colour channels.
enum Slot { Presence = 100 };
}  // namespace

double Animation::at(double t) const {
  if (t <= 0) return 0;
  if (curve == Spring) {
    // A damped spring with the given response (its undamped period).
    double w0 = 2 * M_PI / (std::max(1.0, ms) / 1000.0);
    double z = std::clamp(damping, 0.05, 1.0);
    double s = t / 1000.0;
    // Near critical damping wd tends to 0 and the general formula would divide by it, so the limit
    // form is used.
    if (z >= 0.999) return 1 - (1 + w0 * s) * std::exp(-w0 * s);
    double wd = w0 * std::sqrt(1 - z * z);
    return 1 - std::exp(-z * w0 * s) * (std::cos(wd * s) + z * w0 / wd * std::sin(wd * s));
  }
  // Unlike the spring, these curves stop at exactly 1. EaseOut halfway through gives 1 - 0.5^3 =
  // 0.875.
  double x = std::min(1.0, t / std::max(1.0, ms));
  switch (curve) {
    case Linear: return x;
    case EaseIn: return x * x * x;
    case EaseOut: return 1 - std::pow(1 - x, 3);
    default: return x < 0.5 ? 4 * x * x * x : 1 - std::pow(-2 * x + 2, 3) / 2;
  }
}

double Animation::length() const {
  if (curve != Spring) return ms;
  // Until the swing is under half a percent.
  double w0 = 2 * M_PI / (std::max(1.0, ms) / 1000.0);
  // The same clamps as in at(), so the length belongs to the swing really shown. A response of 550
  // with damping 0.825 gives about 562 + 137.5, roughly 700 ms.
  double z = std::clamp(damping, 0.05, 1.0);
  return std::min(10000.0, 1000.0 * std::log(200.0) / (z * w0) + ms * 0.25);
}

void withAnimation(Animation a, const std::function<void()>& body) {
  // Restored afterwards, so a nested call hands back to the outer animation.
  const Animation* was = g_current;
  g_current = &a;
  body();
  g_current = was;
}

// The animation state of one node, which owns it; timers hold only weak pointers to it.
struct Tweens {
  Node* node = nullptr;
  struct Tween {
    int slot;
    double from, to;
    qint64 start;
    Animation a;
  };
  std::vector<Tween> running;
  // The last target set for each slot, kept after its tween has ended so the next build can tell a
  // change.
  std::vector<std::pair<int, double>> targets;
  // The one scheduled tick shared by all the node's tweens; 0 when none is pending.
  quint64 timer = 0;
  bool leavingDone = false;
  ~Tweens() {
    if (timer) async::clock().unschedule(timer);
  }
};

namespace {

void relayout(Node* n) {
  // Sizes may move too (animated frames): measurements up the chain go.
  n->invalidate();
}

// Drops finished tweens, has the node laid out again and reschedules itself while any tween is
// left.
void tick(std::weak_ptr<Tweens> wt) {
  auto t = wt.lock();
  if (!t || !t->node) return;
  // This timer is spent; left set, it would keep start() from scheduling another.
  t->timer = 0;
  const qint64 now = async::clock().nowMs();
  std::erase_if(t->running, [now](const Tweens::Tween& w) { return double(now - w.start) >= w.a.length(); });
  Node* n = t->node;
  if (t->running.empty() && n->leaving) {
    // The leaving transition ended: the parent drops the node on its next build.
    t->leavingDone = true;
    if (n->parent) n->tree->markDirty(n->parent);
  }
  // Runs after the last tween has ended too, so the final frame shows the resting value.
  relayout(n);
  if (!t->running.empty()) t->timer = async::clock().schedule(kFrameMs, [wt] { tick(wt); });
}

Tweens& tweensOf(Node& n) {
  if (!n.tweens) {
    n.tweens = std::make_shared<Tweens>();
    n.tweens->node = &n;
  }
  return *n.tweens;
}

void start(Node& n, int slot, double from, double to, const Animation& a) {
  Tweens& t = tweensOf(n);
  // One tween per slot: the new one replaces the old, and callers pass the value shown now as
  // `from` to avoid a jump.
  std::erase_if(t.running, [slot](const Tweens::Tween& w) { return w.slot == slot; });
  t.running.push_back({slot, from, to, async::clock().nowMs(), a});
  t.leavingDone = false;
  if (!t.timer) {
    std::weak_ptr<Tweens> wt = n.tweens;
    t.timer = async::clock().schedule(kFrameMs, [wt] { tick(wt); });
  }
}

}  // namespace

namespace detail {

const Animation* currentAnimation() { return g_current; }

const Animation* animationFor(const Node& n) {
  if (n.tree->txn) return n.tree->txn.get();
  // A view rebuilt on its own later (its state, a clock) is not part of
  // the change that animated the views around it.
  if (!n.env || n.env->animationPass != n.tree->pass) return nullptr;
  return n.env->animation.get();
}

bool animating(const Node& n) { return n.tweens && !n.tweens->running.empty(); }

double animated(const Node& n, int slot, double target) {
  if (!n.tweens) return target;
  const qint64 now = async::clock().nowMs();
  for (auto& w : n.tweens->running)
    if (w.slot == slot) {
      double t = double(now - w.start);
      // A spring is only near 1 at its length, so the end value is returned exactly.
      if (t >= w.a.length()) return w.to;
      return w.from + (w.to - w.from) * w.a.at(t);
    }
  return target;
}

void animate(Node& n, int slot, double target, double def) {
  Tweens* t = n.tweens.get();
  double* old = nullptr;
  if (t)
    for (auto& [s, v] : t->targets)
      if (s == slot) old = &v;
  // An unchanged target leaves a running tween alone; otherwise each rebuild during the movement
  // would restart it.
  if (old && *old == target) return;
  if (!old) {
    // Nothing remembered: the value was the default in every earlier build
    // (or this is the first one, which never animates).
    if (target == def && slot != Presence) return;
    // Recorded even when nothing animates, so the next change has a value to start from.
    tweensOf(n).targets.push_back({slot, target});
    if (n.gen <= 1 || slot == Presence) return;
    if (const Animation* a = animationFor(n)) start(n, slot, def, target, *a);
    return;
  }
  // Starts from the value on screen: a move from 0 to 100 turned back at 40 runs from 40 to 0.
  // `old` stays valid because start() doesn't add to `targets`.
  if (const Animation* a = animationFor(n)) start(n, slot, animated(n, slot, *old), target, *a);
  *old = target;
}

bool keepLeaving(Node& n, const Env* now) {
  // Later builds ask again; the answer turns false once tick() has ended the transition.
  if (n.leaving) return n.tweens && !n.tweens->leavingDone && !n.tweens->running.empty();
  if (!n.elem || std::string_view(n.elem->name()) != "Transition") return false;
  // It leaves with the change that removed it, not with the one it came with.
  const Animation* a = n.tree->txn ? n.tree->txn.get()
                       : now && now->animationPass == n.tree->pass ? now->animation.get()
                                                                   : nullptr;
  if (!a) return false;
  n.leaving = true;
  // A view removed while still entering fades from where it is, say 0.4, not from 1.
  double from = animated(n, Presence, 1);
  start(n, Presence, from, 0, *a);
  // With 0 on record, a later animate() towards 1 counts as a change.
  for (auto& [s, v] : tweensOf(n).targets)
    if (s == Presence) v = 0;
  return true;
}

void dropTweens(Node& n) {
  if (n.tweens) {
    // The tweens hold a bare pointer to the node, so it is cleared before the node goes and tick()
    // returns early.
    n.tweens->node = nullptr;
    if (n.tweens->timer) async::clock().unschedule(n.tweens->timer);
    n.tweens->timer = 0;
  }
}

}  // namespace detail

namespace {

class AnimationElem final : public WrapElem {
 public:
  AnimationElem(View c, Animation a, AnyValue v) : WrapElem(std::move(c)), anim(a), value(std::move(v)) {}
  const char* name() const override { return "Animation"; }
  unsigned flags() const override { return Transparent; }
  struct Memo {
    AnyValue value;
    EnvPtr parent, kid;
  };
  void build(Node& n) const override {
    auto memo = std::static_pointer_cast<Memo>(n.extra);
    bool changed = memo && !memo->value.same(value);
    // An environment that carried an animation is replaced in the next build. If the value goes
    // from 1 to 2, that build animates, the next makes a plain environment, and later ones reuse
    // it.
    if (changed || !memo || memo->parent != n.env || !memo->kid || memo->kid->animation) {
      auto e = std::make_shared<Env>(*n.env);
      // The null also hides an animation inherited from further out.
      e->animation = changed ? std::make_shared<const Animation>(anim) : nullptr;
      e->animationPass = n.tree->pass;
      n.kidEnv = e;
    } else {
      n.kidEnv = memo->kid;  // an unchanged value keeps the environment: nothing below rebuilds for it
    }
    n.extra = std::make_shared<Memo>(Memo{value, n.env, n.kidEnv});
    n.tree->reconcileOne(n, child);
  }
  Animation anim;
  AnyValue value;
};

class TransitionElem final : public WrapElem {
 public:
  TransitionElem(View c, Transition t) : WrapElem(std::move(c)), tr(t) {}
  const char* name() const override { return "Transition"; }
  unsigned flags() const override { return DrawsOutside | Stamped; }
  quint64 paintStamp(const Node& n) const override { return qHash(n.leaving); }
  void build(Node& n) const override {
    bool fresh = !n.tweens;
    if (fresh) {
      // Entering: from the transition's start to in place, when animated.
      detail::animate(n, Presence, 1, 1);
      // Started directly, because animate() only records Presence the first time.
      if (const Animation* a = detail::animationFor(n)) start(n, Presence, 0, 1, *a);
    } else {
      detail::animate(n, Presence, 1, 1);
    }
    n.tree->reconcileOne(n, child);
  }
  void paint(Node& n, PaintCtx& c) const override {
    double p = detail::animated(n, Presence, n.leaving ? 0 : 1);
    // A spring's overshoot past 1 is drawn as in place.
    if (p >= 0.999 && !n.leaving) return lay::paintKids(n, c);
    c.p.save();
    if (tr.fade) c.p.setOpacity(c.p.opacity() * std::clamp(p, 0.0, 1.0));
    // The share of the way still to go: at presence 0.25 a view 200 high entering from the top
    // sits 150 above its place.
    double dx = 0, dy = 0, k = 1 - p;
    if (tr.moveFrom & Top) dy -= n.size.h * k;
    if (tr.moveFrom & Bottom) dy += n.size.h * k;
    if (tr.moveFrom & Leading) dx -= n.size.w * k;
    if (tr.moveFrom & Trailing) dx += n.size.w * k;
    c.p.translate(dx, dy);
    if (tr.scale) {
      QPointF o(n.size.w / 2, n.size.h / 2);
      c.p.translate(o);
      // Kept above zero so the painter's transform stays invertible.
      c.p.scale(std::max(0.0001, p), std::max(0.0001, p));
      c.p.translate(-o);
    }
    QRectF vis = c.visible;
    // The visible area doesn't account for the shift and scaling above, so the children get a
    // practically unbounded one.
    c.visible = QRectF(-1e6, -1e6, 2e6, 2e6);
    lay::paintKids(n, c);
    c.visible = vis;
    c.p.restore();
  }
  void describe(const Node& n, QString& out) const override {
    double p = detail::animated(n, Presence, n.leaving ? 0 : 1);
    if (p < 0.999 || n.leaving) out += " presence=" + fmtNum(p);
    if (n.leaving) out += " leaving";
  }
  Transition tr;
};

struct Timeline {
  double period;
  std::function<View(qint64)> content;
  struct State {
    qint64 now = 0;
  };
  View body(Ctx<State>& c) const {
    double p = std::max(16.0, period);
    c.task([c, p]() -> async::Task<void> {
      while (true) {
        // Setting the state rebuilds the view; the loop ends when the sleep reports false.
        c.set(&State::now, async::clock().nowMs());
        bool ok = co_await async::sleep(qint64(p));
        if (!ok) co_return;
      }
    });
    // Until the task has first set the time, the clock is read directly.
    return content(c->now ? c->now : async::clock().nowMs());
  }
};

}  // namespace

View View::animationWith(const Animation& a, AnyValue value) const {
  return View(std::make_shared<AnimationElem>(*this, a, std::move(value)));
}
View View::transition(const Transition& t) const { return View(std::make_shared<TransitionElem>(*this, t)); }

View TimelineView(double periodMs, std::function<View(qint64)> content) { return Timeline{periodMs, std::move(content)}; }

}  // namespace ui
