// Containers: stacks, spacers, groups, branches, custom layouts and the
// geometry reader, with the shared pass-through behaviour of elements.
#include <algorithm>
#include <array>
#include <numeric>

#include "ui/Impl.h"
#include "ui/State.h"

namespace ui {

QString fmtNum(double v) {
  if (std::isinf(v)) return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
  double r = std::round(v * 100) / 100;
  if (r == 0) r = 0;  // no "-0"
  QString s = QString::number(r, 'f', 2);
  while (s.endsWith('0')) s.chop(1);
  if (s.endsWith('.')) s.chop(1);
  return s;
}

// ---- Pass-through defaults ------------------------------------------------

void Elem::build(Node& n) const {}

Size Elem::measure(Node& n, Proposal p) const {
  if (Node* k = n.kid(0)) return k->measure(p);
  return {};
}

void Elem::arrange(Node& n, Size s, Proposal p) const {
  for (auto& k : n.kids) k->place({0, 0}, p);
}

double Elem::guide(Node& n, VGuide g, Size s, Proposal p) const {
  if (Node* k = n.kid(0)) return k->guide(g, p);  // a wrapper's child sits at its origin
  return defaultGuide(g, s.h);
}

double Elem::priority(Node& n) const {
  if (n.kids.size() == 1) return n.kids[0]->priority();
  return 0;
}

void Elem::paint(Node& n, PaintCtx& c) const { lay::paintKids(n, c); }

void RootElem::arrange(Node& n, Size s, Proposal p) const {
  for (auto& k : n.kids) {
    Size ks = k->measure(p);
    k->place({(s.w - ks.w) / 2, (s.h - ks.h) / 2}, p);
  }
}

namespace lay {

double alignX(HGuide g, double box, double child) { return defaultGuide(g, box) - defaultGuide(g, child); }

bool hasText(const Node& n) {
  if (n.elem && (n.elem->flags() & Elem::TextBaseline)) return true;
  return std::any_of(n.kids.begin(), n.kids.end(), [](const auto& k) { return hasText(*k); });
}

void paintNode(Node& n, PaintCtx& c) {
  if (!n.elem) return;
  const QPointF o = n.pos;
  c.p.translate(o);
  QRectF vis = c.visible;
  c.visible = vis.translated(-o);
  n.elem->paint(n, c);
  c.visible = vis;
  c.p.translate(-o);
}

void paintKids(Node& n, PaintCtx& c) {
  // Children that cannot reach the visible area are skipped.
  const quint64 pass = reachPass();
  for (auto& k : n.kids)
    if (mayShow(*k, c.visible, pass)) paintNode(*k, c);
}

void paintKidsClipped(Node& n, PaintCtx& c, const QRectF& r) {
  c.p.save();
  c.p.setClipRect(r, Qt::IntersectClip);
  const QRectF vis = c.visible;
  c.visible = vis.intersected(r);
  paintKids(n, c);
  c.visible = vis;
  c.p.restore();
}

}  // namespace lay

// ---- Stacks -----------------------------------------------------------------

namespace {

// One value per child of a stack. A stack is planned at every measure,
// placing and baseline asked of it, and most have a handful of children:
// up to eight are held in place, without allocating.
template <class T>
class PerKid {
 public:
  void resize(std::size_t k) {
    n_ = k;
    if (k > kIn) spill_.resize(k);
  }
  std::size_t size() const { return n_; }
  T* begin() { return n_ > kIn ? spill_.data() : in_.data(); }
  T* end() { return begin() + n_; }
  const T* begin() const { return n_ > kIn ? spill_.data() : in_.data(); }
  const T* end() const { return begin() + n_; }
  T& operator[](std::size_t i) { return begin()[i]; }
  const T& operator[](std::size_t i) const { return begin()[i]; }
  void assign(const std::vector<T>& v) {
    resize(v.size());
    std::copy(v.begin(), v.end(), begin());
  }
  std::vector<T> vector() const { return std::vector<T>(begin(), end()); }

