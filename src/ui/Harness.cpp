/*
 * Drives a mounted view tree without a person at the window: gestures and keys are fed to an Input
 * bound to the Tree, and results are read back as Found records, a text dump or an image. Gesture
 * methods settle first, so that input meets an up-to-date layout, and settle again so that its
 * effects show in later queries. Lookups by text, id or predicate share one recursive walk, which
 * adds up parent offsets and narrows the clip as it descends. They read the tree as it stands, so
 * settle after changing it through other means.
 */
#include "ui/Harness.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include "async/Executor.h"
#include "ui/Font.h"
#include "ui/Impl.h"

namespace ui {

QString shownText(const Node& n);  // Text.cpp

namespace {

// Node positions are relative to the parent, so the origin accumulates on the way down: a child at
// 10,5 in a parent at 100,40 prints @110,45.
void dumpNode(const Node& n, int depth, QPointF origin, QString& out) {
  QPointF at = origin + n.pos;
  out += QString(depth * 2, ' ');
  out += n.name();
  if (n.id.set) out += " #" + n.id.s;
  if (n.elem) n.elem->describe(n, out);
  out += QString(" @%1,%2 %3x%4\n").arg(fmtNum(at.x()), fmtNum(at.y()), fmtNum(n.size.w), fmtNum(n.size.h));
  for (auto& k : n.kids) dumpNode(*k, depth + 1, at, out);
}

void walk(const Node& n, QPointF origin, bool visible, QRectF clip, const std::function<void(const Node&, QRectF, bool)>& fn) {
  QPointF at = origin + n.pos;
  QRectF r(at, n.size.q());
  // Opacity is read from the element's own description; only an exact "0" hides, and the hiding
  // passes to the whole subtree.
  if (n.name() == QLatin1String("Opacity")) {
    QString d;
    n.elem->describe(n, d);
    if (d.trimmed() == QLatin1String("0")) visible = false;
  }
  // What a scroll view, pager or clip cuts away is not visible.
  visible = visible && !n.leaving;
  fn(n, r, visible && r.intersects(clip));
  // Narrowed after fn has run, so a clipping node is itself judged by its ancestors' clip and only
  // its children by its own frame.
  if (n.elem && (n.elem->flags() & Elem::ClipsHits)) clip = clip.intersected(r);
  for (auto& k : n.kids) walk(*k, at, visible, clip, fn);
}

}  // namespace

QString dumpTree(const Node& root) {
  QString out;
  for (auto& k : root.kids) dumpNode(*k, 0, root.pos, out);
  return out;
}

std::vector<Found> collect(const Tree& t, const std::function<bool(const Node&)>& pred) {
  std::vector<Found> out;
  const QRectF win(0, 0, t.size().w, t.size().h);
  walk(*t.root(), QPointF(), true, win, [&](const Node& n, QRectF r, bool vis) {
    if (!n.elem || !pred(n)) return;
    Found f;
    // A raw pointer: a Found does not keep its node alive.
    f.node = const_cast<Node*>(&n);
    f.frame = r;
    f.text = shownText(n);
    // Tests for null, not empty: a shown text that is empty but not null is kept.
    if (f.text.isNull()) f.text = n.elem->text();
    f.enabled = n.env ? n.env->enabled : true;
    f.visible = vis && r.intersects(win) && n.size.w > 0 && n.size.h > 0;
    out.push_back(f);
  });
  return out;
}

Harness::Harness(View root, Options o) : o_(std::move(o)) {
  fonts::install();
  // The clock goes in before the tree is built. With the option off vc_ stays null, so clock()
  // must not be called and advance() only settles.
  if (o_.virtualClock) {
    scoped_ = std::make_unique<async::ScopedVirtualClock>();
    vc_ = &scoped_->get();
  }
  tree_ = std::make_unique<Tree>(std::move(root), o_.env);
  tree_->setSize(o_.size);
  tree_->setSafeArea(o_.safeArea);
  input_ = std::make_unique<Input>(*tree_);
  settle();
}

Harness::~Harness() {
  // Input was built on a reference to the tree, so it goes first. The drain then runs what is
  // still queued while scoped_ is alive, as members are destroyed after this body.
  input_.reset();
  tree_.reset();
  async::drain();
}

void Harness::setRoot(View v) {
  tree_->setRoot(std::move(v));
  settle();
}

void Harness::resize(Size s) {
  tree_->setSize(s);
  settle();
}

void Harness::settle() {
  // Queued work can dirty the tree and an update can queue work, so it stops only after a pass
  // with neither. The cap ends the loop for a view that never comes to rest.
  for (int i = 0; i < 1000; ++i) {
    bool ran = async::drain();
    bool needed = tree_->needsUpdate();
    if (needed) tree_->update();
    if (!ran && !needed) break;
  }
}

void Harness::advance(qint64 ms) {
  settle();
  if (vc_) vc_->advance(ms);
  settle();
}

Found Harness::find(const QString& text) {
  auto all = findAll(text);
  return all.empty() ? Found{} : all.front();
}

Found Harness::findId(const Key& key) {
  auto all = collect(*tree_, [&](const Node& n) { return n.id.set && n.id.s == key.s; });
  return all.empty() ? Found{} : all.front();
}

std::vector<Found> Harness::findAll(const QString& text) {
  return collect(*tree_, [&](const Node& n) {
    if (n.name() != QLatin1String("Text")) return false;
    // Matches the full text or the shown one, so a truncated Text is found by either.
    return n.elem->text() == text || shownText(n) == text;
  });
}

std::vector<Found> Harness::findAll(const std::function<bool(const Node&)>& pred) { return collect(*tree_, pred); }

bool Harness::tap(QPointF at) {
  settle();
  input_->press(at);
  settle();
  bool took = input_->release(at);
  settle();
  // A tap held back for a possible second one is resolved by moving just past the double-tap wait.
  if (input_->pendingTap()) advance(Input::kDoubleTapMs + 1);
  return took;
}

bool Harness::doubleTap(QPointF at) {
  settle();
  input_->press(at);
  input_->release(at);
  advance(60);
  input_->press(at);
  bool took = input_->release(at);
  settle();
  return took;
}

bool Harness::longPress(QPointF at, qint64 ms) {
  settle();
  input_->press(at);
  // Time passes while the press is down, so timers due in that span fire before the release.
  advance(ms);
  bool took = input_->release(at);
  settle();
  return took;
}

bool Harness::rightClick(QPointF at) {
  settle();
  bool took = input_->rightClick(at);
  settle();
  return took;
}

bool Harness::drag(QPointF from, QPointF to, qint64 ms, int steps) {
  settle();
  input_->press(from);
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    advance(ms / steps);
    // From 200,600 to 200,200 in 10 steps over 160 ms, the first move comes after 16 ms at
    // 200,560; the last lands exactly on the target.
    input_->move(from + (to - from) * (double(i) / steps));
    settle();
  }
  bool took = input_->release(to);
  settle();
  return took;
}

