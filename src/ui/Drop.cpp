// Files dropped onto the window from the desktop: the window host turns
// drag-and-drop events with file URLs into local paths and offers them to
// the onDropFiles view under the pointer.
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "ui/Impl.h"
#include "ui/Input.h"
#include "ui/Window.h"

namespace ui {

namespace {

class DropElem final : public WrapElem {
 public:
  DropElem(View c, std::function<void(QStringList)> fn, std::function<bool(const QString&)> accepts)
      : WrapElem(std::move(c)), fn(std::move(fn)), accepts(std::move(accepts)) {}
  const char* name() const override { return "OnDropFiles"; }
  unsigned flags() const override { return Transparent; }
  QStringList taken(const QStringList& paths) const {
    if (!accepts) return paths;
    QStringList out;
    for (const QString& p : paths)
      if (accepts(p)) out.push_back(p);
    return out;
  }
  std::function<void(QStringList)> fn;
  std::function<bool(const QString&)> accepts;
};

// The deepest drop view under the point that takes any of the paths, with those paths.
std::pair<std::shared_ptr<const DropElem>, QStringList> target(Tree& t, QPointF at, const QStringList& paths) {
  t.update();
  Hit h = hitTest(t, at, true);
  for (std::size_t j = h.path.size(); j-- > 0;) {
    auto d = std::dynamic_pointer_cast<const DropElem>(h.path[j]->elem);
    if (!d) continue;
    QStringList taken = d->taken(paths);
    if (!taken.isEmpty()) return {d, taken};
  }
  return {};
}

QStringList localPaths(const QMimeData* m) {
  QStringList out;
  if (!m || !m->hasUrls()) return out;
  for (const QUrl& u : m->urls())
    if (u.isLocalFile()) out.push_back(u.toLocalFile());
  return out;
}

}  // namespace

View View::onDropFiles(std::function<void(QStringList)> fn, std::function<bool(const QString&)> accepts) const {
  return View(std::make_shared<DropElem>(*this, std::move(fn), std::move(accepts)));
}

bool dropAccepts(Tree& t, QPointF at, const QStringList& paths) { return target(t, at, paths).first != nullptr; }

bool dropFiles(Tree& t, QPointF at, const QStringList& paths) {
  auto [d, taken] = target(t, at, paths);
  if (!d) return false;
  // The handler may change the tree: it is held until it returns.
  if (d->fn) d->fn(taken);
  return true;
}

bool Window::drop(QEvent* e) {
  switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* de = static_cast<QDragMoveEvent*>(e);
      const QStringList paths = localPaths(de->mimeData());
      if (!paths.isEmpty() && dropAccepts(tree_, de->position(), paths)) {
        de->setDropAction(Qt::CopyAction);
        de->accept();
      } else {
        de->ignore();
      }
      return true;
    }
    case QEvent::DragLeave: return true;
    case QEvent::Drop: {
      auto* de = static_cast<QDropEvent*>(e);
      if (dropFiles(tree_, de->position(), localPaths(de->mimeData()))) {
        de->setDropAction(Qt::CopyAction);
        de->accept();
      } else {
        de->ignore();
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace ui
