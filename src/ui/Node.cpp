#include "ui/Node.h"

#include <algorithm>
#include <unordered_map>

#include "async/Executor.h"
#include "ui/Animate.h"
#include "ui/Frame.h"
#include "ui/Hover.h"
#include "ui/Impl.h"
#include "ui/State.h"

namespace ui {

// ---- Node -----------------------------------------------------------------

namespace {
quint64 nextNodeUid() {
  static quint64 seq = 0;  // nodes are made on the main thread only
  return ++seq;
}
}  // namespace

Node::Node(Tree* t, Node* p) : parent(p), tree(t), depth(p ? p->depth + 1 : 0), uid(nextNodeUid()) {}
Node::~Node() = default;

bool Node::isSpacer() const {
  const Node* n = this;
  while (n && n->elem) {
    unsigned f = n->elem->flags();
    if (f & Elem::IsSpacer) return true;
    if (!(f & Elem::Transparent) || n->kids.size() != 1) return false;
    n = n->kids[0].get();
  }
  return false;
}

void Node::markChanged() {
  // Ancestors of a node marked with this count carry it already.
  const quint64 now = tree->changes;
  for (Node* n = this; n && n->marked != now; n = n->parent) n->marked = now;
}

void Node::invalidate() {
  for (Node* n = this; n; n = n->parent) {
    if (n->stale && n->unplaced && n != this) break;
    n->stale = true;
    n->unplaced = true;
    n->clearMeasures();
    if (n != this && n->elem && (n->elem->flags() & Elem::KeepsLayoutOnRebuild)) {
      // Its size stands, so nothing above it measures again; but the layout
      // must still come down to it to place what changed inside.
      for (Node* a = n->parent; a && !a->unplaced; a = a->parent) {
        a->unplaced = true;
        if (a == tree->invalidateStop) break;
      }
      break;
    }
    if (n == tree->invalidateStop) return;
  }
  tree->needLayout();
}

Size Node::measure(Proposal p) {
  if (!elem) return {};
  if (hasFirst_) {
    if (first_.p == p) return first_.s;
    for (const Entry& e : more_)
      if (e.p == p) return e.s;
  }
  Size s = elem->measure(*this, p);
  if (!hasFirst_) {
    first_ = {p, s};
    hasFirst_ = true;
  } else {
    // Up to eight, the oldest let go first.
    if (more_.size() >= 7) {
      first_ = more_.front();
      more_.erase(more_.begin());
    } else if (more_.empty()) {
      more_.reserve(4);
    }
    more_.push_back({p, s});
  }
  stale = false;
  return s;
}

void Node::place(QPointF at, Proposal p) {
  Size s = measure(p);
  // Exact comparisons: the frame's records follow every move, however small.
  if (pos.x() != at.x() || pos.y() != at.y()) {
    pos = at;
    markChanged();
  }
  if (!(size == s)) markChanged();
  // A subtree already placed with the same proposal and size, and unchanged
  // since, keeps its children where they are.
  if (placed && !unplaced && placedWith == p && size == s) return;
  size = s;
  placedWith = p;
  placed = true;
  unplaced = false;
  ++placeGen;
  if (elem) elem->arrange(*this, s, p);
}

double Node::guide(VGuide g, Proposal p) {
  Size s = measure(p);
  if (!elem) return defaultGuide(g, s.h);
  return elem->guide(*this, g, s, p);
}

QRectF Node::globalRect() const {
  QPointF o = pos;
  for (Node* n = parent; n; n = n->parent) o += n->pos;
  return {o, size.q()};
}

// ---- Tree -----------------------------------------------------------------

Tree::Tree(View root, Env env) : env_(std::make_shared<Env>(std::move(env))), rootView_(std::move(root)) {
  root_ = std::make_unique<Node>(this, nullptr);
  root_->env = env_;
}

Tree::~Tree() {
  *alive_ = false;
  presented_.clear();
  if (root_) unmount(*root_);
  commit_.clear();
}

void Tree::setSize(Size s) {
  if (s == size_) return;
  size_ = s;
  needLayout();
}

void Tree::setSafeArea(Insets in) {
  if (in == safe_) return;
  safe_ = in;
  needLayout();
}

void Tree::setRoot(View root) {
  rootView_ = std::move(root);
  if (!root_->elem) {
    needsBuild_ = true;
    schedule();
    return;
  }
  root_->elem = std::make_shared<RootElem>(rootView_);
  ++root_->gen;
  markDirty(root_.get());
}

void Tree::needLayout() {
  if (needsLayout_ || inLayout_) return;
  needsLayout_ = true;
  schedule();
}

void Tree::schedule() {
  invalidated.fire();
  if (scheduled_ || updating_) return;
  scheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  async::post([this, alive] {
    auto a = alive.lock();
    if (!a || !*a) return;
    scheduled_ = false;
    update();
  });
}

void Tree::markDirty(Node* n) {
  if (auto* a = detail::currentAnimation()) n->anim = std::make_shared<const Animation>(*a);
  if (!n->dirty) {
    n->dirty = true;
    dirty_.push_back(n);
  }
  needsBuild_ = true;
  schedule();
}

void Tree::forgetDirty(Node* n) {
  if (n->dirty) std::erase(dirty_, n);
  // A node unmounted while the dirty batch is being rebuilt must not be
  // visited after it is freed.
  if (processing_) std::replace(processing_->begin(), processing_->end(), n, static_cast<Node*>(nullptr));
  n->dirty = false;
}

void Tree::update() {
  if (updating_) return;
  updating_ = true;
  ++pass;
  bool rebuilt = false;
  if (needsBuild_) {
    needsBuild_ = false;
    rebuilt = true;
    if (!root_->elem) {
      root_->elem = std::make_shared<RootElem>(rootView_);
      ++root_->gen;
      buildNode(*root_);
    }
    if (!dirty_.empty()) {
      auto work = std::move(dirty_);
      dirty_.clear();
      std::sort(work.begin(), work.end(), [](Node* a, Node* b) { return a->depth < b->depth; });
      processing_ = &work;
      for (std::size_t i = 0; i < work.size(); ++i) {
        Node* n = work[i];
        if (!n || !n->dirty) continue;  // rebuilt meanwhile by an ancestor, or unmounted
        txn = std::move(n->anim);
        buildNode(*n);
        txn.reset();
      }
      processing_ = nullptr;
    }
  }
  if (rebuilt) ++updates;
  const bool laidOut = needsLayout_;
  if (needsLayout_) {
    needsLayout_ = false;
    Proposal p{std::max(0.0, size_.w - safe_.hsum()), std::max(0.0, size_.h - safe_.vsum())};
    inLayout_ = true;
    root_->place(QPointF(safe_.leading, safe_.top), p);
    inLayout_ = false;
  }
  updating_ = false;
  followKeyRoot();
  // Appear actions, task starts and change callbacks run after the commit;
  // what they write lands in the next update.
  while (!commit_.empty()) {
    auto fns = std::move(commit_);
    commit_.clear();
    for (auto& f : fns) f();
  }
  if (laidOut && hover_) hover_->laidOut();
  // The ring follows its control wherever a layout moved it; a ring that
  // changed without a layout is painted in the next frame.
  if ((control_ || ring_) && refreshRing()) invalidated.fire();
  if (needsBuild_ || needsLayout_) schedule();
}

Hover& Tree::hover() {
  if (!hover_) hover_ = std::make_unique<Hover>(*this);
  return *hover_;
}

void Tree::buildNode(Node& n) {
  n.markChanged();
  if (n.dirty) forgetDirty(&n);
  if (n.life) {
    n.life->taskIx = 0;
    n.life->changeIx = 0;
    for (auto& s : n.life->subs) s.used = false;
  }
  if (n.elem && (n.elem->flags() & Elem::Body)) ++builds;
  n.invalidate();
  if (n.elem) n.elem->build(n);
  if (n.life) {
    // Stores the body stopped reading no longer rebuild it.
    std::erase_if(n.life->subs, [](const Life::Sub& s) { return !s.used; });
    // Task slots the body no longer registers end their tasks.
    if (n.life->tasks.size() > n.life->taskIx) n.life->tasks.resize(n.life->taskIx);
    if (n.life->changes.size() > n.life->changeIx) n.life->changes.resize(n.life->changeIx);
  }
}

namespace {

// A vector taken from a list kept per thread and given back emptied, its
// memory kept: reconciling runs once per node of a fresh screen, and
// nests (a child is built inside its parent's reconcile), so each call
// borrows its own.
template <class T>
class Borrowed {
 public:
  Borrowed() {
    auto& f = spare();
    if (!f.empty()) {
      v_ = std::move(f.back());
      f.pop_back();
    }
  }
  ~Borrowed() {
    v_.clear();
    auto& f = spare();
    if (f.size() < 64 && v_.capacity() <= 256) f.push_back(std::move(v_));  // a long list's goes
  }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
  std::vector<T>& operator*() { return v_; }
  std::vector<T>* operator->() { return &v_; }