 private:
  static constexpr std::size_t kIn = 8;
  std::array<T, kIn> in_{};
  std::vector<T> spill_;
  std::size_t n_ = 0;
};

struct Plan {
  PerKid<Proposal> props;
  PerKid<Size> sizes;
  PerKid<double> crossPos;  // offset of each child across the axis
  Size size;
};

class StackElem final : public Elem {
 public:
  StackElem(Axis a, std::optional<double> sp, HGuide h, VGuide v, std::vector<View> k)
      : axis(a), spacing(sp.value_or(kDefaultSpacing)), hAlign(h), vAlign(v), kids(std::move(k)) {}
  const char* name() const override { return axis == Axis::V ? "VStack" : "HStack"; }
  void build(Node& n) const override { n.tree->reconcile(n, kids); }

  // The sizes this stack chose and the proposals it gave its children for
  // them, a few proposals back.
  struct Memo {
    struct Entry {
      Proposal asked;
      Size chose;
      std::vector<Proposal> props;
    };
    std::vector<Entry> entries;
  };

  // A parent that places the stack in the size it chose (a custom layout
  // handing its child its measured width) proposes exactly that size. Divided
  // afresh, that length can come out differently (the least flexible child
  // is offered half of it first and gives up room the next one then cannot
  // use), so the stack hands its children the proposals that made that size.
  bool reuse(Node& n, Proposal p, Plan& r) const {
    auto memo = std::static_pointer_cast<Memo>(n.extra);
    const auto main = p.along(axis);
    if (!memo || !main) return false;
    const auto cross = p.across(axis);
    const double gaps = spacing * double(n.kids.size() - 1);
    for (const auto& e : memo->entries) {
      if (e.asked == p || e.props.size() != n.kids.size()) continue;
      if (std::abs(along(axis, e.chose) - *main) > 1e-6) continue;
      if (cross != e.asked.across(axis) && !(cross && std::abs(across(axis, e.chose) - *cross) <= 1e-6)) continue;
      // The children may have changed since: the old proposals count only
      // while they still add up to the length asked for.
      double total = gaps;
      for (std::size_t i = 0; i < n.kids.size(); ++i) {
        r.sizes[i] = n.kids[i]->measure(e.props[i]);
        total += along(axis, r.sizes[i]);
      }
      if (std::abs(total - *main) > 1e-6) continue;
      r.props.assign(e.props);
      return true;
    }
    return false;
  }

  void remember(Node& n, Proposal p, const Plan& r) const {
    auto memo = std::static_pointer_cast<Memo>(n.extra);
    if (!memo) n.extra = memo = std::make_shared<Memo>();
    std::erase_if(memo->entries, [&](const Memo::Entry& e) { return e.asked == p; });
    if (memo->entries.size() >= 4) memo->entries.erase(memo->entries.begin());
    memo->entries.push_back({p, r.size, r.props.vector()});
  }

