// Scroll views (offset, wheel, drag with momentum, pull-to-refresh, the
// bottom anchor, scroll-to-id), lazy stacks and grids, the pager.
#include "ui/Scroll.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "async/Clock.h"
#include "ui/Animate.h"
#include "ui/Impl.h"

namespace ui {

// Scrolls, pages and virtualises parts of a node tree. A ScrollModel, shared by the node, an
// optional controller, the drag sink and weakly by timers, holds the offset; input and timers
// change it or leave a request, then call relayout, and ScrollElem::arrange turns the result into
// the content's position. Lazy stacks find that model by walking up their parents during arrange,
// build the lines near the viewport and report changed heights back through it, so the scroll view
// places its content repeatedly until things settle. LineTops supplies line positions from
// measured heights or an estimate. The pager has a model of its own and derives its page position
// from the clock.
const Shape* contentShapeOf(const Node& n);  // Draw.cpp

namespace {
constexpr double kRefreshInset = 56;  // room for the spinner while refreshing
// Compared with the pull, which is half the finger's travel: from the top, a drag of 128 units is
// needed to reach it.
constexpr double kPullToRefresh = 64;
constexpr qint64 kFrameMs = 16;
}  // namespace

// Can exist before its node is built and after it is unmounted, because a ScrollCtl holds it too.
// The node pointer is set by build and cleared by unmount, so relayout does nothing in between.
struct ScrollModel {
  Node* node = nullptr;
  Axis axis = Axis::V;
  double offset = 0, content = 0, viewport = 0;
  // While pinned, arrange puts the offset back at the end whenever the content grows. The started
  // flag limits the opening jump to the end to the first layout.
  bool anchorBottom = false, pinned = false, started = false;
  bool atBottom = false, reported = false;
  std::function<void(bool)> onAtBottom;
  // Requests wait here until the next arrange takes them, so one made before the view exists is
  // still honoured.
  std::optional<std::pair<Key, ScrollAnchor>> want;
  int wantEnd = 0;  // 1: the end, -1: the top
  // Raw pointers: a stack adds itself when arranged and must be erased when it is unmounted.
  std::vector<Node*> lazies;
  double adjust = 0;  // shift of the rows a lazy stack keeps in place
  bool lazyChanged = false;
  std::function<async::Task<void>()> refresh;
  // While this is positive the offset equals -pull, and arrange leaves out its usual clamp.
  double pull = 0;
  bool refreshing = false;
  async::Handle refreshTask;
  // Shared by momentum and glide, so stopping one also stops the other; zero means nothing is
  // scheduled.
  quint64 timer = 0;
  double vel = 0;
  double dragBase = 0;
  bool dragging = false;

  double maxOff() const { return std::max(0.0, content - viewport); }
  void stopMomentum() {
    if (timer) async::clock().unschedule(timer);
    timer = 0;
  }
  ~ScrollModel() { stopMomentum(); }

