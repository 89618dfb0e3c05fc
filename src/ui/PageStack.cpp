// The vertical page stack: full-size pages one above the other, built on
// demand around the one shown, turned by a vertical drag, the wheel or the
// keys, sliding to the selected page.
#include <algorithm>
#include <cmath>

#include "ui/Impl.h"
#include "ui/PagingModel.h"
#include "ui/Scroll.h"

namespace ui {

namespace {

// A wheel turn of at least this many points turns a page (a mouse notch is
// 48); a touchpad's small steps add up to it.
constexpr double kWheelPage = 40;
// Released past a quarter of the height, a drag turns the page.
constexpr double kSettle = 1.0 / 4;

// The shared paging model, with the pages mounted now and the wheel's sum.
struct StackModel : paging::Model {
  StackModel() : Model(paging::Axis::Vertical) {}
  double wheelSum = 0;
  int first = 0, last = -1;  // the pages mounted now
};

struct StackDrag final : paging::Drag {
  explicit StackDrag(const std::shared_ptr<StackModel>& s) : Drag(s, kSettle), wheelSum(s->wheelSum) {}
  double& wheelSum;  // the model's, which this drag keeps alive
  bool wheel(QPointF d) override {
    if (m->count < 1 || std::abs(d.y()) < std::abs(d.x())) return false;
    // One page per turn: what the wheel does while a page slides is spent.
    if (m->sliding()) {
      wheelSum = 0;
      return true;
    }
    wheelSum += d.y();
    if (std::abs(wheelSum) < kWheelPage) return true;
    const int dir = wheelSum > 0 ? -1 : 1;
    wheelSum = 0;
    stepBy(dir);
    return true;
  }
  bool stepV(int dir) override { return stepBy(dir); }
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
    const double lo = std::min(at, double(m.target)) + std::min(0.0, m.offsetPages());
    const double hi = std::max(at, double(m.target)) + std::max(0.0, m.offsetPages());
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
    m->follow(n, sel, rows.count);
    mount(n, *m, range(*m, m->position()));
  }
  void unmount(Node& n) const override { std::static_pointer_cast<StackModel>(n.extra)->node = nullptr; }
  Size measure(Node&, Proposal p) const override {
    return {p.w && std::isfinite(*p.w) ? *p.w : 0, p.h && std::isfinite(*p.h) ? *p.h : 0};
  }
  void arrange(Node& n, Size s, Proposal) const override {
    auto m = model(n);
    m->extent = s.h;
    const double at = m->position();
    // A drag or a slide uncovers pages: mount them before placing.
    if (const auto r = range(*m, at); r.first != m->first || r.second != m->last) mount(n, *m, r);
    for (std::size_t k = 0; k < n.kids.size(); ++k) {
      const int i = m->first + int(k);
      n.kids[k]->place(QPointF(0, (double(i) - at) * s.h - m->offset), Proposal::of(s));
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