  // Offers each child its share of the proposed length.
  void divide(Node& n, Proposal p, Plan& r) const {
    const std::size_t N = n.kids.size();
    const double gaps = spacing * double(N - 1);
    const auto main = p.along(axis);
    const auto cross = p.across(axis);
    if (!main) {
      for (std::size_t i = 0; i < N; ++i) {
        r.props[i] = Proposal::make(axis, std::nullopt, cross);
        r.sizes[i] = n.kids[i]->measure(r.props[i]);
      }
    } else {
      // Spacers first set aside their minimum lengths and, at the end, share
      // what the other children left. The others get space by layout
      // priority, then least flexible first, each offered an equal share of
      // what is left.
      struct K {
        std::size_t i;
        double prio, minL, flex;
      };
      std::vector<K> ks;
      ks.reserve(N);
      std::vector<std::size_t> spacers;
      double spacerMin = 0;
      for (std::size_t i = 0; i < N; ++i) {
        Node* k = n.kids[i].get();
        if (k->isSpacer()) {
          spacers.push_back(i);
          spacerMin += along(axis, k->measure(Proposal::make(axis, 0.0, cross)));
          continue;
        }
        ks.push_back({i, k->priority(), 0, 0});
      }
      // How flexible a child is only orders it among the children of its
      // priority, and its smallest length only matters to those of higher
      // priority. The last child of the highest priority, when every other
      // child of that priority is rigid, comes last whatever it answers (a
      // view is smallest at 0 and largest at inf), so it is not asked: a
      // message bubble beside its avatar or spacer would otherwise be laid
      // out at its narrowest and at its widest for nothing.
      double top = -inf;
      for (const K& k : ks) top = std::max(top, k.prio);
      std::size_t last = ks.size();
      for (std::size_t j = 0; j < ks.size(); ++j)
        if (ks[j].prio == top) last = j;
      auto probe = [&](K& k) {
        Node* kid = n.kids[k.i].get();
        k.minL = along(axis, kid->measure(Proposal::make(axis, 0.0, cross)));
        k.flex = along(axis, kid->measure(Proposal::make(axis, inf, cross))) - k.minL;
      };
      bool othersRigid = true;
      for (std::size_t j = 0; j < ks.size(); ++j) {
        if (j == last) continue;
        probe(ks[j]);
        if (ks[j].prio == top && ks[j].flex > 0) othersRigid = false;
      }
      if (last < ks.size()) {
        if (othersRigid)
          ks[last].flex = inf;  // its smallest length is not needed either: nothing comes before it
        else
          probe(ks[last]);
      }
      // In a stable order (insertion, for the few children a stack has:
      // stable_sort takes a buffer from the heap).
      auto before = [](const K& a, const K& b) { return a.prio != b.prio ? a.prio > b.prio : a.flex < b.flex; };
      if (ks.size() <= 16) {
        for (std::size_t j = 1; j < ks.size(); ++j)
          for (std::size_t q = j; q > 0 && before(ks[q], ks[q - 1]); --q) std::swap(ks[q], ks[q - 1]);
      } else {
        std::stable_sort(ks.begin(), ks.end(), before);
      }
      double remaining = *main - gaps;
      const std::size_t M = ks.size();
      std::size_t g = 0;
      while (g < M) {
        std::size_t e = g;
        while (e < M && ks[e].prio == ks[g].prio) ++e;
        double lowerMin = spacerMin;
        for (std::size_t j = e; j < M; ++j) lowerMin += ks[j].minL;
        double avail = remaining - lowerMin;
        for (std::size_t j = g; j < e; ++j) {
          double share = std::max(0.0, avail / double(e - j));
          std::size_t i = ks[j].i;
          r.props[i] = Proposal::make(axis, share, cross);
          r.sizes[i] = n.kids[i]->measure(r.props[i]);
          double used = along(axis, r.sizes[i]);
          avail -= used;
          remaining -= used;
        }
        g = e;
      }
      for (std::size_t j = 0; j < spacers.size(); ++j) {
        std::size_t i = spacers[j];
        double share = std::max(0.0, remaining / double(spacers.size() - j));
        r.props[i] = Proposal::make(axis, share, cross);
        r.sizes[i] = n.kids[i]->measure(r.props[i]);
        remaining -= along(axis, r.sizes[i]);
      }
    }
  }