 private:
  static std::vector<std::vector<T>>& spare() {
    thread_local std::vector<std::vector<T>> f;
    return f;
  }
  std::vector<T> v_;
};

}  // namespace

void Tree::reconcileOne(Node& n, const View& v) {
  Borrowed<View> one;
  if (!v.empty()) one->push_back(v);
  reconcile(n, *one);
}

namespace {

struct Slot {
  const View* v;  // in the views being reconciled (or a group's among them)
  QString key;  // empty: known by its ordinal
  int ordinal;
};

// Splices groups into the list. A child of a group is known by the group's
// position and its own key (or its index within the group); any other child
// by its explicit key, or else by its position among its siblings.
void flatten(const std::vector<View>& views, std::vector<Slot>& out, const QString& prefix, bool inGroup) {
  int pos = 0;
  for (const View& v : views) {
    int my = pos++;
    if (v.empty()) continue;
    if (v.elem()->flags() & Elem::IsGroup) {
      const auto& g = static_cast<const GroupElem&>(*v.elem());
      QString pre = prefix + 'g' + QString::number(my) + (v.key().set ? ':' + v.key().s : QString()) + '/';
      flatten(g.kids, out, pre, true);
      continue;
    }
    QString key;
    if (v.key().set)
      key = prefix + 'k' + v.key().s;
    else if (inGroup)
      key = prefix + '#' + QString::number(my);
    out.push_back({&v, key, inGroup ? -1 : my});
  }
}

}  // namespace

void Tree::reconcile(Node& n, const std::vector<View>& views) {
  Borrowed<Slot> borrowed;
  std::vector<Slot>& slots = *borrowed;
  slots.reserve(views.size());
  flatten(views, slots, QString(), false);

  std::vector<std::unique_ptr<Node>> old = std::move(n.kids);
  n.kids.clear();
  n.kids.reserve(slots.size());
  Borrowed<char> usedList;
  std::vector<char>& used = *usedList;
  used.assign(old.size(), 0);
  std::unordered_map<QString, std::size_t> byKey;
  if (old.size() > 8)
    for (std::size_t j = 0; j < old.size(); ++j)
      if (!old[j]->key.s.isEmpty()) byKey.emplace(old[j]->key.s, j);

  auto find = [&](const Slot& s, std::size_t guess) -> std::ptrdiff_t {
    const void* type = s.v->elem()->type();
    auto fits = [&](std::size_t j) {
      if (used[j]) return false;  // moved into the new list already
      const Node& o = *old[j];
      if (!o.elem || o.elem->type() != type) return false;
      return s.key.isEmpty() ? (o.key.s.isEmpty() && o.ordinal == s.ordinal) : o.key.s == s.key;
    };
    if (guess < old.size() && fits(guess)) return std::ptrdiff_t(guess);
    if (!s.key.isEmpty() && !byKey.empty()) {
      auto it = byKey.find(s.key);
      return it != byKey.end() && fits(it->second) ? std::ptrdiff_t(it->second) : -1;
    }
    for (std::size_t j = 0; j < old.size(); ++j)
      if (fits(j)) return std::ptrdiff_t(j);
    return -1;
  };

  bool changed = old.size() != slots.size();
  const EnvPtr& env = n.kidEnv ? n.kidEnv : n.env;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot& s = slots[i];
    std::ptrdiff_t m = find(s, i);
    std::unique_ptr<Node> k;
    if (m >= 0) {
      k = std::move(old[std::size_t(m)]);
      used[std::size_t(m)] = 1;
      if (std::size_t(m) != i) changed = true;
    } else {
      k = std::make_unique<Node>(this, &n);
      k->key.s = s.key;
      k->key.set = !s.key.isEmpty();
      changed = true;
    }
    k->ordinal = s.ordinal;
    if (k->leaving) k->markChanged();  // back before its leaving transition ended
    k->leaving = false;
    k->id = s.v->key();
    Node& kn = *k;
    n.kids.push_back(std::move(k));
    const ElemPtr& e = s.v->elem();
    bool keep = kn.elem && kn.env == env && !kn.dirty && (kn.elem == e || e->sameAs(*kn.elem));
    if (keep) continue;
    kn.elem = e;
    kn.env = env;
    ++kn.gen;
    buildNode(kn);
  }
  for (std::size_t j = 0; j < old.size(); ++j) {
    if (used[j]) continue;
    // A view with a leaving transition stays, drawn but untouchable, until
    // its transition has run.
    if (detail::keepLeaving(*old[j], env.get())) {
      old[j]->markChanged();  // it paints as leaving now
      std::size_t at = std::min(j, n.kids.size());
      n.kids.insert(n.kids.begin() + std::ptrdiff_t(at), std::move(old[j]));
      changed = true;
      continue;
    }
    unmount(*old[j]);
  }
  if (changed) {
    n.markChanged();
    n.invalidate();
  }
}

