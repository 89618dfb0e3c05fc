// Lazy stacks and grids: rows built on demand inside their scroll view, the
// tops of their lines kept between layouts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "async/Clock.h"
#include "ui/Impl.h"
#include "ui/LazyRow.h"
#include "ui/ScrollModel.h"

namespace ui {

namespace {

// Row ids are mostly the same shared strings from one build to the next,
// and ids of one length (a conversation's) are told apart by their last
// letter before their letters are compared.
bool sameId(const QString& a, const QString& b) {
  return a.size() == b.size() &&
         (a.constData() == b.constData() || ((a.isEmpty() || a.back() == b.back()) && a == b));
}

// The height of a line not measured yet.
constexpr double kUnmeasured = std::numeric_limits<double>::quiet_NaN();
}  // namespace

bool LineTops::measure(const QString& id, double h) {
  auto it = heights.find(id);
  if (it != heights.end() && std::abs(it->second - h) < 0.01) return false;
  if (it != heights.end()) sum -= it->second;
  heights[id] = h;
  sum += h;
  changed_.push_back(id);
  typicalKnown_ = false;
  return true;
}

double LineTops::typical(double declared) const {
  if (heights.empty()) return declared;
  if (typicalKnown_ && typicalFor_ == declared) return typical_;
  // The middle height, with the declared one counted as a height too, so
  // that one or two measured lines do not decide it alone.
  std::vector<double> hs;
  hs.reserve(heights.size() + 1);
  for (const auto& [id, h] : heights) hs.push_back(h);
  hs.push_back(declared);
  const auto mid = hs.begin() + std::ptrdiff_t(hs.size() / 2);
  std::nth_element(hs.begin(), mid, hs.end());
  double median = *mid;
  if (hs.size() % 2 == 0) median = (median + *std::max_element(hs.begin(), mid)) / 2;
  // The mean of the measured heights, each held within a factor of the
  // middle one: a 4000-character post among the first few measured would
  // otherwise make every line not yet measured as tall, while lines of
  // mixed heights keep their mean.
  constexpr double kSpread = 3;
  double total = 0;
  for (const auto& [id, h] : heights) total += median > 0 ? std::clamp(h, median / kSpread, median * kSpread) : h;
  typical_ = total / double(heights.size());
  typicalFor_ = declared;
  typicalKnown_ = true;
  return typical_;
}

int LineTops::lineOf(const QString& id) const {
  // Runs over every line above the one looked for (a list scrolled far down).
  for (std::size_t i = 0; i < ids_.size(); ++i)
    if (sameId(ids_[i], id)) return int(i);
  return -1;
}

namespace {
// What update() builds its next ids and heights in: the vectors they replace
// come back here, so that a list of a thousand lines laid out again finds
// them allocated (these sizes are costly to ask the allocator for each time).
struct TopsScratch {
  std::vector<QString> ids;
  std::vector<double> hs;
};
TopsScratch& topsScratch() {
  thread_local TopsScratch s;
  return s;
}
}  // namespace

void LineTops::update(int count, const std::function<QString(int)>* idOf, double spacing, double estimate) {
  const std::size_t n = std::size_t(std::max(0, count));
  const std::size_t oldN = ids_.size();
  TopsScratch& scratch = topsScratch();
  std::vector<QString> ids;
  const bool fetch = idOf || n != oldN;
  if (fetch) {
    ids.swap(scratch.ids);
    ids.clear();
    ids.reserve(n);
    for (std::size_t i = 0; i < n; ++i) ids.push_back(idOf ? (*idOf)(int(i)) : QString());
  }
  const std::vector<QString>& now = fetch ? ids : ids_;
  // Runs for every line against the ids measured again: a bit per ending of
  // those ids passes over most lines at once, and ids of one length (a
  // conversation's) are told apart by their last letter before their
  // letters are compared.
  auto ending = [](const QString& id) {
    const qsizetype k = id.size();
    return k == 0 ? 0u : (unsigned(id[k - 1].unicode()) * 31u + unsigned(k > 1 ? id[k - 2].unicode() : 0)) & 63u;
  };
  quint64 endings = 0;
  for (const QString& c : changed_) endings |= quint64(1) << ending(c);
  auto remeasured = [&](const QString& id) {
    if (!((endings >> ending(id)) & 1)) return false;
    for (const QString& c : changed_)
      if (sameId(c, id)) return true;
    return false;
  };
  // The same lines as last time (rows measured as a list scrolls, or after
  // one arrived): a line keeps its height unless its id was measured again,
  // and the tops change from the first line whose height, or the estimate
  // it takes, did.
  if (!fetch && tops_.size() == oldN + 1) {
    const bool estimateMoved = estimate != estimate_;
    std::size_t from = spacing != spacing_ ? 0 : n;
    for (std::size_t i = 0; i < n; ++i) {
      double h = hs_[i];
      if (!changed_.empty() && remeasured(ids_[i])) {
        auto it = heights.find(ids_[i]);
        h = it == heights.end() ? kUnmeasured : it->second;
      }
      if (i < from && (std::isnan(h) ? !std::isnan(hs_[i]) || estimateMoved : h != hs_[i])) from = i;
      hs_[i] = h;
    }
    settle(from, spacing, estimate);
    return;
  }
  // A line keeps the height it had when it (or, after one line was added
  // or removed above it, its neighbour) had the same id and that id was
  // not measured again; others look theirs up.
  std::vector<double> hs;
  hs.swap(scratch.hs);
  hs.resize(n);  // every line's is set below
  auto reuse = [&](std::size_t j, const QString& id, double& h) {
    if (j >= oldN || !sameId(id, ids_[j])) return false;
    h = hs_[j];
    return true;
  };
  // Ids are unique in a list, and mostly the same shared strings as before:
  // a neighbour holding the very same string is the line's old place, found
  // without comparing the text of the others (a line added at the end and
  // the first let go move every line by one).
  auto reuseShared = [&](std::size_t j, const QString& id, double& h) {
    if (j >= oldN || ids_[j].constData() != id.constData() || ids_[j].size() != id.size() || id.isNull())
      return false;
    h = hs_[j];
    return true;
  };
  std::size_t from = tops_.size() != oldN + 1 || spacing != spacing_ ? 0 : n;
  if (n != oldN && oldN) from = std::min(from, std::min(n, oldN) - 1);
  const bool estimateMoved = estimate != estimate_;
  for (std::size_t i = 0; i < n; ++i) {
    const QString& id = now[i];
    double h = 0;
    const bool again = !changed_.empty() && remeasured(id);
    if (again || !(reuseShared(i, id, h) || (i > 0 && reuseShared(i - 1, id, h)) || reuseShared(i + 1, id, h) ||
                   reuse(i, id, h) || (i > 0 && reuse(i - 1, id, h)) || reuse(i + 1, id, h))) {
      auto it = heights.empty() ? heights.end() : heights.find(id);
      h = it == heights.end() ? kUnmeasured : it->second;
    }
    hs[i] = h;
    if (i < from && (i >= oldN || (std::isnan(h) ? !std::isnan(hs_[i]) || estimateMoved : h != hs_[i]))) from = i;
  }
  if (fetch) {
    ids_.swap(ids);
    ids.clear();
    scratch.ids.swap(ids);
  }
  hs_.swap(hs);
  scratch.hs.swap(hs);
  tops_.resize(n + 1);
  settle(from, spacing, estimate);
}

void LineTops::settle(std::size_t from, double spacing, double estimate) {
  const std::size_t n = hs_.size();
  if (from == 0) tops_[0] = 0;
  for (std::size_t i = from; i < n; ++i) {
    const double h = std::isnan(hs_[i]) ? estimate : hs_[i];
    tops_[i + 1] = tops_[i] + h + (i + 1 < n ? spacing : 0);
  }
  spacing_ = spacing;
  estimate_ = estimate;
  changed_.clear();
}

namespace {

// How far up and down a row's views reach, in the row's own coordinates:
// hit testing skips the rows a point lies outside of. Kept while the row
// is not placed again.
struct RowReach {
  quint64 uid = 0;
  unsigned placeGen = 0;
  double top = 0, bottom = 0;
  bool bounded = false;  // false: a transform inside, hit tests always look
};

// Whether the shape's outline laid in r stays within r (the built-in shapes
// do): its path then adds nothing to r's reach and need not be made.
bool staysInside(const Shape& s, const QRectF& r) {
  if (s.cornerReach(r)) return true;
  static const Shape inside[] = {Rectangle(), Capsule(), Circle(), Ellipse()};
  for (const Shape& b : inside)
    if (s.sameAs(b)) return true;
  return false;
}

// Every view of the subtree, with the shapes that take its presses; false
// when a view may transform the points its children see.
bool reachOf(const Node& n, QPointF o, double& top, double& bottom) {
  const QRectF r(o + n.pos, n.size.q());
  top = std::min(top, r.top());
  bottom = std::max(bottom, r.bottom());
  if (!n.elem) return true;
  if (const Shape* cs = contentShapeOf(n); cs && !staysInside(*cs, r)) {
    const QRectF b = cs->path(r).boundingRect();
    top = std::min(top, b.top());
    bottom = std::max(bottom, b.bottom());
  }
  // A scale or rotation (animated ones too) moves the points its children see.
  const char* name = n.elem->name();
  if (!std::strcmp(name, "ScaleEffect") || !std::strcmp(name, "RotationEffect") || !n.elem->hitTransform(n).isIdentity())
    return false;
  for (const auto& k : n.kids)
    if (!reachOf(*k, r.topLeft(), top, bottom)) return false;
  return true;
}

// How long after a list's first rows the rows beyond what shows are built:
// a frame, so that the first one is out before.
constexpr qint64 kBeyondMs = 16;

// How far a list of rows side by side builds its rows before it is first
// placed (it is as tall as the rows it has built): a wide window's width.
constexpr double kFirstAcross = 1200;

struct LazyModel {
  LineTops lt;
  std::vector<RowReach> reach;  // per built row
  unsigned topsGen = ~0u;
  bool topsDirty = true;
  bool idsStale = true;  // rebuilt: rows may have come, gone or moved
  bool opened = false;  // rows were built once
  bool showsOnly = false;  // from then until a frame later, only the rows that show are built
  int first = 0, last = -1;  // lines built
  QString anchorId;
  double anchorTop = 0;
  bool hasAnchor = false;
  std::weak_ptr<ScrollModel> scroll;
  RowLayers kept;  // images of rows that paint as before
  const std::vector<double>& tops() const { return lt.tops(); }
  double shownTop = 0, shownBottom = inf;  // of the list, in its scroll view
};

class LazyElem final : public Elem {
 public:
  LazyElem(LazyOpts oo, LazyRows r, Axis ax = Axis::V) : o(oo), rows(std::move(r)), axis(ax) {
    if (o.columns < 1 || axis == Axis::H) o.columns = 1;
  }
  const char* name() const override { return across() ? "LazyHStack" : o.columns > 1 ? "LazyVGrid" : "LazyVStack"; }
  // Rows side by side: a line is one row, its "height" the row's width.
  bool across() const { return axis == Axis::H; }
  // What a row is offered: its column's width, or its ideal size side by side.
  Proposal rowProposal(double cw) const { return across() ? Proposal{} : Proposal{cw, std::nullopt}; }
  double lengthOf(Node& k, double cw) const {
    const Size z = k.measure(rowProposal(cw));
    return across() ? z.w : z.h;
  }
  int lines() const { return (rows.count + o.columns - 1) / o.columns; }
  QString lineId(int i) const { return rows.id(i * o.columns).s; }
  std::shared_ptr<LazyModel> model(Node& n) const {
    auto m = std::static_pointer_cast<LazyModel>(n.extra);
    if (!m) {
      m = std::make_shared<LazyModel>();
      n.extra = m;
    }
    return m;
  }
  double estimate(const LazyModel& m) const { return m.lt.typical(o.estimate); }
  void ensureTops(Node& n, LazyModel& m) const {
    if (!m.topsDirty && m.topsGen == n.gen) return;
    const std::function<QString(int)> idOf = [this](int i) { return lineId(i); };
    const bool fresh = m.idsStale || m.topsGen != n.gen || std::size_t(lines()) != m.lt.ids().size();
    m.lt.update(lines(), fresh ? &idOf : nullptr, o.spacing, estimate(m));
    m.topsGen = n.gen;
    m.topsDirty = false;
    m.idsStale = false;
  }
  void buildRange(Node& n, LazyModel& m, int first, int last) const {
    const int L = lines();
    first = std::max(0, first);
    last = std::min(L - 1, last);
    m.first = first;
    m.last = last;
    std::vector<View> kids;
    for (int line = first; line <= last; ++line)
      for (int c = 0; c < o.columns; ++c) {
        int i = line * o.columns + c;
        if (i >= rows.count) break;
        kids.push_back(rows.row(i).id(rows.id(i)));
      }
    n.tree->reconcile(n, kids);
  }
  // A list with no rows built yet whose start or end shows (a thread opened
  // at its newest message, a list at its top) places the rows it has not
  // measured by an estimate, which may be far from their heights: every row
  // the estimate puts in view would be built and measured, and those the
  // measured heights then push out of view thrown away. Instead rows are
  // built from the end that shows until the measured ones reach `ahead`
  // points beyond the view; the lines to build are returned. Lines not
  // measured yet are built in batches as many as the mean height of those
  // taken so far says are still wanted, and never more than were taken, since
  // every build reconciles the whole range built.
  std::pair<int, int> growFromEnd(Node& n, LazyModel& m, double cw, int first, int last, double visTop, double visBot,
                                  double ahead) const {
    const int L = lines();
    const double end = m.tops().back();
    const bool atEnd = visBot >= end, atStart = visTop <= 0;
    if (atEnd == atStart) return {first, last};  // all of it shows, or neither end
    const std::vector<QString>& ids = m.lt.ids();
    auto lineAt = [&](int k) { return atEnd ? L - 1 - k : k; };
    // The lines from the end that shows, their measured heights and spacing
    // added up, until they pass the view and `ahead` beyond it (measured from
    // that end: the estimates of the lines further on do not move it).
    const double want = (atEnd ? end - visTop : visBot) + ahead;
    double taken = 0, sum = 0;
    int k = 0;  // lines taken
    auto take = [&](double h) {
      taken += (k ? o.spacing : 0) + h;
      sum += h;
      ++k;
    };
    while (k < L && (k == 0 || taken < want)) {
      if (auto it = m.lt.heights.find(ids[std::size_t(lineAt(k))]); it != m.lt.heights.end()) {
        take(it->second);
        continue;
      }
      // At most as many as taken so far: a few short lines first (a day's
      // label, a typing line) must not make it build half the list.
      int batch = k ? int(std::ceil((want - taken) / (sum / k + o.spacing))) : 1;
      batch = std::clamp(batch, 1, std::max(1, std::min(k, L - k)));
      const int far = lineAt(k + batch - 1);
      buildRange(n, m, atEnd ? far : 0, atEnd ? L - 1 : far);
      const int before = k;
      for (int j = 0; j < batch && (k == before || taken < want); ++j) {
        const std::size_t kid = std::size_t(atEnd ? batch - 1 - j : k);
        if (kid >= n.kids.size()) break;
        take(lengthOf(*n.kids[kid], cw));
      }
      if (k == before) break;  // nothing more to build
    }
    return atEnd ? std::pair{L - k, L - 1} : std::pair{0, k - 1};
  }
  // The lines [first, last] wanted, widened by the lines built now that the
  // list may keep (LazyOpts::keep): those that make one run with them, as
  // long as the run spans no more than the screens kept, the farthest from
  // what shows [visTop, visBot] let go first.
  void keepBuilt(const LazyModel& m, int& first, int& last, double visTop, double visBot) const {
    const int L = lines();
    if (m.first > m.last || m.last >= L) return;
    int lo = m.first, hi = m.last;
    if (first <= last) {
      if (lo > last + 1 || first > hi + 1) return;  // apart: nothing built is near
      lo = std::min(lo, first);
      hi = std::max(hi, last);
    }
    const std::vector<double>& t = m.tops();
    const double most = o.keep * (visBot - visTop);
    const int wantLo = first <= last ? first : L, wantHi = first <= last ? last : -1;
    while (lo <= hi && t[std::size_t(hi) + 1] - t[std::size_t(lo)] > most) {
      // How far each end line lies from what shows.
      const double above = visTop - t[std::size_t(lo) + 1], below = t[std::size_t(hi)] - visBot;
      if (lo < wantLo && (above >= below || hi <= wantHi))
        ++lo;
      else if (hi > wantHi)
        --hi;
      else
        break;
    }
    if (lo > hi) return;
    first = lo;
    last = hi;
  }
  void build(Node& n) const override {
    auto m = model(n);
    m->topsDirty = true;
    m->idsStale = true;
    // Side by side the list is as tall as its rows: the first ones are there
    // before it is measured.
    if (across() && m->last < m->first) {
      m->first = 0;
      m->last = int(std::ceil(kFirstAcross / std::max(1.0, o.estimate + o.spacing)));
    }
    buildRange(n, *m, m->first, m->last);
  }
  void unmount(Node& n) const override {
    auto m = model(n);
    if (auto s = m->scroll.lock()) std::erase(s->lazies, &n);
  }
  double colWidth(double w) const { return std::max(0.0, (w - o.columnSpacing * (o.columns - 1)) / o.columns); }
  Size measure(Node& n, Proposal p) const override {
    auto m = model(n);
    ensureTops(n, *m);
    if (across()) {
      double h = 0;
      for (auto& k : n.kids) h = std::max(h, k->measure({}).h);
      return {m->tops().empty() ? 0 : m->tops().back(), h};
    }
    double w = p.w && std::isfinite(*p.w) ? *p.w : 0;
    if (!p.w || !std::isfinite(*p.w))
      for (auto& k : n.kids) w = std::max(w, k->measure({}).w * o.columns);
    return {w, m->tops().empty() ? 0 : m->tops().back()};
  }
  void arrange(Node& n, Size s, Proposal) const override {
    auto m = model(n);
    ensureTops(n, *m);
    std::shared_ptr<ScrollModel> sm;
    double rel = 0;
    for (Node* a = &n; a && a->parent; a = a->parent) {
      rel += across() ? a->pos.x() : a->pos.y();
      if (isScrollView(*a->parent)) {
        sm = std::static_pointer_cast<ScrollModel>(a->parent->extra);
        break;
      }
    }
    double visTop = 0, visBot = inf;
    if (sm && sm->axis == axis) {
      visTop = -rel;
      visBot = visTop + sm->viewport;
      if (std::find(sm->lazies.begin(), sm->lazies.end(), &n) == sm->lazies.end()) sm->lazies.push_back(&n);
      m->scroll = sm;
    }
    m->shownTop = visTop;
    m->shownBottom = visBot;
    const int L = lines();
    // Rows are built half a screen beyond what shows, so that scrolling
    // finds them made; not while the tree lays out only what shows, nor,
    // when the list asks for it, as it builds its first rows (a screen
    // opening, whose first frame the user waits for): the rows beyond come
    // a frame later.
    if (o.showsFirst && !m->opened && L > 0 && sm) {
      m->opened = true;
      m->showsOnly = true;
      std::weak_ptr<LazyModel> wm = m;
      std::weak_ptr<ScrollModel> ws = sm;
      async::clock().schedule(kBeyondMs, [wm, ws] {
        // The model lives with its node, and the node inside its scroll view.
        auto alive = wm.lock();
        if (!alive) return;
        alive->showsOnly = false;
        if (auto s = ws.lock()) s->relayout();
      });
    }
    const double over = n.tree->onlyWhatShows || m->showsOnly ? 0.0 : std::max(200.0, (visBot - visTop) / 2);
    auto lineAt = [&](double y) {
      auto it = std::upper_bound(m->tops().begin(), m->tops().end() - 1, y);
      return int(it - m->tops().begin()) - 1;
    };
    int first = L ? std::max(0, lineAt(visTop - over)) : 0;
    int last = L ? std::min(L - 1, std::isinf(visBot) ? L - 1 : lineAt(visBot + over)) : -1;
    if (o.keep > 0 && L && sm && !std::isinf(visBot)) keepBuilt(*m, first, last, visTop, visBot);
    if (first != m->first || last != m->last || int(n.kids.size()) == 0) {
      Node* stop = n.tree->invalidateStop;
      n.tree->invalidateStop = &n;
      const bool stale = n.stale, unplaced = n.unplaced;
      if (n.kids.empty() && o.columns == 1 && !across() && first <= last) {
        const auto [lo, hi] = growFromEnd(n, *m, colWidth(s.w), first, last, visTop, visBot, over);
        first = lo;
        last = hi;
      }
      buildRange(n, *m, first, last);
      n.tree->invalidateStop = stop;
      // The rows built here are measured and placed below, in this pass.
      // Their building marked this node out of date, but not its parents:
      // left so, a later change in a row would stop at this node, taken
      // for one its parents already know of, and never be laid out.
      n.stale = stale;
      n.unplaced = unplaced;
    }
    // Measure the built lines; a height that differs from what the stack
    // assumed moves the lines below it.
    const double cw = colWidth(s.w);
    bool changed = false;
    std::size_t ki = 0;
    std::vector<double> lineH(std::size_t(std::max(0, m->last - m->first + 1)), 0);
    for (int line = m->first; line <= m->last; ++line)
      for (int c = 0; c < o.columns && ki < n.kids.size(); ++c, ++ki) {
        if (line * o.columns + c >= rows.count) break;
        double h = lengthOf(*n.kids[ki], cw);
        auto& lh = lineH[std::size_t(line - m->first)];
        lh = std::max(lh, h);
      }
    for (int line = m->first; line <= m->last; ++line)
      if (m->lt.measure(m->lt.ids()[std::size_t(line)], lineH[std::size_t(line - m->first)])) changed = true;
    if (changed) {
      m->topsDirty = true;
      ensureTops(n, *m);
    }
    // Keep the first visible line where it was when lines above it changed,
    // except at the top of a list read from its top: what arrives above
    // shows there, as the newest chat does at the top of the chat list.
    const bool atTop = sm && !sm->anchorBottom && sm->offset <= 0.5;
    if (sm && m->hasAnchor && !sm->pinned && !sm->want && !sm->dragging && !atTop) {
      if (int i = m->lt.lineOf(m->anchorId); i >= 0) {
        double d = m->tops()[std::size_t(i)] - m->anchorTop;
        if (std::abs(d) > 0.01) sm->adjust += d;
      }
    }
    ki = 0;
    for (int line = m->first; line <= m->last; ++line)
      for (int c = 0; c < o.columns && ki < n.kids.size(); ++c, ++ki) {
        if (line * o.columns + c >= rows.count) break;
        Node* k = n.kids[ki].get();
        if (across()) {
          k->place({m->tops()[std::size_t(line)], 0}, rowProposal(cw));
          continue;
        }
        Size ks = k->measure({cw, std::nullopt});
        double x = c * (cw + o.columnSpacing) + lay::alignX(o.align, o.columns > 1 ? cw : s.w, ks.w);
        k->place({x, m->tops()[std::size_t(line)]}, {cw, std::nullopt});
      }
    m->hasAnchor = false;
    if (L && sm) {
      int a = std::clamp(lineAt(visTop), 0, L - 1);
      m->anchorId = m->lt.ids()[std::size_t(a)];
      m->anchorTop = m->tops()[std::size_t(a)];
      m->hasAnchor = true;
    }
    if (sm && (changed || std::abs(along(axis, s) - m->tops().back()) > 0.01)) sm->lazyChanged = true;
  }
  void paint(Node& n, PaintCtx& c) const override {
    // Row images are kept for lists read downwards.
    if (across()) return lay::paintKids(n, c);
    auto m = model(n);
    // About two screens of row images: the rows built (what shows and half
    // a screen each side) fit in it.
    const auto sm = m->scroll.lock();
    const double screen = sm && sm->viewport > 0 ? sm->viewport : n.size.h;
    const double budget = 2 * screen * n.size.w * c.scale * c.scale * 4;
    const QRectF shown = QRectF(0, m->shownTop, n.size.w, std::min(m->shownBottom, 1e7) - m->shownTop)
                             .intersected(QRectF(0, 0, n.size.w, n.size.h));
    lay::paintRows(n, c, m->kept, shown, qint64(std::min(budget, 1e9)));
  }
  std::pair<std::size_t, std::size_t> hitKids(Node& n, QPointF local) const override {
    if (across()) return {0, n.kids.size()};
    auto m = model(n);
    alignReach(n, *m);
    std::size_t first = n.kids.size(), last = 0;
    for (std::size_t i = 0; i < n.kids.size(); ++i) {
      const Node& k = *n.kids[i];
      RowReach& r = m->reach[i];
      if (r.uid != k.uid || r.placeGen != k.placeGen) {
        r = RowReach{.uid = k.uid, .placeGen = k.placeGen};
        r.bounded = reachOf(k, -k.pos, r.top, r.bottom);
      }
      const double y = local.y() - k.pos.y();
      if (r.bounded && (y < r.top || y > r.bottom)) continue;
      first = std::min(first, i);
      last = i + 1;
    }
    return first < last ? std::pair{first, last} : std::pair{std::size_t(0), std::size_t(0)};
  }
  // Lines the kept reaches up with the rows built now. Scrolling builds rows
  // at one end and lets go of them at the other, so a row's place among the
  // rows shifts: its reach is found by the row (the rows kept stay in their
  // order), not measured again for every row after each scroll.
  static void alignReach(const Node& n, LazyModel& m) {
    const std::size_t N = n.kids.size();
    if (m.reach.size() == N && (N == 0 || (m.reach.front().uid == n.kids.front()->uid &&
                                           m.reach.back().uid == n.kids.back()->uid)))
      return;
    std::vector<RowReach> old = std::move(m.reach);
    m.reach.assign(N, RowReach{});
    std::size_t j = 0;
    for (std::size_t i = 0; i < N; ++i) {
      const quint64 uid = n.kids[i]->uid;
      for (std::size_t at = j; at < old.size(); ++at)
        if (old[at].uid == uid) {
          m.reach[i] = old[at];
          j = at + 1;
          break;
        }
    }
  }
  void describe(const Node& n, QString& out) const override {
    out += QString(" rows=%1 built=%2").arg(rows.count).arg(n.kids.size());
  }
  LazyOpts o;
  LazyRows rows;
  Axis axis;
};

}  // namespace

std::optional<std::pair<double, double>> lazyRowOf(Node& lazy, const Key& id) {
  auto* e = dynamic_cast<const LazyElem*>(lazy.elem.get());
  if (!e) return std::nullopt;
  auto m = e->model(lazy);
  e->ensureTops(lazy, *m);
  for (int i = 0; i < e->rows.count; ++i)
    if (e->rows.id(i) == id) {
      int line = i / e->o.columns;
      double top = m->tops()[std::size_t(line)];
      double next = m->tops()[std::size_t(line) + 1] - (line + 1 < e->lines() ? e->o.spacing : 0);
      return std::pair{top, next - top};
    }
  return std::nullopt;
}

View LazyStack(LazyOpts o, LazyRows rows) { return View(std::make_shared<LazyElem>(o, std::move(rows))); }

View LazyHStack(LazyOpts o, LazyRows rows) { return View(std::make_shared<LazyElem>(o, std::move(rows), Axis::H)); }

RowLayers* keptRowsOf(Node& lazy) {
  if (!lazy.extra || !dynamic_cast<const LazyElem*>(lazy.elem.get())) return nullptr;
  return &std::static_pointer_cast<LazyModel>(lazy.extra)->kept;
}

}  // namespace ui
