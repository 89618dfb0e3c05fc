#include "ui/Hover.h"

#include <algorithm>

#include "async/Executor.h"
#include "ui/Impl.h"
#include "ui/Input.h"
#include "ui/Shape.h"
#include "ui/State.h"

namespace ui {

namespace {

// The node of a view given .onHover(); its slot lives in the node's extra,
// so it goes with the node and keeps the latest handler across rebuilds.
class HoverElem final : public WrapElem {
 public:
  HoverElem(View c, std::function<void(bool)> f) : WrapElem(std::move(c)), fn(std::move(f)) {}
  const char* name() const override { return "OnHover"; }
  unsigned flags() const override { return Transparent; }
  void build(Node& n) const override {
    if (!n.extra) n.extra = std::make_shared<Hover::Slot>();
    std::static_pointer_cast<Hover::Slot>(n.extra)->fn = fn;
    n.tree->reconcileOne(n, child);
  }
  std::function<void(bool)> fn;
};

// A fill laid over the content while the pointer is over it: a faint one
// shows on any row, opaque buttons included. It takes no clicks: the
// highlight shows where a click acts, never widens it.
struct HoverFill {
  View content;
  std::optional<Style> style;  // none: the theme's hover colour
  Shape shape;

  struct State {
    bool on = false;
  };
  View body(Ctx<State>& c) const {
    View under = !c->on ? EmptyView()
                        : (style ? shape.fill(*style) : themedFill(shape, &Theme::hover)).allowsHitTesting(false);
    return content.overlay(under).onHover([c](bool on) { c.set(&State::on, on); });
  }
};

}  // namespace

Hover::Hover(Tree& t) : t_(t) {}

Hover::~Hover() { *alive_ = false; }

void Hover::move(QPointF at) {
  at_ = at;
  refresh();
}

void Hover::leave() {
  at_.reset();
  refresh();
}

void Hover::laidOut() {
  if ((!at_ && on_.empty()) || posted_) return;
  posted_ = true;
  std::weak_ptr<bool> alive = alive_;
  async::post([this, alive] {
    auto a = alive.lock();
    if (!a || !*a) return;
    posted_ = false;
    refresh();
  });
}

std::size_t Hover::count() const {
  return std::size_t(std::count_if(on_.begin(), on_.end(), [](const std::weak_ptr<Slot>& w) {
    auto s = w.lock();
    return s && s->on;
  }));
}

void Hover::refresh() {
  std::vector<std::shared_ptr<Slot>> now;
  if (at_) {
    t_.update();
    const Hit h = hitTest(t_, *at_);
    for (Node* n : h.path) {
      if (!dynamic_cast<const HoverElem*>(n->elem.get()) || !n->extra) continue;
      if (n->env && !n->env->enabled) continue;
      now.push_back(std::static_pointer_cast<Slot>(n->extra));
    }
  }
  std::vector<std::shared_ptr<Slot>> gone;
  for (const auto& w : on_)
    if (auto s = w.lock(); s && std::find(now.begin(), now.end(), s) == now.end()) gone.push_back(s);
  on_.assign(now.begin(), now.end());
  // Left ones first, innermost first; then the new ones, outermost first.
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    Slot& s = **it;
    if (!s.on) continue;
    s.on = false;
    if (s.fn) s.fn(false);
  }
  for (const auto& p : now) {
    if (p->on) continue;
    p->on = true;
    if (p->fn) p->fn(true);
  }
}

View View::onHover(std::function<void(bool)> fn) const { return View(std::make_shared<HoverElem>(*this, std::move(fn))); }

View View::hoverFill() const { return HoverFill{*this, std::nullopt, Rectangle()}; }
View View::hoverFill(const Shape& shape) const { return HoverFill{*this, std::nullopt, shape}; }
View View::hoverFill(Style s) const { return HoverFill{*this, std::move(s), Rectangle()}; }
View View::hoverFill(Style s, const Shape& shape) const { return HoverFill{*this, std::move(s), shape}; }

}  // namespace ui
