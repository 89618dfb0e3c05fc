// The vertical page stack: full-size pages one above the other, built on
// demand around the one shown, turned by a vertical drag, the wheel or the
// keys, sliding to the selected page.
#include <algorithm>
#include <cmath>
#include <optional>

#include "async/Clock.h"
#include "ui/Animate.h"
#include "ui/Impl.h"
#include "ui/Scroll.h"

namespace ui {

namespace {

// A wheel turn of at least this many points turns a page (a mouse notch is
// 48); a touchpad's small steps add up to it.
constexpr double kWheelPage = 40;
constexpr qint64 kSlideMs = 300;

struct StackModel {
  Node* node = nullptr;
  Binding<int> sel;
  int count = 0;
  double dy = 0;  // the finger's offset, points
  double height = 0;
  int target = -1;
  double from = 0;
  qint64 startMs = 0;
  std::optional<Animation> slide;
  quint64 timer = 0;
  double wheelSum = 0;
  int first = 0, last = -1;  // the pages mounted now
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  ~StackModel() {
    *alive = false;
    if (timer) async::clock().unschedule(timer);
  }
  void relayout() {
    if (!node) return;
    for (Node* x = node; x; x = x->parent) x->unplaced = true;
    node->tree->needLayout();
  }
  int clamp(int page) const { return std::clamp(page, 0, std::max(0, count - 1)); }
  bool sliding() const { return slide && double(async::clock().nowMs() - startMs) < slide->length(); }
  double position() const {
    if (!slide) return target;
    const double t = double(async::clock().nowMs() - startMs);
    return t >= slide->length() ? target : from + (target - from) * slide->at(t);
  }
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
      if (sliding()) tick();
      else slide.reset();
    });
  }
  void turn(double at, int page) {
    page = clamp(page);
    slideFrom(at, page, Animation::easeOut(kSlideMs));
    if (page != sel.get()) sel.set(page);
  }
};

struct StackDrag final : DragSink {
  std::shared_ptr<StackModel> m;
  explicit StackDrag(std::shared_ptr<StackModel> mm) : m(std::move(mm)) {}
  bool accepts(QPointF d) const override { return std::abs(d.y()) > std::abs(d.x()) && m->count > 1; }
  void changed(const DragValue& v) override {
    m->dy = -v.translation().y();
    m->relayout();
  }
  void ended(const DragValue& v) override {
    const int cur = m->clamp(m->sel.get());
    const double dy = m->dy;
    m->dy = 0;
    int next = cur;
    if (dy > m->height / 4 || v.velocity.y() < -500) next = cur + 1;
    if (dy < -m->height / 4 || v.velocity.y() > 500) next = cur - 1;
    m->turn(m->position() + (m->height > 0 ? dy / m->height : 0), next);
  }
  void cancelled() override {
    m->dy = 0;
    m->relayout();
  }
  bool wheel(QPointF d) override {
    if (m->count < 1 || std::abs(d.y()) < std::abs(d.x())) return false;
    // One page per turn: what the wheel does while a page slides is spent.
    if (m->sliding()) {
      m->wheelSum = 0;
      return true;
    }
    m->wheelSum += d.y();
    if (std::abs(m->wheelSum) < kWheelPage) return true;
    const int dir = m->wheelSum > 0 ? -1 : 1;
    m->wheelSum = 0;
    stepV(dir);
    return true;
  }
  bool stepV(int dir) override {
    const int cur = m->clamp(m->sel.get());
    if (m->clamp(cur + dir) == cur) return false;
    m->turn(m->position(), cur + dir);
    return true;
  }
};

class StackElem final : public Elem {
 public:
  StackElem(Binding<int> s, LazyRows r, PageStackOpts o) : sel(std::move(s)), rows(std::move(r)), o(o) {}
  const char* name() const override { return "PageStack"; }
  unsigned flags() const override { return ClipsHits | Stamped; }
  std::shared_ptr<StackModel> model(Node& n) const {
    auto m = std::static_pointer_cast<StackModel>(n.extra);
    if (!m) {
      m = std::make_shared<StackModel>();
      n.extra = m;
    }
    return m;
  }
  // The pages to mount around a page position.
  std::pair<int, int> range(const StackModel& m, double at) const {
    const double lo = std::min(at, double(m.target)) + std::min(0.0, m.height > 0 ? m.dy / m.height : 0);
    const double hi = std::max(at, double(m.target)) + std::max(0.0, m.height > 0 ? m.dy / m.height : 0);
    int first = int(std::floor(lo)) - o.keep, last = int(std::ceil(hi)) + o.keep;
    return {std::max(0, first), std::min(m.count - 1, last)};
  }
  void mount(Node& n, StackModel& m, std::pair<int, int> r) const {
    m.first = r.first;
    m.last = r.second;
    std::vector<View> kids;
    for (int i = r.first; i <= r.second; ++i) kids.push_back(rows.row(i).id(rows.id(i)));
    n.tree->reconcile(n, kids);
  }
  void build(Node& n) const override {
    auto m = model(n);
    m->node = &n;
    m->sel = sel;
    m->count = rows.count;
    const int page = m->clamp(sel.get());
    if (m->target != page) {
      const Animation* a = m->target < 0 ? nullptr : detail::animationFor(n);
      m->slideFrom(m->target < 0 ? page : m->position(), page, a ? std::optional<Animation>(*a) : std::nullopt);
    }
    mount(n, *m, range(*m, m->position()));
  }
  void unmount(Node& n) const override { std::static_pointer_cast<StackModel>(n.extra)->node = nullptr; }
  Size measure(Node&, Proposal p) const override {
    return {p.w && std::isfinite(*p.w) ? *p.w : 0, p.h && std::isfinite(*p.h) ? *p.h : 0};
  }
  void arrange(Node& n, Size s, Proposal) const override {
    auto m = model(n);
    m->height = s.h;
    const double at = m->position();
    // A drag or a slide uncovers pages: mount them before placing.
    if (const auto r = range(*m, at); r.first != m->first || r.second != m->last) mount(n, *m, r);
    for (std::size_t k = 0; k < n.kids.size(); ++k) {
      const int i = m->first + int(k);
      n.kids[k]->place(QPointF(0, (double(i) - at) * s.h - m->dy), Proposal::of(s));
    }
  }
  void paint(Node& n, PaintCtx& c) const override { lay::paintKidsClipped(n, c, QRectF(0, 0, n.size.w, n.size.h)); }
  std::shared_ptr<DragSink> dragSink(Node& n) const override { return std::make_shared<StackDrag>(model(n)); }

  Binding<int> sel;
  LazyRows rows;
  PageStackOpts o;
};

}  // namespace

View PageStack(Binding<int> selection, LazyRows pages, PageStackOpts o) {
  return View(std::make_shared<StackElem>(std::move(selection), std::move(pages), o));
}

}  // namespace ui