  Plan plan(Node& n, Proposal p) const {
    const std::size_t N = n.kids.size();
    Plan r;
    r.props.resize(N);
    r.sizes.resize(N);
    r.crossPos.resize(N);
    if (N == 0) return r;
    const bool reused = reuse(n, p, r);
    const double gaps = spacing * double(N - 1);
    if (!reused) divide(n, p, r);
    double total = gaps;
    for (auto& s : r.sizes) total += along(axis, s);
    // Cross-axis alignment: every child's alignment line on one line (each
    // child's line is kept in crossPos until the offsets replace it).
    double line = -inf;
    PerKid<double>& gv = r.crossPos;
    for (std::size_t i = 0; i < N; ++i) {
      if (axis == Axis::V) {
        gv[i] = defaultGuide(hAlign, r.sizes[i].w);
      } else {
        bool base = vAlign == VGuide::FirstBaseline || vAlign == VGuide::LastBaseline;
        gv[i] = base ? n.kids[i]->guide(vAlign, r.props[i]) : defaultGuide(vAlign, r.sizes[i].h);
      }
      line = std::max(line, gv[i]);
    }
    double lo = inf, hi = -inf;
    for (std::size_t i = 0; i < N; ++i) {
      r.crossPos[i] = line - gv[i];
      lo = std::min(lo, r.crossPos[i]);
      hi = std::max(hi, r.crossPos[i] + across(axis, r.sizes[i]));
    }
    for (auto& c : r.crossPos) c -= lo;
    r.size = makeSize(axis, total, hi - lo);
    if (!reused) remember(n, p, r);
    return r;
  }

  Size measure(Node& n, Proposal p) const override { return plan(n, p).size; }

  void arrange(Node& n, Size s, Proposal p) const override {
    Plan r = plan(n, p);
    // A stack given more room than it chose still centres its content across.
    double extra = across(axis, s) - across(axis, r.size);
    double shift = axis == Axis::V ? lay::alignX(hAlign, across(axis, s), across(axis, r.size)) : extra / 2;
    if (axis == Axis::H) {
      shift = vAlign == VGuide::Top ? 0 : vAlign == VGuide::Bottom ? extra : extra / 2;
    }
    double at = 0;
    for (std::size_t i = 0; i < n.kids.size(); ++i) {
      double c = r.crossPos[i] + shift;
      n.kids[i]->place(axis == Axis::V ? QPointF(c, at) : QPointF(at, c), r.props[i]);
      at += along(axis, r.sizes[i]) + spacing;
    }
  }

  double guide(Node& n, VGuide g, Size s, Proposal p) const override {
    if (g != VGuide::FirstBaseline && g != VGuide::LastBaseline) return defaultGuide(g, s.h);
    if (n.kids.empty()) return defaultGuide(g, s.h);
    Plan r = plan(n, p);
    // A stack's text baselines are those of its texts: an icon or a shape
    // beside the last text has a bottom, not a baseline. With no text at
    // all, the first or last child's stands in.
    const std::size_t N = n.kids.size();
    std::size_t i = g == VGuide::FirstBaseline ? 0 : N - 1;
    for (std::size_t j = 0; j < N; ++j) {
      std::size_t k = g == VGuide::FirstBaseline ? j : N - 1 - j;
      if (lay::hasText(*n.kids[k])) {
        i = k;
        break;
      }
    }
    double at = 0;
    if (axis == Axis::V) {
      for (std::size_t j = 0; j < i; ++j) at += r.sizes[j].h + spacing;
    } else {
      at = r.crossPos[i];
    }
    return at + n.kids[i]->guide(g, r.props[i]);
  }

  void describe(const Node& n, QString& out) const override {
    out += " spacing=" + fmtNum(spacing);
  }

  Axis axis;
  double spacing;
  HGuide hAlign;
  VGuide vAlign;
  std::vector<View> kids;
};

class ZStackElem final : public Elem {
 public:
  ZStackElem(Alignment a, std::vector<View> k) : al(a), kids(std::move(k)) {}
  const char* name() const override { return "ZStack"; }
  void build(Node& n) const override { n.tree->reconcile(n, kids); }