  // Marks the path from each lazy stack as well as the scroll node's own ancestors. The lines a
  // stack builds depend on the offset, so it has to be placed again even when its size and
  // proposal stay the same.
  void relayout() {
    if (!node) return;
    for (Node* lz : lazies)
      for (Node* x = lz; x && x != node; x = x->parent) x->unplaced = true;
    for (Node* x = node; x; x = x->parent) x->unplaced = true;
    node->tree->needLayout();
  }
  // Within 2 units of the end counts as the end: with content 1000 and viewport 400, an offset of
  // 598 or more pins an anchored list.
  void userScrolled() { pinned = anchorBottom && offset >= maxOff() - 2; }
};

namespace {

class ScrollElem;

// Both parameters are taken by value so they live in the coroutine's frame: fn stays alive across
// suspensions even if a build replaces the model's callback, and the weak pointer does not keep
// the model alive while waiting.
async::Task<void> runRefresh(std::weak_ptr<ScrollModel> wm, std::function<async::Task<void>()> fn) {
  try {
    auto t = fn();
    co_await t;
  } catch (const async::Cancelled&) {
    throw;
  } catch (...) {
    // A failed refresh ends like a finished one: the spinner goes.
  }
  if (auto m = wm.lock()) {
    m->refreshing = false;
    m->relayout();
  }
}

// Does nothing without a callback or while a refresh is running. The flag is set before the task
// is created, so a task that finishes at once still leaves it cleared.
void startRefresh(const std::shared_ptr<ScrollModel>& m) {
  if (m->refreshing || !m->refresh) return;
  m->refreshing = true;
  m->offset = 0;
  m->relayout();
  m->refreshTask = runRefresh(m, m->refresh);
}

// One step of a fling. Speed falls by 5% a step and motion ends below 30 units per second or at
// either end: a start of 1000 moves 16, then 15.2, and so on, about 310 units in 69 steps if no
// end is met.
void momentum(std::weak_ptr<ScrollModel> wm) {
  auto m = wm.lock();
  if (!m) return;
  // This callback has already fired; a stale id here would be unscheduled later by stopMomentum.
  m->timer = 0;
  m->offset += m->vel * (kFrameMs / 1000.0);
  m->vel *= 0.95;
  bool edge = m->offset <= 0 || m->offset >= m->maxOff();
  m->offset = std::clamp(m->offset, 0.0, m->maxOff());
  m->userScrolled();
  m->relayout();
  if (edge || std::abs(m->vel) < 30) return;
  m->timer = async::clock().schedule(kFrameMs, [wm] { momentum(wm); });
}

struct ScrollDrag final : DragSink {
  std::shared_ptr<ScrollModel> m;
  explicit ScrollDrag(std::shared_ptr<ScrollModel> mm) : m(std::move(mm)) {}
  double along(QPointF d) const { return m->axis == Axis::V ? d.y() : d.x(); }
  double across(QPointF d) const { return m->axis == Axis::V ? d.x() : d.y(); }
  // Movement must be at least as much along the axis as across it. Content that fits takes no
  // drag, except a pull towards larger coordinates when there is a refresh callback.
  bool accepts(QPointF d) const override {
    if (std::abs(along(d)) < std::abs(across(d))) return false;
    return m->maxOff() > 0 || (m->refresh && along(d) > 0);
  }
  // The offset is worked out from the offset at the first change and the whole translation, not
  // added up step by step, so clamping at an end loses no finger travel.
  void changed(const DragValue& v) override {
    if (!m->dragging) {
      m->dragging = true;
      m->dragBase = m->offset;
      m->stopMomentum();
    }
    double off = m->dragBase - along(v.translation());
    // From an offset of 20, a finger moved 120 down gives off = -100, so pull is 50 and the offset
    // -50. During a refresh the other branch runs and holds the offset at 0.
    if (off < 0 && m->refresh && !m->refreshing) {
      m->pull = -off / 2;  // the rubber band: half the finger's travel
      m->offset = -m->pull;
    } else {
      m->pull = 0;
      m->offset = std::clamp(off, 0.0, m->maxOff());
    }
    m->userScrolled();
    m->relayout();
  }
  void ended(const DragValue& v) override {
    m->dragging = false;
    // A pull ends at offset 0 whether or not it triggers a refresh, and returns early so that its
    // release speed does not start momentum.
    if (m->pull > 0) {
      bool go = m->pull >= kPullToRefresh;
      m->pull = 0;
      m->offset = 0;
      if (go)
        startRefresh(m);
      else
        m->relayout();
      return;
    }
    // The offset grows as the finger moves towards smaller coordinates, hence the sign.
    m->vel = -along(v.velocity);
    if (std::abs(m->vel) > 300) {  // a fling, not a finger that stopped
      std::weak_ptr<ScrollModel> wm = m;
      m->timer = async::clock().schedule(kFrameMs, [wm] { momentum(wm); });
    }
  }
  void cancelled() override { m->dragging = false; }
  // A horizontal view uses the vertical delta when there is no horizontal one. The result is false
  // when the offset did not move, as at an end or when the content fits, so the caller can tell
  // that the wheel went unused.
  bool wheel(QPointF d) override {
    double dv = m->axis == Axis::V ? d.y() : (d.x() != 0 ? d.x() : d.y());
    if (dv == 0 || m->maxOff() <= 0) return false;
    double was = m->offset;
    m->stopMomentum();
    m->offset = std::clamp(m->offset - dv, 0.0, m->maxOff());
    if (m->offset == was) return false;
    m->userScrolled();
    m->relayout();
    return true;
  }
  // Reports true even when a refresh is already running, since startRefresh then just leaves it
  // alone.
  bool refresh() override {
    if (!m->refresh) return false;
    startRefresh(m);
    return true;
  }
};

// Where a view with this id lies in the content (top, length), if built.
std::optional<std::pair<double, double>> findIn(Node& k, const Key& id, Axis ax) {
  std::optional<std::pair<double, double>> out;
  // Walks depth first and keeps the first match, adding up child positions on the way down.
  std::function<void(Node&, QPointF)> visit = [&](Node& n, QPointF o) {
    if (out) return;
    if (n.id.set && n.id == id) {
      out = ax == Axis::V ? std::pair{o.y(), n.size.h} : std::pair{o.x(), n.size.w};
      return;
    }
    for (auto& c : n.kids) visit(*c, o + c->pos);
  };
  // Starts at zero rather than at k's own position, because that position holds the scroll offset
  // and would shift the answer.
  visit(k, QPointF());
  return out;
}

std::optional<std::pair<double, double>> lazyRowOf(Node& lazy, const Key& id);  // below

// The bar is a node of its own, placed where it is drawn: a move repaints
// exactly where it was and where it is, down to the device pixel, and
// nothing else of the list.
class BarElem final : public Elem {
 public:
  const char* name() const override { return "ScrollBar"; }
  // A bar carries no data, so any two are interchangeable; its look depends only on the node's
  // size.
  bool sameAs(const Elem&) const override { return true; }
  Size measure(Node&, Proposal p) const override { return p.orElse({0, 0}); }
  void paint(Node& n, PaintCtx& c) const override {
    // The rectangle is empty when the content fits, and then nothing is drawn.
    if (n.size.w <= 0 || n.size.h <= 0) return;
    QPainterPath pp;
    pp.addRoundedRect(QRectF(0, 0, n.size.w, n.size.h), 1.5, 1.5);
    c.p.fillPath(pp, QColor(255, 255, 255, 70));
  }
};

class ScrollElem final : public WrapElem {
 public:
  ScrollElem(View c, ScrollOpts so) : WrapElem(std::move(c)), o(std::move(so)) {}
  const char* name() const override { return o.axis == Axis::V ? "ScrollView" : "HScrollView"; }
  unsigned flags() const override { return ClipsHits | Stamped; }
  std::shared_ptr<ScrollModel> model(Node& n) const { return std::static_pointer_cast<ScrollModel>(n.extra); }
  // The controller's model comes first, then the one the node already has, then a new one. Taking
  // the node's keeps the offset across rebuilds.
  void build(Node& n) const override {
    auto m = o.ctl ? o.ctl->model() : model(n);
    if (!m) m = std::make_shared<ScrollModel>();
    // A controller moved to another view brings pointers to the stacks of the old one; they must
    // go before arrange walks them.
    if (m->node && m->node != &n) m->lazies.clear();
    n.extra = m;
    m->node = &n;
    m->axis = o.axis;
    m->anchorBottom = o.anchorBottom;
    m->onAtBottom = o.onAtBottom;
    m->refresh = o.refresh;
    // The content is child 0 and the bar child 1; arrange relies on this order and finds no child
    // 1 when indicators are off.
    if (o.indicators)
      n.tree->reconcile(n, {child, View(std::make_shared<BarElem>()).allowsHitTesting(false)});
    else
      n.tree->reconcileOne(n, child);
  }
  void unmount(Node& n) const override {
    if (auto m = model(n)) {
      m->node = nullptr;
      m->lazies.clear();
      m->stopMomentum();
    }
  }
  // The content is unbounded along the scroll axis, so it reports its full length, and takes the
  // view's size across it.
  Proposal inner(Proposal p) const {
    return o.axis == Axis::V ? Proposal{p.w, std::nullopt} : Proposal{std::nullopt, p.h};
  }
  // Takes the proposed size where it is finite and the content's own size otherwise. An infinite
  // proposal counts as none.
  Size measure(Node& n, Proposal p) const override {
    Node* k = n.kid(0);
    Size c = k ? k->measure(inner(p)) : Size{};
    auto pick = [](std::optional<double> v, double cv) { return v && std::isfinite(*v) ? *v : cv; };
    return {pick(p.w, c.w), pick(p.h, c.h)};
  }
  // Settles the offset and places the content in up to six passes. They are needed because the
  // offset decides which lazy lines are built, building measures them, and the new heights change
  // the content length and so the offset. The limit ends the work if heights never settle.
  void arrange(Node& n, Size s, Proposal) const override {
    auto m = model(n);
    Node* k = n.kid(0);
    if (!k) return;
    const Axis ax = o.axis;
    m->viewport = along(ax, s);
    Proposal cp = inner(Proposal::of(s));
    auto want = std::move(m->want);
    // Moving from an optional leaves it engaged, so without the reset the request would be served
    // again at the next layout.
    m->want.reset();
    int wantEnd = std::exchange(m->wantEnd, 0);
    // An anchored list opens at its end unless a request for a row or for the top came first.
    if (!m->started) {
      m->started = true;
      if (m->anchorBottom && !want && wantEnd == 0) wantEnd = 1;
    }
    const double inset = m->refreshing && ax == Axis::V ? kRefreshInset : 0;
    for (int pass = 0; pass < 6; ++pass) {
      Size cs = k->measure(cp);
      m->content = along(ax, cs);
      const double maxOff = m->maxOff();
      // A row asked for unpins the list: the first pass leaves the offset at
      // the end, so being there then must not pin it back.
      if (wantEnd > 0 || (m->pinned && !want)) {
        // A request for the end stays in force through all passes, so the offset follows the end
        // as newly built lines lengthen the content.
        m->offset = maxOff;
        // Going to the end pins only a bottom-anchored list; another list just moves there once.
        m->pinned = m->anchorBottom;
      } else if (wantEnd < 0) {
        m->offset = 0;
      } else if (want && pass > 0) {
        auto at = findIn(*k, want->first, ax);
        // A row that is not built has no node to find, so its stack's table of line tops gives the
        // place. Adding the positions from the stack up to, but not including, k turns it into
        // content coordinates.
        if (!at)
          for (Node* lz : m->lazies) {
            auto r = lazyRowOf(*lz, want->first);
            if (!r) continue;
            double base = 0;
            for (Node* x = lz; x && x != k; x = x->parent) base += ax == Axis::V ? x->pos.y() : x->pos.x();
            at = std::pair{base + r->first, r->second};
            break;
          }
        if (at) {
          // With a viewport of 400 and a row of height 100 at 1000, the offset becomes 1000 for
          // Top, 850 for Center and 700 otherwise, before clamping.
          double f = want->second == ScrollAnchor::Top ? 0 : want->second == ScrollAnchor::Center ? 0.5 : 1;
          m->offset = at->first - f * (m->viewport - at->second);
        } else {
          want.reset();  // no such row
        }
      } else if (m->adjust != 0) {
        m->offset += m->adjust;
      }
      // Cleared before the content is placed, because placing it lets the stacks add a new shift
      // for the next pass.
      m->adjust = 0;
      if (m->pull <= 0) m->offset = std::clamp(m->offset, 0.0, maxOff);
      // A row near the end may leave an anchored list at its end, in which case it is pinned
      // again.
      if (want) m->pinned = m->anchorBottom && m->offset >= maxOff - 2;
      for (Node* lz : m->lazies)
        for (Node* x = lz; x && x != &n; x = x->parent) x->unplaced = true;
      m->lazyChanged = false;
      QPointF at = ax == Axis::V ? QPointF(0, inset - m->offset) : QPointF(-m->offset, 0);
      k->unplaced = true;
      k->place(at, cp);
      // A request for a row runs at least four passes: unbuilt lines count with estimated heights
      // at first, and each pass measures those that came near, which corrects the target.
      bool again = m->lazyChanged || m->adjust != 0 || (want && pass < 3);
      if (!again) break;
      // The stack's new length has to reach the content's size, so remembered measurements are
      // dropped from the stack up to the content before the next pass.
      if (m->lazyChanged)
        for (Node* lz : m->lazies)
          for (Node* x = lz; x && x != &n; x = x->parent) x->forgetMeasures();
    }
    // Placed after the loop, when the offset and content length are final.
    if (Node* b = n.kid(1)) {
      const QRectF r = barRect(*m, s);
      b->place(r.topLeft(), Proposal::of(Size{r.width(), r.height()}));
    }
    bool bottom = m->offset >= m->maxOff() - 2;
    // The first layout reports even when the value equals the initial false; later ones report
    // only a change.
    if (!m->reported || bottom != m->atBottom) {
      m->reported = true;
      m->atBottom = bottom;
      // The callback is copied and run after the commit, so it can change state without
      // re-entering this layout.
      if (auto fn = m->onAtBottom) n.tree->afterCommit([fn, bottom] { fn(bottom); });
    }
  }
  // Where the bar lies in the view (empty when the content fits).
  QRectF barRect(const ScrollModel& m, Size s) const {
    if (!o.indicators || m.content <= m.viewport + 1 || m.viewport <= 0) return {};
    const double len = std::max(24.0, m.viewport * m.viewport / m.content);
    const double pos = (m.viewport - len) * std::clamp(m.offset / m.maxOff(), 0.0, 1.0);
    return o.axis == Axis::V ? QRectF(s.w - 5, pos + 2, 3, len - 4) : QRectF(pos + 2, s.h - 5, len - 4, 3);
  }
  // Covers what paint draws besides its children: the spinner, which depends on the pull, in
  // quarter units, and on the refresh flag.
  quint64 paintStamp(const Node& n) const override {
    auto m = std::static_pointer_cast<ScrollModel>(n.extra);
    if (!m) return 0;
    // The bar repaints as a node of its own.
    return qHashMulti(0, std::lround(m->pull * 4), m->refreshing);
  }
  void paint(Node& n, PaintCtx& c) const override {
    auto m = model(n);
    QRectF r(0, 0, n.size.w, n.size.h);
    lay::paintKidsClipped(n, c, r);
    if (!m->refreshing && m->pull <= 0) return;
    // The spinner: an open ring that closes as the pull nears the threshold.
    c.p.save();
    c.p.setClipRect(r, Qt::IntersectClip);
    double k = m->refreshing ? 1 : std::min(1.0, m->pull / kPullToRefresh);
    // Centred in the gap above the content: at 28 while refreshing, or half the pull.
    QRectF ring(n.size.w / 2 - 11, (m->refreshing ? kRefreshInset : m->pull) / 2 - 11, 22, 22);
    c.p.setPen(QPen(core::P::muted(), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, and negative spans run clockwise. The arc
    // starts at twelve o'clock; a pull of 32 gives 150 degrees and a full one 300.
    c.p.drawArc(ring, 90 * 16, int(-300 * 16 * k));
    c.p.restore();
  }
  void describe(const Node& n, QString& out) const override {
    auto m = std::static_pointer_cast<ScrollModel>(n.extra);
    if (m) out += " offset=" + fmtNum(m->offset) + " content=" + fmtNum(m->content);
  }
  std::shared_ptr<DragSink> dragSink(Node& n) const override { return std::make_shared<ScrollDrag>(model(n)); }
  ScrollOpts o;
};

// ---- Lazy stacks -------------------------------------------------------------

// Row ids are mostly the same shared strings from one build to the next.
bool sameId(const QString& a, const QString& b) {
  // Equal data pointer and length prove equality without reading the characters; otherwise the
  // strings are compared.
  return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
}  // namespace

// Keeps sum equal to the total of the stored heights, from which the stack takes its average: a
// line going from 40 to 52 takes off 40 and adds 52. Changes under 0.01 are ignored so that
// rounding does not cause endless layout passes.
bool LineTops::measure(const QString& id, double h) {
  auto it = heights.find(id);
  if (it != heights.end() && std::abs(it->second - h) < 0.01) return false;
  if (it != heights.end()) sum -= it->second;
  heights[id] = h;
  sum += h;
  changed_.push_back(id);
  return true;
}

int LineTops::lineOf(const QString& id) const {
  for (std::size_t i = 0; i < ids_.size(); ++i)
    if (sameId(ids_[i], id)) return int(i);
  return -1;
}

// Rebuilds the table of tops, where entry i is the top of line i and one extra entry at the end
// holds the total length. Only entries after the first line that changed are computed again.
// Without idOf the known ids are kept, which holds only while the count is the same.
void LineTops::update(int count, const std::function<QString(int)>* idOf, double spacing, double estimate) {
  const std::size_t n = std::size_t(std::max(0, count));
  const std::size_t oldN = ids_.size();
  std::vector<QString> ids;
  const bool fetch = idOf || n != oldN;
  if (fetch) {
    ids.reserve(n);
    for (std::size_t i = 0; i < n; ++i) ids.push_back(idOf ? (*idOf)(int(i)) : QString());
  }
  const std::vector<QString>& now = fetch ? ids : ids_;
  auto remeasured = [&](const QString& id) {
    for (const QString& c : changed_)
      if (sameId(c, id)) return true;
    return false;
  };
  // A line keeps the height it had when it (or, after one line was added
  // or removed above it, its neighbour) had the same id and that id was
  // not measured again; others look theirs up.
  std::vector<double> hs(n);
  auto reuse = [&](std::size_t j, const QString& id, double& h) {
    if (j >= oldN || !sameId(id, ids_[j])) return false;
    h = hs_[j];
    return true;
  };
  // The first line whose following tops are out of date; n means none. A table of the wrong size
  // or a new spacing forces a full rebuild.
  std::size_t from = tops_.size() != oldN + 1 || spacing != spacing_ ? 0 : n;
  if (n != oldN && oldN) from = std::min(from, std::min(n, oldN) - 1);
  const bool estimateMoved = estimate != estimate_;
  for (std::size_t i = 0; i < n; ++i) {
    const QString& id = now[i];
    double h = 0;
    const bool again = !changed_.empty() && remeasured(id);
    if (again || !(reuse(i, id, h) || (i > 0 && reuse(i - 1, id, h)) || reuse(i + 1, id, h))) {
      auto it = heights.find(id);
      // NaN marks a line not measured yet, kept apart from the estimate so that a moved estimate
      // can be applied to just those lines.
      h = it == heights.end() ? std::nan("") : it->second;
    }
    hs[i] = h;
    // A line is out of date when it is new, its height differs, it lost its measured height, or it
    // is unmeasured and the estimate moved. A line measured for the first time counts too, as
    // comparing with NaN yields unequal.
    if (i < from && (i >= oldN || (std::isnan(h) ? !std::isnan(hs_[i]) || estimateMoved : h != hs_[i]))) from = i;
  }
  // Replaced only now, because the loop above compares against the old ids and heights, and now
  // may refer to ids.
  if (fetch) ids_ = std::move(ids);
  hs_ = std::move(hs);
  tops_.resize(n + 1);
  if (from == 0) tops_[0] = 0;
  for (std::size_t i = from; i < n; ++i) {
    const double h = std::isnan(hs_[i]) ? estimate : hs_[i];
    // Heights 40, unmeasured and 30 with an estimate of 50 and spacing 10 give tops 0, 50, 110 and
    // a total of 140.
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
  // The reach is valid only for this node and this placement; hitKids works it out again when
  // either differs.
  quint64 uid = 0;
  unsigned placeGen = 0;
  double top = 0, bottom = 0;
  bool bounded = false;  // false: a transform inside, hit tests always look
};

// Every view of the subtree, with the shapes that take its presses; false
// when a view may transform the points its children see.
bool reachOf(const Node& n, QPointF o, double& top, double& bottom) {
  const QRectF r(o + n.pos, n.size.q());
  top = std::min(top, r.top());
  bottom = std::max(bottom, r.bottom());
  if (!n.elem) return true;
  if (const Shape* cs = contentShapeOf(n)) {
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

struct LazyModel {
  LineTops lt;
  std::vector<RowReach> reach;  // per built row
  unsigned topsGen = ~0u;
  // Says the tops must be computed again; idsStale says the ids must be fetched as well, which a
  // mere height change does not need.
  bool topsDirty = true;
  bool idsStale = true;  // rebuilt: rows may have come, gone or moved
  // Starts as an empty range, so the first build makes no rows and arrange makes them once the
  // viewport is known.
  int first = 0, last = -1;  // lines built
  // The first visible line and its top after the last arrange, kept by id so it is still found
  // when rows are inserted or removed above it.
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
  LazyElem(LazyOpts oo, LazyRows r) : o(oo), rows(std::move(r)) {
    // The line arithmetic divides by the column count.
    if (o.columns < 1) o.columns = 1;
  }
  const char* name() const override { return o.columns > 1 ? "LazyVGrid" : "LazyVStack"; }
  // Rounds up, so 7 rows in 3 columns make 3 lines.
  int lines() const { return (rows.count + o.columns - 1) / o.columns; }
  // A line goes by the id of its first row, so in a grid the height stored under that id is the
  // whole line's.
  QString lineId(int i) const { return rows.id(i * o.columns).s; }
  std::shared_ptr<LazyModel> model(Node& n) const {
    auto m = std::static_pointer_cast<LazyModel>(n.extra);
    if (!m) {
      m = std::make_shared<LazyModel>();
      n.extra = m;
    }
    return m;
  }
  double estimate(const LazyModel& m) const {
    return m.lt.heights.empty() ? o.estimate : m.lt.sum / double(m.lt.heights.size());
  }
  void ensureTops(Node& n, LazyModel& m) const {
    if (!m.topsDirty && m.topsGen == n.gen) return;
    const std::function<QString(int)> idOf = [this](int i) { return lineId(i); };
    const bool fresh = m.idsStale || m.topsGen != n.gen || std::size_t(lines()) != m.lt.ids().size();
    m.lt.update(lines(), fresh ? &idOf : nullptr, o.spacing, estimate(m));
    m.topsGen = n.gen;
    m.topsDirty = false;
    m.idsStale = false;
  }
  // Clamps the range to the lines that exist, so a stored range is still usable after the row
  // count shrinks. Children are pushed line by line, and arrange counts through them in the same
  // order.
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
        // The id put on the row here is what findIn looks for when a row is scrolled to.
        kids.push_back(rows.row(i).id(rows.id(i)));
      }
    n.tree->reconcile(n, kids);
  }
  void build(Node& n) const override {
    auto m = model(n);
    m->topsDirty = true;
    m->idsStale = true;
    buildRange(n, *m, m->first, m->last);
  }
  void unmount(Node& n) const override {
    auto m = model(n);
    if (auto s = m->scroll.lock()) std::erase(s->lazies, &n);
  }
  // A width of 320 with 3 columns and spacing 10 gives 100 each.
  double colWidth(double w) const { return std::max(0.0, (w - o.columnSpacing * (o.columns - 1)) / o.columns); }
  // The height comes from the table and so includes lines that are not built. Without a finite
  // width, the widest built row times the column count is used.
  Size measure(Node& n, Proposal p) const override {
    auto m = model(n);
    ensureTops(n, *m);
    double w = p.w && std::isfinite(*p.w) ? *p.w : 0;
    if (!p.w || !std::isfinite(*p.w))
      for (auto& k : n.kids) w = std::max(w, k->measure({}).w * o.columns);
    return {w, m->tops().empty() ? 0 : m->tops().back()};
  }
  // Finds the visible range, builds and measures those lines, corrects the table, then places
  // them. Tops have to be updated between measuring and placing, or rows would land at positions
  // based on old heights.
  void arrange(Node& n, Size s, Proposal) const override {
    auto m = model(n);
    ensureTops(n, *m);
    std::shared_ptr<ScrollModel> sm;
    double rel = 0;
    // Adds positions up to the nearest scroll view. The last one added holds the scroll offset, so
    // -rel is the viewport's top in this stack's coordinates: 100 into the content at offset 700,
    // rel is -600 and the view starts at 600.
    for (Node* a = &n; a && a->parent; a = a->parent) {
      rel += a->pos.y();
      if (dynamic_cast<const ScrollElem*>(a->parent->elem.get())) {
        sm = std::static_pointer_cast<ScrollModel>(a->parent->extra);
        break;
      }
    }
    // Without a vertical scroll view around it the range stays infinite and all lines are built.
    double visTop = 0, visBot = inf;
    if (sm && sm->axis == Axis::V) {
      visTop = -rel;
      visBot = visTop + sm->viewport;
      if (std::find(sm->lazies.begin(), sm->lazies.end(), &n) == sm->lazies.end()) sm->lazies.push_back(&n);
      m->scroll = sm;
    }
    m->shownTop = visTop;
    m->shownBottom = visBot;
    const int L = lines();
    // Builds half a viewport beyond each edge, but at least 200 units: 400 for a viewport of 800.
    const double over = std::max(200.0, (visBot - visTop) / 2);
    // The last line whose top is at or above y, or -1 above the first. The search leaves out the
    // final entry, which is the total length and not a line.
    auto lineAt = [&](double y) {
      auto it = std::upper_bound(m->tops().begin(), m->tops().end() - 1, y);
      return int(it - m->tops().begin()) - 1;
    };
    int first = L ? std::max(0, lineAt(visTop - over)) : 0;
    int last = L ? std::min(L - 1, std::isinf(visBot) ? L - 1 : lineAt(visBot + over)) : -1;
    if (first != m->first || last != m->last || int(n.kids.size()) == 0) {
      Node* stop = n.tree->invalidateStop;
      n.tree->invalidateStop = &n;
      buildRange(n, *m, first, last);
      // The tree's earlier value is put back straight away, so the change covers only this
      // reconcile.
      n.tree->invalidateStop = stop;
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
        double h = n.kids[ki]->measure({cw, std::nullopt}).h;
        auto& lh = lineH[std::size_t(line - m->first)];
        // A line is as tall as its tallest cell.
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
        // If three lines above the anchor grew from 50 to 60, its top moved by 30, and adding 30
        // to the offset in the next pass leaves it where it was on screen.
        double d = m->tops()[std::size_t(i)] - m->anchorTop;
        if (std::abs(d) > 0.01) sm->adjust += d;
      }
    }
    ki = 0;
    for (int line = m->first; line <= m->last; ++line)
      for (int c = 0; c < o.columns && ki < n.kids.size(); ++c, ++ki) {
        if (line * o.columns + c >= rows.count) break;
        Node* k = n.kids[ki].get();
        Size ks = k->measure({cw, std::nullopt});
        double x = c * (cw + o.columnSpacing) + lay::alignX(o.align, o.columns > 1 ? cw : s.w, ks.w);
        k->place({x, m->tops()[std::size_t(line)]}, {cw, std::nullopt});
      }
    m->hasAnchor = false;
    if (L && sm) {
      // Clamped because the view's top can lie above the list, as when other content precedes it.
      int a = std::clamp(lineAt(visTop), 0, L - 1);
      m->anchorId = m->lt.ids()[std::size_t(a)];
      m->anchorTop = m->tops()[std::size_t(a)];
      m->hasAnchor = true;
    }
    // Also set when the height granted differs from the table's total, since the ancestors then
    // measured the stack with an outdated length.
    if (sm && (changed || std::abs(s.h - m->tops().back()) > 0.01)) sm->lazyChanged = true;
  }
  void paint(Node& n, PaintCtx& c) const override {
    auto m = model(n);
    // About two screens of row images: the rows built (what shows and half
    // a screen each side) fit in it.
    const auto sm = m->scroll.lock();
    const double screen = sm && sm->viewport > 0 ? sm->viewport : n.size.h;
    // Four bytes per device pixel: a 400 by 800 view at scale 2 gets 10,240,000 bytes.
    const double budget = 2 * screen * n.size.w * c.scale * c.scale * 4;
    // The cap turns an infinite bottom into a finite rectangle before the intersection.
    const QRectF shown = QRectF(0, m->shownTop, n.size.w, std::min(m->shownBottom, 1e7) - m->shownTop)
                             .intersected(QRectF(0, 0, n.size.w, n.size.h));
    lay::paintRows(n, c, m->kept, shown, qint64(std::min(budget, 1e9)));
  }
  // Returns a half-open range of children, from the first to the last that y may hit; rows in
  // between can be included without matching. Rows without usable bounds are always included, and
  // no match gives an empty range.
  std::pair<std::size_t, std::size_t> hitKids(Node& n, QPointF local) const override {
    auto m = model(n);
    m->reach.resize(n.kids.size());
    std::size_t first = n.kids.size(), last = 0;
    for (std::size_t i = 0; i < n.kids.size(); ++i) {
      const Node& k = *n.kids[i];
      RowReach& r = m->reach[i];
      if (r.uid != k.uid || r.placeGen != k.placeGen) {
        r = RowReach{.uid = k.uid, .placeGen = k.placeGen};
        // Passing the negated position cancels the one reachOf adds, so the bounds are in the
        // row's own coordinates, like y below.
        r.bounded = reachOf(k, -k.pos, r.top, r.bottom);
      }
      const double y = local.y() - k.pos.y();
      if (r.bounded && (y < r.top || y > r.bottom)) continue;
      first = std::min(first, i);
      last = i + 1;
    }
    return first < last ? std::pair{first, last} : std::pair{std::size_t(0), std::size_t(0)};
  }
  void describe(const Node& n, QString& out) const override {
    out += QString(" rows=%1 built=%2").arg(rows.count).arg(n.kids.size());
  }
  LazyOpts o;
  LazyRows rows;
};

// Looks through all rows, built or not, and takes the place from the table, so an unmeasured line
// yields an estimate. The spacing below is taken off: with tops 50 and 110 and spacing 10, the
// length is 50.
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

// ---- Pager -------------------------------------------------------------------

struct PagerModel {
  Node* node = nullptr;
  Binding<int> sel;
  int count = 0;
  // The finger's offset in units of length, positive towards the next page; position() does not
  // include it.
  double dx = 0;
  double width = 0;
  // The page the pager rests on or slides to; while sliding, the page
  // position (fractional between pages) moves from `from` since startMs.
  int target = -1;
  double from = 0;
  qint64 startMs = 0;
  std::optional<Animation> slide;
  quint64 timer = 0;
  // The timer callback holds a raw this, so it checks this flag first; the destructor sets it to
  // false.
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
    // A tick already pending picks up the new slide, so there is never a second timer chain.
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
    // Sets the target before the selection changes, so the build that follows finds target and
    // page equal and does not start another slide.
    slideFrom(at, page, Animation::easeOut(300));
    if (page != sel.get()) sel.set(page);
  }
};

struct PagerDrag final : DragSink {
  std::shared_ptr<PagerModel> m;
  explicit PagerDrag(std::shared_ptr<PagerModel> mm) : m(std::move(mm)) {}
  bool accepts(QPointF d) const override { return std::abs(d.x()) > std::abs(d.y()) && m->count > 1; }
  // A finger moving left gives a positive dx, which leads to the next page.
  void changed(const DragValue& v) override {
    m->dx = -v.translation().x();
    m->relayout();
  }
  void ended(const DragValue& v) override {
    const int cur = m->clamp(m->sel.get());
    const double dx = m->dx;
    m->dx = 0;
    int next = cur;
    // Takes a third of the width or a speed over 500: at width 300, a drag of 110 to the left
    // turns to the next page. When both tests hold, the second wins, so a fast flick back beats
    // the distance.
    if (dx > m->width / 3 || v.velocity.x() < -500) next = cur + 1;
    if (dx < -m->width / 3 || v.velocity.x() > 500) next = cur - 1;
    // The slide starts where the finger left the pages.
    m->turn(m->position() + (m->width > 0 ? dx / m->width : 0), next);
  }
  // False at the first or last page, where nothing would turn.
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
      // A target of -1 means nothing has been shown yet, so the first page appears without a
      // slide.
      const Animation* a = m->target < 0 ? nullptr : detail::animationFor(n);
      m->slideFrom(m->target < 0 ? page : m->position(), page, a ? std::optional<Animation>(*a) : std::nullopt);
    }
    n.tree->reconcile(n, pages);
  }
  // The model may still have a timer running; without a node its relayout does nothing.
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
      // At position 0.5 and width 300, page 0 lies at -150 and page 1 at 150.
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

// ---- Public API -----------------------------------------------------------------

ScrollCtl::ScrollCtl() : m_(std::make_shared<ScrollModel>()) {}
// Only records the request, which arrange resolves, as the row may not be built yet. Unpinning
// keeps the list from going back to its end afterwards.
void ScrollCtl::scrollTo(const Key& id, ScrollAnchor a) const {
  m_->want = std::pair{id, a};
  m_->wantEnd = 0;
  m_->pinned = false;
  m_->stopMomentum();
  m_->relayout();
}
void ScrollCtl::scrollToEnd() const {
  m_->wantEnd = 1;
  m_->want.reset();
  m_->stopMomentum();
  m_->relayout();
}
namespace {
// Aims at the current end at each step, so content that grows during the glide is followed. The
// last step hands over to wantEnd, which lets arrange find the exact end and pin an anchored list.
void glide(std::weak_ptr<ScrollModel> wm, double from, qint64 start, int ms) {
  auto m = wm.lock();
  if (!m) return;
  m->timer = 0;
  const double t = std::clamp(double(async::clock().nowMs() - start) / std::max(1, ms), 0.0, 1.0);
  if (t >= 1) {
    m->wantEnd = 1;
    m->relayout();
    return;
  }
  // Slows towards the end: halfway through the time, three quarters of the way is done.
  const double eased = 1 - (1 - t) * (1 - t);
  m->offset = from + (m->maxOff() - from) * eased;
  // A pinned list would jump to its end at the next layout and cut the glide short.
  m->pinned = false;
  m->relayout();
  m->timer = async::clock().schedule(kFrameMs, [wm, from, start, ms] { glide(wm, from, start, ms); });
}
}  // namespace

void ScrollCtl::scrollToEndAnimated(int ms) const {
  m_->want.reset();
  m_->stopMomentum();
  if (!m_->node || m_->viewport <= 0) {  // not laid out yet: no glide to see
    scrollToEnd();
    return;
  }
  glide(m_, m_->offset, async::clock().nowMs(), ms);
}

void ScrollCtl::scrollToTop() const {
  m_->wantEnd = -1;
  m_->want.reset();
  m_->pinned = false;
  m_->stopMomentum();
  m_->relayout();
}
// Uses the same tolerance of 2 as pinning, and is true for content that fits.
bool ScrollCtl::atBottom() const { return m_->offset >= m_->maxOff() - 2; }
double ScrollCtl::offset() const { return m_->offset; }
double ScrollCtl::contentLength() const { return m_->content; }
double ScrollCtl::viewportLength() const { return m_->viewport; }

View ScrollView(ScrollOpts o, View content) { return View(std::make_shared<ScrollElem>(std::move(content), std::move(o))); }
View LazyStack(LazyOpts o, LazyRows rows) { return View(std::make_shared<LazyElem>(o, std::move(rows))); }
View Pager(Binding<int> selection, std::vector<View> pages) {
  return View(std::make_shared<PagerElem>(std::move(selection), std::move(pages)));
}

}  // namespace ui