void Tree::setFocus(Node* n) {
  if (n) setControlFocus(nullptr);
  if (n == focused_) return;
  Node* was = std::exchange(focused_, n);
  if (was && was->elem)
    if (auto f = was->elem->focusable(*was)) f->focusChanged(false);
  if (n && n->elem)
    if (auto f = n->elem->focusable(*n)) f->focusChanged(true);
  focusChanged.fire();
  needLayout();
}

void Tree::present(Presented p) {
  for (auto& q : presented_)
    if (q.id == p.id) {
      q = std::move(p);  // its host node is rebuilt by whoever presents
      return;
    }
  // Layers above all stay above whatever is presented after them.
  auto at = p.above ? presented_.end()
                    : std::find_if(presented_.begin(), presented_.end(), [](const Presented& q) { return bool(q.above); });
  presented_.insert(at, std::move(p));
  markDirty(root_.get());
}

void Tree::unpresent(quint64 id) {
  auto n = std::erase_if(presented_, [id](const Presented& p) { return p.id == id; });
  if (n && root_ && *alive_) markDirty(root_.get());
}

bool Tree::dismissTop() {
  auto top = std::find_if(presented_.rbegin(), presented_.rend(), [](const Presented& p) { return !p.above; });
  if (top == presented_.rend()) return false;
  auto fn = top->dismiss;
  quint64 id = top->id;
  if (fn)
    fn();
  else
    unpresent(id);
  return true;
}