bool Harness::scroll(QPointF at, double dy, double dx) {
  settle();
  bool took = input_->wheel(at, QPointF(dx, dy));
  settle();
  return took;
}

bool Harness::scrollTo(const QString& text, QPointF at, double step, int maxSteps) {
  const QRectF win(0, 0, tree_->size().w, tree_->size().h);
  for (int i = 0; i <= maxSteps; ++i) {
    auto f = find(text);
    if (f && win.contains(f.frame)) return true;
    // A wheel turn that nothing takes ends the search early.
    if (!scroll(at, step)) return false;
  }
  return false;
}

bool Harness::pinch(QPointF at, double factor) {
  settle();
  bool took = input_->magnify(at, factor);
  input_->magnify(at, 1, true);
  settle();
  return took;
}

void Harness::type(const QString& text) {
  // Splits by grapheme, so a letter with its combining marks goes in as one key.
  QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, text);
  qsizetype at = 0;
  while (at < text.size()) {
    qsizetype next = bf.toNextBoundary();
    if (next < 0) next = text.size();
    QString g = text.mid(at, next - at);
    int k = g == QLatin1String("\n") ? Qt::Key_Return : 0;
    input_->key(k, {}, g);
    at = next;
  }
  settle();
}

bool Harness::key(int k, Qt::KeyboardModifiers mods, const QString& text) {
  settle();
  bool took = input_->key(k, mods, text);
  settle();
  return took;
}

void Harness::hold(int k, int repeats, Qt::KeyboardModifiers mods, const QString& text) {
  settle();
  input_->key(k, mods, text);
  for (int i = 0; i < repeats; ++i) {
    advance(30);
    input_->key(k, mods, text, true);
  }
  settle();
}

QString Harness::dumpTree() {
  settle();
  // Qualified because the member of the same name hides the free function.
  return ui::dumpTree(*tree_->root());
}

QImage Harness::image() {
  settle();
  return tree_->render(o_.scale);
}

bool Harness::png(const QString& path) {
  QImage img = image();
  // Saving does not create missing folders, so they are made first.
  QDir().mkpath(QFileInfo(path).absolutePath());
  return img.save(path, "PNG");
}

}  // namespace ui
