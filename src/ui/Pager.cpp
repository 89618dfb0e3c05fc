// The pager: full-width pages side by side, turned by a sideways drag, the
// wheel or the arrow keys, sliding to the selected page.
#include <algorithm>
#include <cmath>

#include "ui/Impl.h"
#include "ui/PagingModel.h"
#include "ui/Scroll.h"

namespace ui {

namespace {

// Released past a third of the width, a drag turns the page.
constexpr double kSettle = 1.0 / 3;

struct PagerDrag final : paging::Drag {
  using Drag::Drag;
  bool step(int dir) override { return stepBy(dir); }
};

class PagerElem final : public Elem {
 public:
  PagerElem(Binding<int> s, std::vector<View> p) : sel(std::move(s)), pages(std::move(p)) {}
  const char* name() const override { return "Pager"; }
  unsigned flags() const override { return ClipsHits | Stamped; }
  void build(Node& n) const override {
    model(n)->follow(n, sel, int(pages.size()));
    n.tree->reconcile(n, pages);
  }
  static std::shared_ptr<paging::Model> model(Node& n) {
    auto m = std::static_pointer_cast<paging::Model>(n.extra);
    if (!m) {
      m = std::make_shared<paging::Model>(paging::Axis::Horizontal);
      n.extra = m;
    }
    return m;
  }
  void unmount(Node& n) const override { std::static_pointer_cast<paging::Model>(n.extra)->node = nullptr; }
  Size measure(Node& n, Proposal p) const override {
    Size ideal;
    for (auto& k : n.kids) {
      Size ks = k->measure({});
      ideal = {std::max(ideal.w, ks.w), std::max(ideal.h, ks.h)};
    }
    return {p.w && std::isfinite(*p.w) ? *p.w : ideal.w, p.h && std::isfinite(*p.h) ? *p.h : ideal.h};
  }
  void arrange(Node& n, Size s, Proposal) const override {
    auto m = model(n);
    m->extent = s.w;
    const double at = m->position();
    // Each page is centred in its slot, as a page narrower or shorter than
    // the pager would otherwise hug the leading edge.
    for (std::size_t i = 0; i < n.kids.size(); ++i) {
      const Size ks = n.kids[i]->measure(Proposal::of(s));
      const QPointF centred((s.w - ks.w) / 2, (s.h - ks.h) / 2);
      n.kids[i]->place(QPointF((double(i) - at) * s.w - m->offset, 0) + centred, Proposal::of(s));
    }
  }
  void paint(Node& n, PaintCtx& c) const override { lay::paintKidsClipped(n, c, QRectF(0, 0, n.size.w, n.size.h)); }
  std::shared_ptr<DragSink> dragSink(Node& n) const override {
    return std::make_shared<PagerDrag>(model(n), kSettle);
  }
  Binding<int> sel;
  std::vector<View> pages;
};

}  // namespace

View Pager(Binding<int> selection, std::vector<View> pages) {
  return View(std::make_shared<PagerElem>(std::move(selection), std::move(pages)));
}

}  // namespace ui