void Tree::unmount(Node& n) {
  for (auto& k : n.kids) unmount(*k);
  forgetDirty(&n);
  if (focused_ == &n) focused_ = nullptr;
  if (control_ == &n) control_ = nullptr;
  if (!keptFocus_.empty() || keyRootWas_) {
    if (keyRootWas_ == &n) keyRootWas_ = nullptr;
    std::erase_if(keptFocus_, [&n](const KeptFocus& k) { return k.root == &n; });
    for (KeptFocus& k : keptFocus_) {
      if (k.focused == &n) k.focused = nullptr;
      if (k.control == &n) k.control = nullptr;
    }
  }
  detail::dropTweens(n);
  if (n.elem) n.elem->unmount(n);
  if (n.life) {
    if (n.life->box) {
      n.life->box->alive = false;
      n.life->box->node = nullptr;
    }
    n.life->subs.clear();
    n.life->tasks.clear();  // each Handle cancels its task
    if (auto fn = std::move(n.life->onDisappear)) fn();
  }
}

void Tree::paint(QPainter& p, QRectF area, double scale) {
  PaintCtx c{p, area, scale};
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::TextAntialiasing);
  lay::paintNode(*root_, c);
  // The keyboard's ring lies over everything, its control included.
  if (ring_ && ring_->bounds().intersects(area)) {
    p.save();
    p.setClipRect(ring_->clip, Qt::IntersectClip);
    p.setPen(QPen(ring_->color, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ring_->shape.path(ring_->rect));
    if (ring_->inner.isValid()) {
      p.setPen(QPen(ring_->inner, 1));
      p.drawPath(ring_->shape.path(ring_->rect.adjusted(1.5, 1.5, -1.5, -1.5)));
    }
    p.restore();
  }
}

QImage Tree::render(double scale) {
  update();
  QImage img(int(std::ceil(size_.w * scale)), int(std::ceil(size_.h * scale)), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(scale);
  paintArea(*this, img, QRegion(0, 0, int(std::ceil(size_.w)), int(std::ceil(size_.h))), Qt::transparent);
  return img;
}

}  // namespace ui
