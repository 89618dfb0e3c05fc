// The pager: full-width pages side by side, turned by a sideways drag, the
// wheel or the arrow keys, sliding to the selected page.
#include <algorithm>
#include <cmath>
#include <optional>

#include "async/Clock.h"
#include "ui/Animate.h"
#include "ui/Impl.h"
#include "ui/Scroll.h"

namespace ui {

namespace {

struct PagerModel {
  Node* node = nullptr;
  Binding<int> sel;
  int count = 0;
  double dx = 0;
  double width = 0;
  // The page the pager rests on or slides to; while sliding, the page
  // position (fractional between pages) moves from `from` since startMs.
  int target = -1;
  double from = 0;
  qint64 startMs = 0;
  std::optional<Animation> slide;
  quint64 timer = 0;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  ~PagerModel() {
    *alive = false;
    if (timer) async::clock().unschedule(timer);
  }
  void relayout() {
    if (!node) return;
    for (Node* x = node; x; x = x->parent) x->unplaced = true;
    node->tree->needLayout();
  }
  int clamp(int page) const { return std::clamp(page, 0, std::max(0, count - 1)); }
  // The page position shown now, without the finger's offset.
  double position() const {
    if (!slide) return target;
    const double t = double(async::clock().nowMs() - startMs);
    return t >= slide->length() ? target : from + (target - from) * slide->at(t);
  }
  // Moves to page from position `at`, sliding under an animation, at once without.
  void slideFrom(double at, int page, std::optional<Animation> a) {
    from = at;
    target = page;
    slide = a;
    startMs = async::clock().nowMs();
    if (slide && !timer) tick();
    relayout();
  }
  void tick() {
    std::weak_ptr<bool> w = alive;
    timer = async::clock().schedule(16, [this, w] {
      if (auto a = w.lock(); !a || !*a) return;
      timer = 0;
      relayout();
      if (slide && double(async::clock().nowMs() - startMs) < slide->length()) tick();
      else slide.reset();
    });
  }
  // A released drag or an arrow key: slides from `at` to the page and selects it.
  void turn(double at, int page) {
    page = clamp(page);
    slideFrom(at, page, Animation::easeOut(300));
    if (page != sel.get()) sel.set(page);
  }
};

struct PagerDrag final : DragSink {
  std::shared_ptr<PagerModel> m;
  explicit PagerDrag(std::shared_ptr<PagerModel> mm) : m(std::move(mm)) {}
  bool accepts(QPointF d) const override { return std::abs(d.x()) > std::abs(d.y()) && m->count > 1; }
  void changed(const DragValue& v) override {
    m->dx = -v.translation().x();
    m->relayout();
  }
  void ended(const DragValue& v) override {
    const int cur = m->clamp(m->sel.get());
    const double dx = m->dx;
    m->dx = 0;
    int next = cur;
    if (dx > m->width / 3 || v.velocity.x() < -500) next = cur + 1;
    if (dx < -m->width / 3 || v.velocity.x() > 500) next = cur - 1;
    // The slide starts where the finger left the pages.
    m->turn(m->position() + (m->width > 0 ? dx / m->width : 0), next);
  }
  bool step(int dir) override {
    const int cur = m->clamp(m->sel.get());
    if (m->clamp(cur + dir) == cur) return false;
    m->turn(m->position(), cur + dir);
    return true;
  }
};

class PagerElem final : public Elem {
 public:
  PagerElem(Binding<int> s, std::vector<View> p) : sel(std::move(s)), pages(std::move(p)) {}
  const char* name() const override { return "Pager"; }
  unsigned flags() const override { return ClipsHits | Stamped; }
  void build(Node& n) const override {
    auto m = std::static_pointer_cast<PagerModel>(n.extra);
    if (!m) {
      m = std::make_shared<PagerModel>();
      n.extra = m;
    }
    m->node = &n;
    m->sel = sel;
    m->count = int(pages.size());
    // A selection changed from outside slides when the change was animated.
    const int page = m->clamp(sel.get());
    if (m->target != page) {
      const Animation* a = m->target < 0 ? nullptr : detail::animationFor(n);
      m->slideFrom(m->target < 0 ? page : m->position(), page, a ? std::optional<Animation>(*a) : std::nullopt);
    }
    n.tree->reconcile(n, pages);
  }
  void unmount(Node& n) const override { std::static_pointer_cast<PagerModel>(n.extra)->node = nullptr; }
  Size measure(Node& n, Proposal p) const override {
    Size ideal;
    for (auto& k : n.kids) {
      Size ks = k->measure({});
      ideal = {std::max(ideal.w, ks.w), std::max(ideal.h, ks.h)};
    }
    return {p.w && std::isfinite(*p.w) ? *p.w : ideal.w, p.h && std::isfinite(*p.h) ? *p.h : ideal.h};
  }
  void arrange(Node& n, Size s, Proposal) const override {
    auto m = std::static_pointer_cast<PagerModel>(n.extra);
    m->width = s.w;
    const double at = m->position();
    // Each page is centred in its slot, as a page narrower or shorter than
    // the pager would otherwise hug the leading edge.
    for (std::size_t i = 0; i < n.kids.size(); ++i) {
      const Size ks = n.kids[i]->measure(Proposal::of(s));
      const QPointF centred((s.w - ks.w) / 2, (s.h - ks.h) / 2);
      n.kids[i]->place(QPointF((double(i) - at) * s.w - m->dx, 0) + centred, Proposal::of(s));
    }
  }
  void paint(Node& n, PaintCtx& c) const override { lay::paintKidsClipped(n, c, QRectF(0, 0, n.size.w, n.size.h)); }
  std::shared_ptr<DragSink> dragSink(Node& n) const override {
    return std::make_shared<PagerDrag>(std::static_pointer_cast<PagerModel>(n.extra));
  }
  Binding<int> sel;
  std::vector<View> pages;
};

}  // namespace

View Pager(Binding<int> selection, std::vector<View> pages) {
  return View(std::make_shared<PagerElem>(std::move(selection), std::move(pages)));
}

}  // namespace ui
