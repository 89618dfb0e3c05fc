#include "ui/Frame.h"

#include <QPainter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <utility>
#include <vector>
#include <condition_variable>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

#include "ui/Animate.h"
#include "ui/Impl.h"
#include "ui/Node.h"
#include "ui/RasterCache.h"
#include "ui/Scratch.h"

namespace ui {

namespace {

std::atomic<PaintOn> g_paintOn{PaintOn::Pool};
std::atomic<bool> g_mapAhead{true};
std::atomic<quint64> g_frames{0};
std::atomic<bool> g_trimming{false};

// Whole device pixels around r: a clip on them paints exactly the pixels a
// full paint would.
QRect devicePixels(const QRectF& r, double scale) {
  const int x0 = int(std::floor(r.left() * scale)), y0 = int(std::floor(r.top() * scale));
  const int x1 = int(std::ceil(r.right() * scale)), y1 = int(std::ceil(r.bottom() * scale));
  return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

}  // namespace

QRectF Elem::paintBounds(const Node& n) const { return QRectF(0, 0, n.size.w, n.size.h); }

bool lay::samePaint(const Env& a, const Env& b) {
  return a.font == b.font && a.foreground == b.foreground && a.lineLimit == b.lineLimit && a.lineSpacing == b.lineSpacing &&
         a.textAlign == b.textAlign && a.minScale == b.minScale && a.enabled == b.enabled && a.theme == b.theme;
}

quint64 framesPainted() { return g_frames.load(std::memory_order_relaxed); }

bool IdleTrim::due(quint64 frames, qint64 nowMs) {
  if (frames != frames_) {
    frames_ = frames;
    since_ = nowMs;
    dirty_ = true;
    return false;
  }
  if (!dirty_ || nowMs - since_ < quiet_) return false;
  dirty_ = false;
  return true;
}

bool trimMemory() {
  if (g_trimming.exchange(true)) return false;
  QThreadPool::globalInstance()->start([] {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    g_trimming = false;
  });
  return true;
}

void trimWhenIdle(QObject* owner, qint64 quietMs, std::function<quint64()> work) {
  auto* timer = new QTimer(owner);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  auto idle = std::make_shared<IdleTrim>(quietMs);
  QObject::connect(timer, &QTimer::timeout, timer, [clock, idle, work = std::move(work)] {
    if (!idle->due(framesPainted() + (work ? work() : 0), clock->elapsed())) return;
    // Rasters only screens shown before the last still moment used go too,
    // and the memory passing layers were painted into.
    letGoUnusedRasters();
    lay::letGoSpareScratch();
    trimMemory();
  });
  timer->start(1000);
}

namespace {

// Maps in [data, data + bytes): the kernel's own population first, one call
// for the whole range where it has one (it writes nothing; a fault per page
// costs many times more), then each page's first byte written back as it
// was, which also settles what the first real write would still trip over.
void warmPages(uchar* data, qsizetype bytes, const std::atomic<bool>& stop, std::atomic<qsizetype>& pages) {
  constexpr qsizetype kPage = 4096;
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
  const auto from = reinterpret_cast<uintptr_t>(data) & ~uintptr_t(kPage - 1);
  const auto to = reinterpret_cast<uintptr_t>(data) + uintptr_t(bytes);
  (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
  for (qsizetype at = 0; at < bytes && !stop.load(std::memory_order_relaxed); at += kPage) {
    volatile uchar* b = data + at;
    *b = *b;
    pages.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace

struct PageWarmer::State {
  enum Step { Queued, Running, Done };
  uchar* data = nullptr;
  qsizetype bytes = 0;
  std::atomic<bool> stop{false};
  std::atomic<qsizetype> pages{0};
  std::mutex mu;
  std::condition_variable done;
  Step step = Queued;  // under mu
};

PageWarmer::PageWarmer(uchar* data, qsizetype bytes) : s_(std::make_shared<State>()) {
  s_->data = data;
  s_->bytes = bytes;
  if (!data || bytes <= 0) {
    s_->step = State::Done;
    return;
  }
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->reserveThread();  // at once, not behind work already queued
  pool->startOnReservedThread([s = s_] {
    {
      std::lock_guard lock(s->mu);
      if (s->step != State::Queued) return;  // finished before it began
      s->step = State::Running;
    }
    warmPages(s->data, s->bytes, s->stop, s->pages);
    std::lock_guard lock(s->mu);
    s->step = State::Done;
    s->done.notify_all();
  });
}

PageWarmer::~PageWarmer() { finish(); }

void PageWarmer::finish() {
  s_->stop = true;
  std::unique_lock lock(s_->mu);
  if (s_->step == State::Queued) s_->step = State::Done;
  s_->done.wait(lock, [&] { return s_->step == State::Done; });
}

qsizetype PageWarmer::pagesWarmed() const { return s_->pages.load(); }

void setPaintOn(PaintOn where) { g_paintOn = where; }
void setMapFramesAhead(bool on) { g_mapAhead = on; }
bool mapFramesAhead() { return g_mapAhead; }
PaintOn paintOn() { return g_paintOn; }

namespace {
thread_local bool t_paintHere = false;
}  // namespace

PaintHere::PaintHere() : was_(std::exchange(t_paintHere, true)) {}
PaintHere::~PaintHere() { t_paintHere = was_; }

namespace {

// The thread frames are painted on: one task of the global pool that stays
// while frames keep coming. Qt keeps font engines, FreeType faces and glyph
// caches per thread, and a pool hands each task to the thread idle longest,
// so frames handed to the pool one by one go round all its threads and each
// ends up with its own copy of every face and glyph the screens show. The
// task leaves the pool after a spell without frames, and when the pool is
// settled (settleThreadPool, the application's end); the next frame starts
// it again.
class PaintLoop {
 public:
  static PaintLoop& shared() {
    static PaintLoop* loop = [] {
      auto* l = new PaintLoop;  // kept to the end: the loop may outlive main's statics
      // The application's end waits for the global pool, and so does the
      // pool's own: the loop leaves it first.
      qAddPostRoutine([] { PaintLoop::shared().stop(); });
      std::atexit([] { PaintLoop::shared().stop(); });
      return l;
    }();
    return *loop;
  }

  // Runs fn on the loop's thread; meanwhile runs here while it does.
  void run(QThreadPool* pool, const std::function<void()>& fn, const std::function<void()>& meanwhile) {
    std::unique_lock lock(mu_);
    // One frame at a time: frames asked for from other threads wait here.
    free_.wait(lock, [&] { return job_ == nullptr; });
    if (!running_) start(pool);
    job_ = &fn;
    const quint64 mine = ++posted_;
    wake_.notify_one();
    lock.unlock();
    if (meanwhile) meanwhile();
    lock.lock();
    done_.wait(lock, [&] { return finished_ >= mine; });
  }

  // Lets the loop's pool thread go once the frame it paints is done.
  void stop() {
    std::unique_lock lock(mu_);
    if (!running_) return;
    const quint64 ends = ends_;
    stopping_ = true;
    wake_.notify_one();
    ended_.wait(lock, [&] { return ends_ != ends; });
    stopping_ = false;
  }

 private:
  // Long enough that a user reading or away for a while comes back to the
  // same thread (the next loop starts on whichever thread the pool picks,
  // which then makes its own font engines); short enough that anything
  // waiting for the whole pool without settling it first is not held for good.
  static constexpr auto kIdle = std::chrono::minutes(10);

  // Under mu_. The loop's thread is one more than the pool's limit while it
  // runs: the rest of the pool's work keeps the threads it had.
  void start(QThreadPool* pool) {
    running_ = true;
    pool->setMaxThreadCount(pool->maxThreadCount() + 1);
    pool->reserveThread();  // at once, not behind work already queued
    pool->startOnReservedThread([this, pool] { loop(pool); });
  }

  void loop(QThreadPool* pool) {
    std::unique_lock lock(mu_);
    for (;;) {
      if (!wake_.wait_for(lock, kIdle, [&] { return job_ != nullptr || stopping_; })) break;
      if (!job_) break;  // stopping
      const std::function<void()>* fn = job_;
      lock.unlock();
      (*fn)();
      // The next frame paints into the same memory.
      lay::giveBackScratch();
      lock.lock();
      job_ = nullptr;
      ++finished_;
      done_.notify_all();
      free_.notify_one();
    }
    running_ = false;
    ++ends_;
    pool->setMaxThreadCount(pool->maxThreadCount() - 1);
    ended_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable wake_, done_, free_, ended_;
  const std::function<void()>* job_ = nullptr;
  quint64 posted_ = 0, finished_ = 0, ends_ = 0;
  bool running_ = false, stopping_ = false;
};

}  // namespace

void runPaintJob(const std::function<void()>& fn, const std::function<void()>& meanwhile) {
  QThreadPool* pool = QThreadPool::globalInstance();
  if (g_paintOn == PaintOn::Caller || t_paintHere || !pool || pool->contains(QThread::currentThread())) {
    fn();
    lay::giveBackScratch();
    if (meanwhile) meanwhile();
    return;
  }
  // Idle pool threads stay (they cost nothing); a thread that ends anyway
  // takes nothing along that outlives the frame (see Frame.h).
  static const bool kept = [pool] {
    pool->setExpiryTimeout(-1);
    return true;
  }();
  (void)kept;
  PaintLoop::shared().run(pool, fn, meanwhile);
}

void settleThreadPool() {
  PaintLoop::shared().stop();
  if (QThreadPool* pool = QThreadPool::globalInstance()) pool->waitForDone();
}

namespace {
std::atomic<quint64> g_passes{0};
thread_local quint64 t_pass = 0;
thread_local quint64 t_reach = 0;
}  // namespace

quint64 lay::framePass() { return t_pass; }
quint64 lay::reachPass() { return t_reach; }

namespace {

// Whether the first thing the tree paints is one opaque rectangle over all
// of `clip` (a screen's own background): then filling the frame with the
// window's background first would only be painted over. Followed from the
// root through views that paint nothing of their own and hand the painter
// on unchanged, only moved to their children: the user views, the root,
// stacks, frames, paddings, the safe-area modifier, the layer kept above
// what is presented, an implicit animation's wrapper, the modifiers that
// present sheets and covers, the hosts of what they present, the key, back
// and drag handlers, and a background modifier, whose background paints
// before its content.
bool paintsOpaqueFirst(const Node& from, QPointF at, const QRectF& clip) {
  static const char* const plain[] = {"Root",      "VStack",  "HStack", "ZStack", "Frame",  "Padding",  "IgnoresSafeArea",
                                      "AboveAll",  "Animation", "Present", "Presented", "OnKey", "OnBack", "OnDrag"};
  const Node* n = &from;
  for (int depth = 0; depth < 64 && n->elem && !detail::animating(*n); ++depth) {
    at += n->pos;
    if (n->kids.empty()) return fillsOpaqueRect(*n) && QRectF(at, n->size.q()).contains(clip);
    const char* name = n->elem->name();
    if (!std::strcmp(name, "Background") && n->kids.size() <= 2) {
      n = n->kids.back().get();  // the background (the content when it has none)
      continue;
    }
    const bool passes = (n->elem->flags() & Elem::Body) ||
                        std::any_of(std::begin(plain), std::end(plain), [&](const char* p) { return !std::strcmp(name, p); });
    if (!passes) return false;
    // The root paints its view, then each layer presented over it: one
    // whose first paint covers everything (a full-screen cover on its own
    // ground) hides all painted before it.
    if (depth == 0 && !std::strcmp(name, "Root"))
      for (std::size_t i = n->kids.size(); i-- > 1;)
        if (paintsOpaqueFirst(*n->kids[i], at, clip)) return true;
    // Painted in order, the first child first (it is not skipped when it
    // covers what is painted).
    n = n->kids.front().get();
  }
  return false;
}

bool paintsOpaqueFirst(const Node& root, const QRectF& clip) { return paintsOpaqueFirst(root, QPointF(), clip); }

}  // namespace

void RootElem::paint(Node& n, PaintCtx& c) const {
  // The root's view, then each layer presented over it in turn: the last
  // whose first paint covers all that shows hides all painted before it
  // (the screens under a full-screen cover at rest).
  std::size_t from = 0;
  for (std::size_t i = n.kids.size(); i-- > 1;)
    if (paintsOpaqueFirst(*n.kids[i], QPointF(), c.visible)) {
      from = i;
      break;
    }
  const quint64 pass = lay::reachPass();
  for (std::size_t i = from; i < n.kids.size(); ++i)
    if (lay::mayShow(*n.kids[i], c.visible, pass)) lay::paintNode(*n.kids[i], c);
}

namespace {

// The rectangles of `area` to paint one by one. A region is held as bands
// of rows of rectangles, so one small piece beside a column (a scroll bar's
// thumb beside a list) cuts the column into as many rectangles as it spans
// bands; each would be a walk of the tree of its own, and a list row that
// crosses a cut would be painted once for each side. Rectangles of one
// column that touch down the bands are put back together: the same pixels,
// in fewer pieces.
std::vector<QRect> paintPieces(const QRegion& area) {
  std::vector<QRect> out;
  out.reserve(std::size_t(area.rectCount()));
  for (const QRect& r : area) {
    auto above = std::find_if(out.begin(), out.end(), [&](const QRect& o) {
      return o.left() == r.left() && o.right() == r.right() && o.bottom() + 1 == r.top();
    });
    if (above != out.end())
      above->setBottom(r.bottom());
    else
      out.push_back(r);
  }
  return out;
}

}  // namespace

namespace {

// paintArea, with the damage walk that found where the nodes paint in this
// frame (0: none).
void paintAreaAfter(Tree& t, QImage& img, const QRegion& area, const QColor& background, quint64 reach,
                    const std::function<void()>& meanwhile = {}) {
  if (area.isEmpty()) {
    if (meanwhile) meanwhile();
    return;
  }
  const double scale = img.devicePixelRatio();
  runPaintJob([&] {
    const quint64 outerReach = t_reach;  // a frame painted inside another's job
    t_reach = reach;
    t_pass = ++g_passes;
    QPainter p(&img);
    // Each rectangle on its own: the parts of the tree outside it are skipped.
    for (const QRect& r : paintPieces(area)) {
      const QRectF pts(r);
      const QRect px = devicePixels(pts, scale);
      const QRectF clip(px.x() / scale, px.y() / scale, px.width() / scale, px.height() / scale);
      p.save();
      p.setClipRect(clip);
      if (!t.root() || !paintsOpaqueFirst(*t.root(), clip)) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(clip, background);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      }
      t.paint(p, clip, scale);
      p.restore();
    }
    t_pass = 0;
    t_reach = outerReach;
  }, meanwhile);
}

}  // namespace

void paintArea(Tree& t, QImage& img, const QRegion& area, const QColor& background) {
  paintAreaAfter(t, img, area, background, 0);
}

// ---- FrameBuffer ------------------------------------------------------------

// What each node painted in the last frame, to tell what the next one must
// repaint. A node repaints where it was and where it is when it moved, was
// rebuilt into something that paints differently, or animates; a node that
// only lays out its children (a stack, a frame, a user view's body) leaves
// that to them. Effects and inputs (Elem::Stamped) say themselves, through
// paintStamp(), when their painting changed.
//
// The records are kept in the order the walk makes them (children before
// their parent), so the next frame, walking the same tree in the same order,
// finds a node's record at the cursor nearly always: no hashing, and the two
// lists' memory is reused from frame to frame. Node ids only grow, so a node
// newer than every recorded one needs no looking up at all.
//
// A subtree's records lie together, ending with its root's. A node not
// marked changed since the last walk (Node::marked), in the same place, under
// the same clip, with nothing under it that animates or whose stamp follows
// a model, would be walked into the very records it left: they are taken
// over as they are, in one step, without walking it.
//
// While the walk makes each record where the last frame had the same node's
// (the tree kept its shape: a clock's tick, a caret's blink), it writes the
// records over the last frame's in place, and a still subtree taken over
// costs nothing at all: a frame costs the nodes it walks, not the tree. At
// the first record that lands elsewhere (a node came, went or moved among
// its siblings) the records made so far move to a list of their own and the
// walk goes on into that one.
struct FrameBuffer::Damage {
  struct Rec {
    quint64 uid = 0;
    ElemPtr elem;  // the element it was painted with (kept to compare with)
    EnvPtr env;
    quint64 stamp = 0;
    quint64 prev = 0;  // the node painted before it among its siblings (z-order)
    QRectF box;        // where it paints, children included, in window points
    // What the walk of the subtree started from: where its origin was (in
    // window points, below no turn or scale), the clip and the bleed.
    QPointF off;
    QRectF clip;
    double bleed = 0;
    // The node's own: its place in its parent, its size, and where it
    // paints around its origin with the bleed (to find its box again when
    // the subtree moved without changing).
    QPointF pos;
    QSizeF size;
    QRectF grown;
    quint64 newest = 0;       // the largest uid in the subtree
    std::uint32_t count = 1;  // the subtree's records, this one included
    bool plain = false;       // off holds (nothing above turns or scales it)
    bool still = false;       // nothing in the subtree animates or has a live stamp
    bool flat = false;        // nothing in the subtree turns or scales its children
    bool cut = false;         // a child somewhere in the subtree was left out as far from the clip
    bool clipsHits = false;
    bool moving = false;
    bool own = false;   // paints something of its own (not only its children)
    bool seen = false;  // found again by this frame's walk (once it wrote into `next`)
  };
  // The last frame's records; the records the walk makes once they no
  // longer fall in place (after the frame: the last frame's records, or
  // those of nodes gone, let go of while the frame is painted).
  std::vector<Rec> last, next;
  bool inPlace = true;  // the walk still writes over `last`, at [0, made)
  std::size_t made = 0;
  std::size_t outSize() const { return inPlace ? made : next.size(); }
  Rec& out(std::size_t i) { return inPlace ? last[i] : next[i]; }
  // The walk's records no longer fall in place: those made so far (over
  // `last`, and all found there) start `next`.
  void diverge() {
    inPlace = false;
    next.clear();
    next.reserve(last.size() + 16);
    for (std::size_t i = 0; i < made; ++i) {
      last[i].seen = true;
      next.push_back(std::move(last[i]));
      next.back().seen = false;
    }
    found = made;
  }
  std::optional<Tree::Ring> ring;  // the keyboard's ring as the last frame drew it
  // uid -> index in last, made on a far miss: open addressing in memory
  // kept from frame to frame (a slot's uid 0 is free; ids start at 1).
  struct Slot {
    quint64 uid = 0;
    std::size_t at = 0;
  };
  std::vector<Slot> where;
  bool indexed = false;

  static std::size_t slotOf(quint64 uid, std::size_t mask) { return std::size_t((uid * 0x9E3779B97F4A7C15ull) >> 32) & mask; }
  std::size_t cursor = 0;
  quint64 newest = 0;  // the largest uid in last
  quint64 pass = 0;    // this walk's change count (Tree::changes), left with the reach on the nodes
  quint64 since = 0;   // the last walk's: a node marked after it changed since
  std::size_t found = 0;  // records of last found again (or taken over) by this walk
  std::size_t visited = 0;  // nodes walked (for tests)
  QRegion region;  // the pieces joined, once regionMade
  bool regionMade = true;
  QRectF window;

  // Where a node is: a plain offset while everything above it only moved
  // its children, a whole transform below one that scales or rotates them.
  struct Place {
    QPointF off;
    QTransform t;
    bool plain = true;
    QRectF map(const QRectF& r) const { return plain ? r.translated(off) : t.mapRect(r); }
  };

  // The pieces found are gathered first and joined at the end, halves with
  // halves: joining them one by one to a region of many rectangles (a frame
  // where many rows moved) costs the whole region each time.
  std::vector<QRect> pieces;

  void add(const QRectF& r) {
    const QRectF c = r.intersected(window);
    if (c.isEmpty()) return;
    const QRect px(QPoint(int(std::floor(c.left())), int(std::floor(c.top()))),
                   QPoint(int(std::ceil(c.right())) - 1, int(std::ceil(c.bottom())) - 1));
    if (!pieces.empty() && pieces.back().contains(px)) return;  // a node's old and new place alike
    pieces.push_back(px);
  }

  static QRegion joined(const QRect* r, std::size_t n) {
    if (n == 0) return {};
    if (n == 1) return QRegion(r[0]);
    return joined(r, n / 2).united(joined(r + n / 2, n - n / 2));
  }

  static bool changed(const Node& n, const Rec& o, const Rec& r, bool leaf) {
    if (o.box != r.box || o.prev != r.prev || o.stamp != r.stamp) return true;
    if (!leaf || (n.elem->flags() & Elem::Stamped)) return false;
    if (o.elem != n.elem && (o.elem->type() != n.elem->type() || !n.elem->sameAs(*o.elem))) return true;
    return o.env != n.env && (!o.env || !n.env || !lay::samePaint(*o.env, *n.env));
  }

  // Exactly equal (QPointF's and QRectF's own comparisons allow a little).
  static bool same(const QPointF& a, const QPointF& b) { return a.x() == b.x() && a.y() == b.y(); }
  static bool same(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
  }

  // The record of n from the last frame, or null.
  Rec* find(const Node& n) {
    const quint64 uid = n.uid;
    if (uid > newest) return nullptr;
    if (n.recordAt < last.size() && last[n.recordAt].uid == uid) {
      cursor = std::size_t(n.recordAt) + 1;
      return &last[n.recordAt];
    }
    // Nodes gone since (a removed row, one scrolled out) leave a few
    // records to step over.
    const std::size_t end = std::min(last.size(), cursor + 8);
    for (std::size_t i = cursor; i < end; ++i)
      if (last[i].uid == uid) {
        cursor = i + 1;
        return &last[i];
      }
    std::size_t size = 16;
    while (size < 2 * last.size()) size *= 2;
    const std::size_t mask = size - 1;
    if (!indexed) {
      where.assign(size, Slot{});
      for (std::size_t i = 0; i < last.size(); ++i) {
        std::size_t s = slotOf(last[i].uid, mask);
        while (where[s].uid) s = (s + 1) & mask;
        where[s] = {last[i].uid, i};
      }
      indexed = true;
    }
    for (std::size_t s = slotOf(uid, mask); where[s].uid; s = (s + 1) & mask)
      if (where[s].uid == uid) {
        cursor = where[s].at + 1;
        return &last[where[s].at];
      }
    return nullptr;
  }

  // Records n and its children; returns the box of the subtree. `bleed` is
  // how far the effects around n spread what it paints (shadows, blur).
  //
  // Leaves on n how far it and its subtree paint (Node::paintReach, its
  // own paint bounds and its children's reach, whole, not cut to what
  // shows: a list row is painted whole into the image it is kept in), for
  // the paint of this frame to skip children that cannot meet the
  // rectangle it paints. Known only when the whole subtree was walked and
  // nothing in it animates or is turned.
  QRectF walk(const Node& n, const Place& parent, const QRectF& clip, quint64 prev, double bleed) {
    if (!n.elem) {
      n.reachPass = 0;
      return {};
    }
    if (parent.plain && n.marked <= since && n.uid <= newest && n.recordAt < last.size()) {
      const Rec& o = last[n.recordAt];
      if (o.uid == n.uid && !o.seen && o.still && o.plain && o.prev == prev && o.bleed == bleed) {
        if (same(o.off, parent.off + n.pos) && same(o.clip, clip)) return takeOver(n, n.recordAt);
        // Moved as a whole (a row under rows that came or went), or shown
        // through another clip: its boxes are found again from the records.
        QRectF box;
        if (o.flat && !o.cut && moveOver(n, n.recordAt, parent.off, clip, box)) return box;
      }
    }
    ++visited;
    n.reachPass = 0;
    Place at;
    if (parent.plain) {
      at.off = parent.off + n.pos;
    } else {
      at.t = parent.t;
      at.t.translate(n.pos.x(), n.pos.y());
      at.plain = false;
    }
    const unsigned fl = n.elem->flags();
    const QRectF local(0, 0, n.size.w, n.size.h);
    const bool moving = detail::animating(n);
    const QRectF bounds = n.elem->paintBounds(n);
    QRectF grown = bounds.adjusted(-bleed, -bleed, bleed, bleed);
    // A moving node may be drawn anywhere around its frame (transitions move
    // by up to their own size).
    if (moving) grown = grown.adjusted(-n.size.w, -n.size.h, n.size.w, n.size.h);
    QRectF box = at.map(grown).intersected(clip);
    QRectF kidClip = clip;
    if (fl & Elem::ClipsHits) kidClip = clip.intersected(at.map(local));
    const double spread = std::max({0.0, local.left() - bounds.left(), local.top() - bounds.top(),
                                    bounds.right() - local.right(), bounds.bottom() - local.bottom()});
    const double kidBleed = (fl & Elem::Stamped) ? bleed + spread : bleed;
    QRectF reach = bounds;
    bool whole = !moving;
    const std::size_t first = outSize();
    bool still = !moving && !(fl & Elem::LiveStamp);
    bool flat = true, cut = false;
    quint64 newestKid = n.uid;
    if (!n.kids.empty()) {
      Place kat = at;
      const QTransform ht = n.elem->hitTransform(n);
      if (!ht.isIdentity()) {
        kat.t = ht * (at.plain ? QTransform::fromTranslate(at.off.x(), at.off.y()) : at.t);
        kat.plain = false;
        whole = false;
        flat = false;
      }
      // Children far outside what is shown are not painted (paintKids).
      const QRectF near = kidClip.adjusted(-64, -64, 64, 64);
      quint64 kprev = 0;
      for (const auto& k : n.kids) {
        // The same test as the painting's (lay::paintKids): edges count, so a
        // child with no height whose content hangs out of it is still walked.
        const QRectF kr = kat.map(k->rect());
        if (kr.right() < near.left() || kr.left() > near.right() || kr.bottom() < near.top() || kr.top() > near.bottom()) {
          whole = false;
          cut = true;
          continue;
        }
        box |= walk(*k, kat, kidClip, kprev, kidBleed);
        kprev = k->uid;
        if (k->elem) {
          const Rec& kr = out(outSize() - 1);  // the child's own record, made last
          still = still && kr.still;
          flat = flat && kr.flat;
          cut = cut || kr.cut;
          newestKid = std::max(newestKid, kr.newest);
        } else {
          cut = true;  // a child with no record
        }
        if (!lay::reachKnown(*k)) whole = false;
        else if (whole) reach |= k->paintReach;
      }
    }
    if (whole) {
      n.paintReach = reach.translated(n.pos);
      n.reachPass = pass;
    }
    const bool leaf = n.kids.empty();
    const std::size_t here = outSize();  // after the children's
    const std::uint32_t count = std::uint32_t(here - first + 1);
    Rec* o = find(n);
    if (inPlace && (!o || std::size_t(o - last.data()) != here)) {
      diverge();
      o = find(n);
    }
    Rec r;
    r.uid = n.uid;
    r.stamp = (fl & Elem::Stamped) ? n.elem->paintStamp(n) : 0;  // only they have one
    r.prev = prev;
    r.box = box;
    r.moving = moving;
    r.own = leaf || (fl & Elem::Stamped);
    r.off = at.off;
    r.plain = at.plain;
    r.clip = clip;
    r.bleed = bleed;
    r.still = still;
    r.flat = flat;
    r.cut = cut;
    r.clipsHits = fl & Elem::ClipsHits;
    r.pos = n.pos;
    r.size = n.size.q();
    r.grown = grown;
    r.newest = newestKid;
    r.count = count;
    if (!o) {
      if (r.own) add(box);
    } else {
      if (moving || o->moving || (r.own && changed(n, *o, r, leaf))) {
        add(o->box);
        add(box);
      }
      if (!inPlace) {
        o->seen = true;
        ++found;
      }
    }
    n.recordAt = std::uint32_t(here);
    // The pointers are taken over from the old record when they are the
    // same (no counting up and down).
    if (inPlace) {
      ElemPtr e = std::move(o->elem);
      EnvPtr v = std::move(o->env);
      *o = std::move(r);
      o->elem = e == n.elem ? std::move(e) : n.elem;
      o->env = v == n.env ? std::move(v) : n.env;
      ++made;
      return box;
    }
    if (o && o->elem == n.elem) r.elem = std::move(o->elem);
    else r.elem = n.elem;
    if (o && o->env == n.env) r.env = std::move(o->env);
    else r.env = n.env;
    next.push_back(std::move(r));
    return box;
  }

  // Takes over the records of a still subtree whose root's record is
  // last[at], as the walk would have made them; the reach left on its
  // nodes still holds.
  QRectF takeOver(const Node& n, std::size_t at) {
    const std::size_t from = at + 1 - last[at].count;
    if (inPlace && from != made) diverge();
    if (inPlace) {
      // Already where they are.
      made = at + 1;
      cursor = at + 1;
      n.recordAt = std::uint32_t(at);
      return last[at].box;
    }
    for (std::size_t i = from; i <= at; ++i) {
      last[i].seen = true;
      next.push_back(std::move(last[i]));
      next.back().seen = false;
    }
    found += at + 1 - from;
    cursor = at + 1;
    // The records under the root now sit elsewhere than their nodes' hints
    // say: the root's is enough to take them over again, and a walk into
    // the subtree finds the others by the cursor.
    n.recordAt = std::uint32_t(next.size() - 1);
    return next.back().box;
  }

  // Where each record of a subtree taken over after it moved is now.
  struct Moved {
    QPointF off;
    QRectF clip, box;
  };
  std::vector<Moved> moved;
  std::vector<std::size_t> kidsAt;  // children's records, level by level

  // Finds the box of last[i] and of every record under it for a subtree
  // whose parent's origin is now `parentOff` and clip `clip`, with the
  // walk's very arithmetic, into moved[i - from]; false where a child
  // would now be left out as far from the clip (or come in), which only a
  // walk can tell.
  bool replay(std::size_t i, std::size_t from, const QPointF& parentOff, const QRectF& clip, QRectF& box) {
    const Rec& r = last[i];
    Moved& m = moved[i - from];
    m.off = parentOff + r.pos;
    m.clip = clip;
    box = r.grown.translated(m.off).intersected(clip);
    if (r.count > 1) {
      const QRectF kidClip = r.clipsHits ? clip.intersected(QRectF(0, 0, r.size.width(), r.size.height()).translated(m.off)) : clip;
      const QRectF near = kidClip.adjusted(-64, -64, 64, 64);
      // The children's records end where their subtrees do, the last child
      // just before this one: found from the back, taken from the front.
      const std::size_t base = kidsAt.size();
      for (std::size_t j = i; j > i + 1 - r.count;) {
        kidsAt.push_back(j - 1);
        j -= last[j - 1].count;
      }
      bool ok = true;
      for (std::size_t q = kidsAt.size(); ok && q > base; --q) {
        const std::size_t k = kidsAt[q - 1];
        const Rec& c = last[k];
        const QRectF kr = QRectF(c.pos, c.size).translated(m.off);
        if (kr.right() < near.left() || kr.left() > near.right() || kr.bottom() < near.top() || kr.top() > near.bottom()) {
          ok = false;
          break;
        }
        QRectF kb;
        ok = replay(k, from, m.off, kidClip, kb);
        box |= kb;
      }
      kidsAt.resize(base);
      if (!ok) return false;
    }
    m.box = box;
    return true;
  }

  // Takes over the records of a still subtree that moved, or is shown
  // through another clip, with their boxes found again; repaints where its
  // nodes were and are, as a walk would.
  bool moveOver(const Node& n, std::size_t at, const QPointF& parentOff, const QRectF& clip, QRectF& box) {
    const std::size_t from = at + 1 - last[at].count;
    moved.resize(at + 1 - from);
    if (!replay(at, from, parentOff, clip, box)) return false;
    if (inPlace && from != made) diverge();
    for (std::size_t i = from; i <= at; ++i) {
      Rec& r = last[i];
      const Moved& m = moved[i - from];
      if (r.own && r.box != m.box) {
        add(r.box);
        add(m.box);
      }
      r.box = m.box;
      r.off = m.off;
      r.clip = m.clip;
      if (inPlace) continue;
      r.seen = true;
      next.push_back(std::move(r));
      next.back().seen = false;
    }
    if (inPlace) made = at + 1;
    else found += at + 1 - from;
    cursor = at + 1;
    n.recordAt = std::uint32_t(outSize() - 1);
    return true;
  }

  QRegion diff(const Node& root, const QRectF& win) {
    window = win;
    region = QRegion();
    regionMade = true;
    inPlace = true;
    made = 0;
    cursor = 0;
    indexed = false;
    pieces.clear();
    found = 0;
    visited = 0;
    // Marks made from now on are newer than this walk.
    pass = root.tree ? root.tree->changes++ : 0;
    walk(root, Place{}, win, 0, 0);
    if (inPlace) {
      // The records after those made are of nodes gone, or no longer
      // shown; they are let go of with the frame painted (releaseStale).
      next.clear();
      for (std::size_t i = made; i < last.size(); ++i) {
        if (last[i].own) add(last[i].box);
        next.push_back(std::move(last[i]));
      }
      last.erase(last.begin() + std::ptrdiff_t(made), last.end());
    } else {
      if (found < last.size())
        for (const Rec& r : last)  // gone, or no longer shown
          if (!r.seen && r.own) add(r.box);
      last.swap(next);
    }
    newest = last.empty() ? 0 : last.back().newest;
    since = pass;
    regionMade = false;
    // Many pieces (the leaves of rows that all moved) make a region of
    // many rectangles, which the frame paints as their bounding rectangle
    // anyway: it is taken without joining them.
    if (pieces.size() > 32) {
      QRect all;
      for (const QRect& r : pieces) all |= r;
      return QRegion(all);
    }
    return changed();
  }

  // Lets go of what the records of the last frame but one still hold: the
  // elements and environments of nodes gone since (a whole screen's when
  // one screen replaced another) are destroyed here, while the frame is
  // painted elsewhere, instead of at the start of the next frame's walk.
  // The records' memory stays for that walk.
  void releaseStale() {
    for (Rec& r : next) {
      r.elem.reset();
      r.env.reset();
    }
  }

  // The pieces found, joined (on first use after a frame of many pieces).
  const QRegion& changed() {
    if (regionMade) return region;
    // In order down the window, the halves joined lie mostly one above the
    // other, which a region joins by putting their bands together.
    std::sort(pieces.begin(), pieces.end(), [](const QRect& a, const QRect& b) {
      return a.top() != b.top() ? a.top() < b.top() : a.left() != b.left() ? a.left() < b.left() : a.bottom() != b.bottom() ? a.bottom() < b.bottom() : a.right() < b.right();
    });
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    region = joined(pieces.data(), pieces.size());
    regionMade = true;
    return region;
  }
};

namespace {
QSize framePixels(Size s, double scale) { return QSize(int(std::ceil(s.w * scale)), int(std::ceil(s.h * scale))); }
}  // namespace

FrameBuffer::FrameBuffer() = default;
FrameBuffer::~FrameBuffer() = default;

void FrameBuffer::setFormat(QImage::Format f) {
  if (f == format_) return;
  format_ = f;
  invalidate();
}

void FrameBuffer::invalidate() {
  img_ = QImage();
  targetPx_ = QSize();
  root_ = 0;
}

QRegion FrameBuffer::changed() const { return damage_ ? damage_->changed() : QRegion(); }
std::size_t FrameBuffer::nodesWalked() const { return damage_ ? damage_->visited : 0; }

QRegion FrameBuffer::plan(Tree& t, Size s) {
  Node* root = t.root();
  if (!damage_) damage_ = std::make_unique<Damage>();
  QRegion area = damage_->diff(*root, QRectF(0, 0, s.w, s.h));
  // The keyboard's ring lies over the tree: where it was and where it is
  // now are painted again when it moved, came or went.
  if (t.ring() != damage_->ring) {
    if (damage_->ring) area |= damage_->ring->bounds().toAlignedRect();
    if (t.ring()) area |= t.ring()->bounds().toAlignedRect();
    damage_->ring = t.ring();
  }
  // A new tree is painted whole into the same pixels (a fresh image of a
  // window's size costs a page fault every 4 KiB the first time it is drawn).
  if (root->uid != root_) {
    root_ = root->uid;
    area = QRegion(QRect(0, 0, int(std::ceil(s.w)), int(std::ceil(s.h))));
  }
  // Many small pieces (the leaves of rows that all moved) cost one walk of
  // the tree each; their bounding rectangle is painted in one, and kept list
  // rows make that cheap.
  if (area.rectCount() > 12) area = QRegion(area.boundingRect());
  return area;
}

QRegion FrameBuffer::paint(Tree& t, double scale, const QColor& background) {
  const Size s = t.size();
  const QSize px = framePixels(s, scale);
  if (!t.root()) return {};
  if (img_.size() != px || img_.devicePixelRatio() != scale || img_.format() != format_) {
    img_ = QImage(px, format_);
    img_.setDevicePixelRatio(scale);
    root_ = 0;
  }
  const QRegion area = plan(t, s);
  paintAreaAfter(t, img_, area, background, damage_->pass, [d = damage_.get()] { d->releaseStale(); });
  if (!area.isEmpty()) g_frames.fetch_add(1, std::memory_order_relaxed);
  return area;
}

QRegion FrameBuffer::paint(Tree& t, double scale, const QColor& background, const Target& open) {
  const Size s = t.size();
  if (!t.root()) return {};
  img_ = QImage();  // frames go to the caller's image from now on
  // At another scale nothing painted before can stay.
  if (scale != targetScale_) root_ = 0;
  QRegion area = plan(t, s);
  if (area.isEmpty()) {
    damage_->releaseStale();
    return {};
  }
  QImage target = open(area);
  if (target.isNull()) {
    invalidate();
    damage_->releaseStale();
    return {};
  }
  target.setDevicePixelRatio(scale);
  if (target.size() != targetPx_ || target.format() != targetFormat_ || targetScale_ != scale) {
    // Not the image painted last: nothing in it can be taken as it is.
    targetPx_ = target.size();
    targetFormat_ = target.format();
    targetScale_ = scale;
    area = QRegion(QRect(0, 0, int(std::ceil(s.w)), int(std::ceil(s.h))));
  }
  paintAreaAfter(t, target, area, background, damage_->pass, [d = damage_.get()] { d->releaseStale(); });
  g_frames.fetch_add(1, std::memory_order_relaxed);
  return area;
}

}  // namespace ui