  // Offsets of each child so that their alignment points coincide, and the
  // union of their frames.
  Size layout(Node& n, Proposal p, PerKid<QPointF>* at) const {
    double lineX = -inf, lineY = -inf;
    PerKid<Size> sz;
    PerKid<double> gx, gy;
    sz.resize(n.kids.size());
    gx.resize(n.kids.size());
    gy.resize(n.kids.size());
    for (std::size_t i = 0; i < n.kids.size(); ++i) {
      Node* k = n.kids[i].get();
      sz[i] = k->measure(p);
      gx[i] = defaultGuide(al.h, sz[i].w);
      bool base = al.v == VGuide::FirstBaseline || al.v == VGuide::LastBaseline;
      gy[i] = base ? k->guide(al.v, p) : defaultGuide(al.v, sz[i].h);
      lineX = std::max(lineX, gx[i]);
      lineY = std::max(lineY, gy[i]);
    }
    if (n.kids.empty()) return {};
    double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
    for (std::size_t i = 0; i < n.kids.size(); ++i) {
      double x = lineX - gx[i], y = lineY - gy[i];
      x0 = std::min(x0, x), y0 = std::min(y0, y);
      x1 = std::max(x1, x + sz[i].w), y1 = std::max(y1, y + sz[i].h);
    }
    if (at) {
      at->resize(n.kids.size());
      for (std::size_t i = 0; i < n.kids.size(); ++i) (*at)[i] = {lineX - gx[i] - x0, lineY - gy[i] - y0};
    }
    return {x1 - x0, y1 - y0};
  }
  Size measure(Node& n, Proposal p) const override { return layout(n, p, nullptr); }
  void arrange(Node& n, Size s, Proposal p) const override {
    PerKid<QPointF> at;
    Size own = layout(n, p, &at);
    double dx = lay::alignX(al.h, s.w, own.w);
    double dy = al.v == VGuide::Top ? 0 : al.v == VGuide::Center ? (s.h - own.h) / 2 : s.h - own.h;
    for (std::size_t i = 0; i < n.kids.size(); ++i) n.kids[i]->place(at[i] + QPointF(dx, dy), p);
  }
  double guide(Node& n, VGuide g, Size s, Proposal p) const override {
    if ((g != VGuide::FirstBaseline && g != VGuide::LastBaseline) || n.kids.empty()) return defaultGuide(g, s.h);
    PerKid<QPointF> at;
    layout(n, p, &at);
    return at[0].y() + n.kids[0]->guide(g, p);
  }

  Alignment al;
  std::vector<View> kids;
};

class SpacerElem final : public Elem {
 public:
  explicit SpacerElem(std::optional<double> m) : minLength(m.value_or(kDefaultSpacing)) {}
  const char* name() const override { return "Spacer"; }
  unsigned flags() const override { return IsSpacer; }
  bool sameAs(const Elem& o) const override { return static_cast<const SpacerElem&>(o).minLength == minLength; }

