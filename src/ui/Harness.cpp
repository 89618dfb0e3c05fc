#include "ui/Harness.h"

#include <QDir>
#include <QFileInfo>

#include "async/Executor.h"
#include "ui/Font.h"
#include "ui/Impl.h"

namespace ui {

QString shownText(const Node& n);                        // Text.cpp
const std::function<void()>* tapHandler(const Node& n);  // Modifiers.cpp
bool blocksHits(const Node& n);                          // Modifiers.cpp

namespace {

void dumpNode(const Node& n, int depth, QPointF origin, QString& out) {
  QPointF at = origin + n.pos;
  out += QString(depth * 2, ' ');
  out += n.name();
  if (n.id.set) out += " #" + n.id.s;
  if (n.elem) n.elem->describe(n, out);
  out += QString(" @%1,%2 %3x%4\n").arg(fmtNum(at.x()), fmtNum(at.y()), fmtNum(n.size.w), fmtNum(n.size.h));
  for (auto& k : n.kids) dumpNode(*k, depth + 1, at, out);
}

void walk(const Node& n, QPointF origin, bool visible, const std::function<void(const Node&, QRectF, bool)>& fn) {
  QPointF at = origin + n.pos;
  QRectF r(at, n.size.q());
  if (n.name() == QLatin1String("Opacity")) {
    QString d;
    n.elem->describe(n, d);
    if (d.trimmed() == QLatin1String("0")) visible = false;
  }
  fn(n, r, visible);
  for (auto& k : n.kids) walk(*k, at, visible, fn);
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
  walk(*t.root(), QPointF(), true, [&](const Node& n, QRectF r, bool vis) {
    if (!n.elem || !pred(n)) return;
    Found f;
    f.node = const_cast<Node*>(&n);
    f.frame = r;
    f.text = shownText(n);
    if (f.text.isNull()) f.text = n.elem->text();
    f.enabled = n.env ? n.env->enabled : true;
    f.visible = vis && r.intersects(win) && n.size.w > 0 && n.size.h > 0;
    out.push_back(f);
  });
  return out;
}

const Shape* contentShapeOf(const Node& n);  // Draw.cpp

const std::function<void()>* hitTap(const Tree& t, QPointF at) {
  // The topmost view that draws something under the point takes the tap; the
  // nearest tap handler among its ancestors (if any) handles it. A handler
  // beneath another view's content never sees the tap.
  const std::function<void()>* hit = nullptr;
  std::vector<const std::function<void()>*> stack;
  std::function<void(const Node&, QPointF)> visit = [&](const Node& n, QPointF o0) {
    QPointF o = o0 + n.pos;
    if (blocksHits(n) || (n.env && !n.env->enabled)) return;
    auto* fn = tapHandler(n);
    if (fn) stack.push_back(fn);
    const QString nm = n.name();
    bool leaf = n.kids.empty() && nm != QLatin1String("Spacer");
    if ((leaf || contentShapeOf(n)) && QRectF(o, n.size.q()).contains(at)) hit = stack.empty() ? nullptr : stack.back();
    if (nm == QLatin1String("Background")) {
      for (auto it = n.kids.rbegin(); it != n.kids.rend(); ++it) visit(**it, o);
    } else {
      for (auto& k : n.kids) visit(*k, o);
    }
    if (fn) stack.pop_back();
  };
  visit(*t.root(), QPointF());
  return hit;
}

Harness::Harness(View root, Options o) : o_(std::move(o)) {
  fonts::install();
  if (o_.virtualClock) {
    scoped_ = std::make_unique<async::ScopedVirtualClock>();
    vc_ = &scoped_->get();
  }
  tree_ = std::make_unique<Tree>(std::move(root), o_.env);
  tree_->setSize(o_.size);
  tree_->setSafeArea(o_.safeArea);
  settle();
}

Harness::~Harness() {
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
    return n.elem->text() == text || shownText(n) == text;
  });
}

std::vector<Found> Harness::findAll(const std::function<bool(const Node&)>& pred) { return collect(*tree_, pred); }

bool Harness::tap(const Found& f) {
  if (!f) return false;
  settle();
  auto* fn = hitTap(*tree_, f.frame.center());
  if (!fn) return false;
  auto copy = *fn;  // the handler may rebuild (and free) its own node
  copy();
  settle();
  return true;
}

QString Harness::dumpTree() {
  settle();
  return ui::dumpTree(*tree_->root());
}

QImage Harness::image() {
  settle();
  return tree_->render(o_.scale);
}

bool Harness::png(const QString& path) {
  QImage img = image();
  QDir().mkpath(QFileInfo(path).absolutePath());
  return img.save(path, "PNG");
}

}  // namespace ui
