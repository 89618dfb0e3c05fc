// Scroll views: the offset, wheel, drag with momentum, pull-to-refresh, the
// bottom anchor, scroll-to-id and the scroll bar.
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>

#include "async/Clock.h"
#include "ui/Impl.h"
#include "ui/ScrollModel.h"

namespace ui {

namespace {
constexpr double kRefreshInset = 56;  // room for the spinner while refreshing
// Compared with pull, which is half the finger's travel: from a list at its top the finger must
// move 128 points before letting go refreshes.
constexpr double kPullToRefresh = 64;
constexpr qint64 kFrameMs = 16;

// The model is held weakly, so a running refresh doesn't keep it alive. `fn` is a by-value
// parameter, so its captures live in the coroutine frame until the task ends.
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

void startRefresh(const std::shared_ptr<ScrollModel>& m) {
  if (m->refreshing || !m->refresh) return;
  // Set before the task is made, so even a refresh that ends at once clears the flag after it was
  // set.
  m->refreshing = true;
  m->offset = 0;
  m->relayout();
  m->refreshTask = runRefresh(m, m->refresh);
}

// One frame of a fling, which schedules the next. At 1000 points a second it moves 16 points and
// slows to 950; after 69 steps, about 1.1 seconds, the speed falls under 30 and it stops.
void momentum(std::weak_ptr<ScrollModel> wm) {
  auto m = wm.lock();
  if (!m) return;
  // This timer has fired, so its id must not reach stopMomentum's unschedule.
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
  bool accepts(QPointF d) const override {
    if (std::abs(along(d)) < std::abs(across(d))) return false;
    // Content that fits can't scroll, but it still takes a downward drag when there is a refresh
    // to pull for.
    return m->maxOff() > 0 || (m->refresh && along(d) > 0);
  }
  void changed(const DragValue& v) override {
    // The translation counts from where the drag began, so the base offset is taken once. A fling
    // still running would move the offset under the finger.
    if (!m->dragging) {
      m->dragging = true;
      m->dragBase = m->offset;
      m->stopMomentum();
    }
    // A finger moving down lowers the offset. With a base of 20 and 100 points down, off is -80,
    // so pull becomes 40 and the offset -40.
    double off = m->dragBase - along(v.translation());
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
    // Letting go of a pull ends here, so it never turns into a fling. startRefresh asks for the
    // layout itself, hence the relayout only in the other case.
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
    m->vel = -along(v.velocity);
    if (std::abs(m->vel) > 300) {  // a fling, not a finger that stopped
      std::weak_ptr<ScrollModel> wm = m;
      m->timer = async::clock().schedule(kFrameMs, [wm] { momentum(wm); });
    }
  }
  void cancelled() override { m->dragging = false; }
  bool wheel(QPointF d) override {
    // The wheel scrolls the page on a desktop: a sideways row takes only a
    // sideways turn (a tilted wheel, a touchpad, or the wheel with Shift).
    double dv = m->axis == Axis::V ? d.y() : d.x();
    if (dv == 0 || m->maxOff() <= 0) return false;
    double was = m->offset;
    m->stopMomentum();
    m->offset = std::clamp(m->offset - dv, 0.0, m->maxOff());
    // False means nothing moved: the offset was already at the end the wheel turns towards.
    if (m->offset == was) return false;
    m->userScrolled();
    m->relayout();
    return true;
  }
  bool refresh() override {
    if (!m->refresh) return false;
    startRefresh(m);
    return true;
  }
};

// Where a view with this id lies in the content (top, length), if built.
std::optional<std::pair<double, double>> findIn(Node& k, const Key& id, Axis ax) {
  std::optional<std::pair<double, double>> out;
  // Depth first, and the first match wins. Offsets start from zero at k, leaving out k's own
  // position, which holds the scroll offset. They come from the last placement, so arrange asks
  // only after its first pass.
  std::function<void(Node&, QPointF)> visit = [&](Node& n, QPointF o) {
    if (out) return;
    if (n.id.set && n.id == id) {
      out = ax == Axis::V ? std::pair{o.y(), n.size.h} : std::pair{o.x(), n.size.w};
      return;
    }
    for (auto& c : n.kids) visit(*c, o + c->pos);
  };
  visit(k, QPointF());
  return out;
}


// The bar is a node of its own, placed where it is drawn: a move repaints
// exactly where it was and where it is, down to the device pixel, and
// nothing else of the list.
class BarElem final : public Elem {
 public:
  const char* name() const override { return "ScrollBar"; }
  bool sameAs(const Elem&) const override { return true; }
  // Takes exactly the size arrange proposes from barRect; an empty rectangle gives a zero size,
  // which paint skips.
  Size measure(Node&, Proposal p) const override { return p.orElse({0, 0}); }
  void paint(Node& n, PaintCtx& c) const override {
    if (n.size.w <= 0 || n.size.h <= 0) return;
    QPainterPath pp;
    pp.addRoundedRect(QRectF(0, 0, n.size.w, n.size.h), 1.5, 1.5);
    c.p.fillPath(pp, n.env->theme.scrollBar);
  }
};

// Kid 0 is the content and kid 1 the bar, present only with indicators. What must outlast a
// rebuild sits in the ScrollModel in the node's extra, not in this element.
class ScrollElem final : public WrapElem {
 public:
  ScrollElem(View c, ScrollOpts so) : WrapElem(std::move(c)), o(std::move(so)) {}
  const char* name() const override { return o.axis == Axis::V ? "ScrollView" : "HScrollView"; }
  unsigned flags() const override { return ClipsHits | Stamped | LiveStamp; }
  std::shared_ptr<ScrollModel> model(Node& n) const { return std::static_pointer_cast<ScrollModel>(n.extra); }
  void build(Node& n) const override {
    // A ScrollCtl's model wins; otherwise the node's earlier one is reused, so the offset survives
    // a rebuild.
    auto m = o.ctl ? o.ctl->model() : model(n);
    if (!m) m = std::make_shared<ScrollModel>();
    // The model comes from another node, whose lazy stacks are not in this tree, so its pointers
    // to them are dropped.
    if (m->node && m->node != &n) m->lazies.clear();
    n.extra = m;
    m->node = &n;
    m->axis = o.axis;
    m->anchorBottom = o.anchorBottom;
    m->onAtBottom = o.onAtBottom;
    m->refresh = o.refresh;
    if (o.indicators)
      n.tree->reconcile(n, {child, View(std::make_shared<BarElem>()).allowsHitTesting(false)});
    else
      n.tree->reconcileOne(n, child);
  }
  void unmount(Node& n) const override {
    // A model shared through a ScrollCtl may already belong to the node that
    // replaced this one; it is not ours to reset then.
    if (auto m = model(n); m && m->node == &n) {
      m->node = nullptr;
      m->lazies.clear();
      m->stopMomentum();
    }
  }
  Proposal inner(Proposal p) const {
    // The scrolling axis is left open, so the content reports its full length instead of fitting
    // the viewport.
    return o.axis == Axis::V ? Proposal{p.w, std::nullopt} : Proposal{std::nullopt, p.h};
  }
  Size measure(Node& n, Proposal p) const override {
    Node* k = n.kid(0);
    Size c = k ? k->measure(inner(p)) : Size{};
    auto pick = [](std::optional<double> v, double cv) { return v && std::isfinite(*v) ? *v : cv; };
    return {pick(p.w, c.w), pick(p.h, c.h)};
  }
  // Each pass measures the content, picks an offset and places it. Placing can make lazy stacks
  // build rows and change the length, so it repeats until nothing moves, at most six times.
  void arrange(Node& n, Size s, Proposal) const override {
    auto m = model(n);
    Node* k = n.kid(0);
    if (!k) return;
    const Axis ax = o.axis;
    m->viewport = along(ax, s);
    Proposal cp = inner(Proposal::of(s));
    auto want = std::move(m->want);
    // A moved-from optional still holds a value, so without this reset the request would be served
    // again at the next layout.
    m->want.reset();
    int wantEnd = std::exchange(m->wantEnd, 0);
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
        m->offset = maxOff;
        m->pinned = m->anchorBottom;
      } else if (wantEnd < 0) {
        // Set again in each pass, so a lazy stack's adjust can't push the list off the top.
        m->offset = 0;
      } else if (want && pass > 0) {
        auto at = findIn(*k, want->first, ax);
        if (!at)
          for (Node* lz : m->lazies) {
            auto r = lazyRowOf(*lz, want->first);
            if (!r) continue;
            double base = 0;
            // Adds up the positions from the lazy stack up to, but not including, k, giving the
            // same origin as findIn.
            for (Node* x = lz; x && x != k; x = x->parent) base += ax == Axis::V ? x->pos.y() : x->pos.x();
            at = std::pair{base + r->first, r->second};
            break;
          }
        if (at) {
          double f = want->second == ScrollAnchor::Top ? 0 : want->second == ScrollAnchor::Center ? 0.5 : 1;
          // For a row 100 tall at 1000 in a viewport of 600: Top gives 1000, Center 750, Bottom
          // 500. The clamp below handles rows near either end.
          m->offset = at->first - f * (m->viewport - at->second);
        } else {
          want.reset();  // no such row
        }
      } else if (m->adjust != 0) {
        m->offset += m->adjust;
      }
      m->adjust = 0;
      // During a pull the offset is negative on purpose and must not be clamped back to 0.
      if (m->pull <= 0) m->offset = std::clamp(m->offset, 0.0, maxOff);
      if (want) m->pinned = m->anchorBottom && m->offset >= maxOff - 2;
      for (Node* lz : m->lazies)
        for (Node* x = lz; x && x != &n; x = x->parent) x->unplaced = true;
      m->lazyChanged = false;
      QPointF at = ax == Axis::V ? QPointF(0, inset - m->offset) : QPointF(-m->offset, 0);
      k->unplaced = true;
      k->place(at, cp);
      // A found row is looked up again through pass 3, since rows built near it may replace
      // estimated heights and move it.
      bool again = m->lazyChanged || m->adjust != 0 || (want && pass < 3);
      if (!again) break;
      if (m->lazyChanged)
        for (Node* lz : m->lazies)
          for (Node* x = lz; x && x != &n; x = x->parent) x->forgetMeasures();
    }
    if (Node* b = n.kid(1)) {
      const QRectF r = barRect(*m, s);
      b->place(r.topLeft(), Proposal::of(Size{r.width(), r.height()}));
    }
    bool bottom = m->offset >= m->maxOff() - 2;
    // Reported once after the first layout, then only on a change. The callback waits until after
    // the commit, so it doesn't run in the middle of this layout.
    if (!m->reported || bottom != m->atBottom) {
      m->reported = true;
      m->atBottom = bottom;
      if (auto fn = m->onAtBottom) n.tree->afterCommit([fn, bottom] { fn(bottom); });
    }
  }
  // Where the bar lies in the view (empty when the content fits).
  QRectF barRect(const ScrollModel& m, Size s) const {
    if (!o.indicators || m.content <= m.viewport + 1 || m.viewport <= 0) return {};
    // With a viewport of 600 and content of 2400 the length is 150; at offset 900 of 1800 pos is
    // 225, drawn from 227 and 146 long. The check above keeps maxOff over 1, so the division is
    // never by zero.
    const double len = std::max(24.0, m.viewport * m.viewport / m.content);
    const double pos = (m.viewport - len) * std::clamp(m.offset / m.maxOff(), 0.0, 1.0);
    return o.axis == Axis::V ? QRectF(s.w - 5, pos + 2, 3, len - 4) : QRectF(pos + 2, s.h - 5, len - 4, 3);
  }
  quint64 paintStamp(const Node& n) const override {
    auto m = std::static_pointer_cast<ScrollModel>(n.extra);
    if (!m) return 0;
    // The bar repaints as a node of its own.
    return qHashMulti(0, std::lround(m->pull * 4), m->refreshing, n.env->theme.secondary.rgba());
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
    QRectF ring(n.size.w / 2 - 11, (m->refreshing ? kRefreshInset : m->pull) / 2 - 11, 22, 22);
    c.p.setPen(QPen(n.env->theme.secondary, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts in sixteenths of a degree; the arc starts at twelve o'clock and a negative span
    // runs clockwise. A pull of 32 draws 150 degrees, a full one 300.
    c.p.drawArc(ring, 90 * 16, int(-300 * 16 * k));
    c.p.restore();
  }
  void describe(const Node& n, QString& out) const override {
    auto m = std::static_pointer_cast<ScrollModel>(n.extra);
    if (m) out += " offset=" + fmtNum(m->offset) + " content=" + fmtNum(m->content);
  }
  // Sinks hold no drag state of their own: the base and the dragging flag are in the shared model.
  std::shared_ptr<DragSink> dragSink(Node& n) const override { return std::make_shared<ScrollDrag>(model(n)); }
  ScrollOpts o;
};

}  // namespace

// ---- Public API -----------------------------------------------------------------

ScrollCtl::ScrollCtl() : m_(std::make_shared<ScrollModel>()) {}
void ScrollCtl::scrollTo(const Key& id, ScrollAnchor a) const {
  m_->want = std::pair{id, a};
  m_->wantEnd = 0;
  // Otherwise a list pinned to its end would go back there once this request is served.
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
// The target is read anew each frame, so the glide follows content that grows meanwhile. The last
// step asks for the end through wantEnd, which also pins a bottom-anchored list.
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
  // Quadratic ease-out: halfway through the time, three quarters of the way is done.
  const double eased = 1 - (1 - t) * (1 - t);
  m->offset = from + (m->maxOff() - from) * eased;
  // While pinned, arrange would jump straight to the end and hide the glide.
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
// Has the same 2 points of slack as arrange. Content that fits counts as at the bottom, and so
// does a model not laid out yet.
bool ScrollCtl::atBottom() const { return m_->offset >= m_->maxOff() - 2; }
double ScrollCtl::offset() const { return m_->offset; }
double ScrollCtl::contentLength() const { return m_->content; }
double ScrollCtl::viewportLength() const { return m_->viewport; }

View ScrollView(ScrollOpts o, View content) { return View(std::make_shared<ScrollElem>(std::move(content), std::move(o))); }

bool isScrollView(const Node& n) { return dynamic_cast<const ScrollElem*>(n.elem.get()); }

}  // namespace ui