  Size measure(Node& n, Proposal p) const override {
    // The axis is that of the stack this spacer (maybe inside transparent
    // wrappers) sits in; outside a stack it takes what it is offered.
    Node* up = n.parent;
    while (up && up->elem && (up->elem->flags() & Transparent)) up = up->parent;
    const StackElem* st = up && up->elem ? dynamic_cast<const StackElem*>(up->elem.get()) : nullptr;
    if (!st) return p.orElse({minLength, minLength});
    Axis a = st->axis;
    double m = std::max(minLength, p.along(a).value_or(minLength));
    return makeSize(a, m, 0);
  }
  void describe(const Node& n, QString& out) const override {
    if (minLength != kDefaultSpacing) out += " min=" + fmtNum(minLength);
  }
  double minLength;
};

class BranchElem final : public WrapElem {
 public:
  BranchElem(bool c, View v) : WrapElem(std::move(v)), cond(c) {}
  const char* name() const override { return cond ? "If" : "Else"; }
  unsigned flags() const override { return Transparent; }
  bool cond;
};

class LayoutElem final : public Elem {
 public:
  LayoutElem(LayoutFns f, std::vector<View> k) : fns(std::move(f)), kids(std::move(k)) {}
  const char* name() const override { return fns.name; }
  void build(Node& n) const override { n.tree->reconcile(n, kids); }
  Subviews subs(Node& n) const {
    Subviews s;
    s.reserve(n.kids.size());
    for (auto& k : n.kids) s.emplace_back(k.get());
    return s;
  }
  Size measure(Node& n, Proposal p) const override {
    auto s = subs(n);
    return fns.size(p, s);
  }
  void arrange(Node& n, Size sz, Proposal p) const override {
    auto s = subs(n);
    fns.place(QRectF(0, 0, sz.w, sz.h), p, s);
  }
  double guide(Node& n, VGuide g, Size s, Proposal p) const override {
    if ((g != VGuide::FirstBaseline && g != VGuide::LastBaseline) || n.kids.empty()) return defaultGuide(g, s.h);
    // The baseline of the first (or last) child where the layout puts it.
    arrange(n, s, p);
    Node* k = g == VGuide::FirstBaseline ? n.kids.front().get() : n.kids.back().get();
    return k->pos.y() + k->guide(g, k->placedWith);
  }
  LayoutFns fns;
  std::vector<View> kids;
};

class ReaderElem final : public Elem {
 public:
  explicit ReaderElem(std::function<View(Size)> f) : fn(std::move(f)) {}
  const char* name() const override { return "GeometryReader"; }
  unsigned flags() const override { return KeepsLayoutOnRebuild; }
  struct Last {
    Size s;
    bool built = false;
  };
  void build(Node& n) const override {
    auto last = std::static_pointer_cast<Last>(n.extra);
    if (last && last->built) n.tree->reconcileOne(n, fn(last->s));
  }
  Size measure(Node& n, Proposal p) const override { return p.orElse({10, 10}); }
  void arrange(Node& n, Size s, Proposal p) const override {
    auto last = std::static_pointer_cast<Last>(n.extra);
    if (!last) n.extra = last = std::make_shared<Last>();
    if (!last->built || !(last->s == s)) {
      last->s = s;
      last->built = true;
      n.tree->reconcileOne(n, fn(s));
    }
    for (auto& k : n.kids) k->place({0, 0}, Proposal::of(s));
  }
  double guide(Node& n, VGuide g, Size s, Proposal p) const override { return defaultGuide(g, s.h); }
  std::function<View(Size)> fn;
};

}  // namespace

View VStack(VOpts o, std::vector<View> kids) {
  return View(std::make_shared<StackElem>(Axis::V, o.spacing, o.align, VGuide::Center, std::move(kids)));
}
View HStack(HOpts o, std::vector<View> kids) {
  return View(std::make_shared<StackElem>(Axis::H, o.spacing, HGuide::Center, o.align, std::move(kids)));
}
View ZStack(Alignment a, std::vector<View> kids) { return View(std::make_shared<ZStackElem>(a, std::move(kids))); }
View Spacer(std::optional<double> minLength) { return View(std::make_shared<SpacerElem>(minLength)); }
View Group(std::vector<View> kids) { return View(std::make_shared<GroupElem>(std::move(kids))); }
View EmptyView() { return View(); }

View If(bool cond, View then, View otherwise) {
  View& v = cond ? then : otherwise;
  if (v.empty()) return View();
  return View(std::make_shared<BranchElem>(cond, std::move(v)));
}

View customLayout(LayoutFns fns, std::vector<View> kids) {
  return View(std::make_shared<LayoutElem>(std::move(fns), std::move(kids)));
}

View GeometryReader(std::function<View(Size)> content) { return View(std::make_shared<ReaderElem>(std::move(content))); }

void Subview::place(QPointF at, UnitPoint anchor, Proposal p) const {
  Size s = n_->measure(p);
  n_->place({at.x() - anchor.x * s.w, at.y() - anchor.y * s.h}, p);
}

}  // namespace ui
