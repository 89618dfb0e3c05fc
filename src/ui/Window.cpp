#include "ui/Window.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>
#include <optional>

#include "ui/Font.h"
#include "ui/Hover.h"
#include "ui/ScrollModel.h"

namespace ui {

Window::Window(View root, Env env) : tree_((fonts::install(), std::move(root)), std::move(env)), store_(this) {
  setSurfaceType(QSurface::RasterSurface);
  input_ = std::make_unique<Input>(tree_);
  sub_ = tree_.invalidated.connect([this] {
    // A hidden or minimised window paints nothing; its expose paints it whole.
    if (!painting_ && isExposed()) requestUpdate();
  });
  focusSub_ = tree_.focusChanged.connect([] {
    // The input method follows the focus: on over a text input, off elsewhere.
    if (auto* m = QGuiApplication::inputMethod()) m->update(Qt::ImEnabled | Qt::ImCursorRectangle);
  });
  resize(390, 844);  // phone sized until the user resizes it
}

Window::~Window() { input_.reset(); }

void Window::report() {
  Shown now = !isVisible() || !isExposed() ? Shown::Hidden : Shown::Visible;
  if (windowStates() & Qt::WindowMinimized) now = Shown::Minimised;
  if (now == last_) return;
  last_ = now;
  if (onShown) onShown(now);
}

bool Window::event(QEvent* e) {
  if (drop(e)) return true;
  switch (e->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange: {
      bool r = QWindow::event(e);
      report();
      // Once hidden, what the display showed is gone: the next expose paints.
      if (last_ != Shown::Visible) storeHolds_ = QSize();
      if (last_ != Shown::Visible) tree_.hover().leave();
      return r;
    }
    case QEvent::NativeGesture: {
      auto* g = static_cast<QNativeGestureEvent*>(e);
      if (g->gestureType() == Qt::ZoomNativeGesture) input_->magnify(g->position(), 1 + g->value());
      if (g->gestureType() == Qt::EndNativeGesture) input_->magnify(g->position(), 1, true);
      return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      // One finger drives the pointer; two fingers pinch.
      auto* t = static_cast<QTouchEvent*>(e);
      const auto& pts = t->points();
      if (pts.isEmpty()) return true;
      if (pts.size() >= 2) {
        double was = QLineF(pts[0].lastPosition(), pts[1].lastPosition()).length();
        double now = QLineF(pts[0].position(), pts[1].position()).length();
        QPointF mid = (pts[0].position() + pts[1].position()) / 2;
        if (was > 0) input_->magnify(mid, now / was, e->type() != QEvent::TouchUpdate);
        return true;
      }
      QPointF at = pts[0].position();
      if (e->type() == QEvent::TouchBegin) input_->press(at);
      else if (e->type() == QEvent::TouchUpdate) input_->move(at);
      else input_->release(at);
      return true;
    }
    case QEvent::InputMethod: {
      auto* im = static_cast<QInputMethodEvent*>(e);
      input_->inputMethod(im->commitString(), im->preeditString());
      if (auto* m = QGuiApplication::inputMethod()) m->update(Qt::ImCursorRectangle);
      return true;
    }
    case QEvent::InputMethodQuery: {
      auto* q = static_cast<QInputMethodQueryEvent*>(e);
      Node* f = tree_.focused();
      q->setValue(Qt::ImEnabled, f != nullptr);
      if (f && f->elem && (q->queries() & Qt::ImCursorRectangle))
        if (auto fo = f->elem->focusable(*f)) q->setValue(Qt::ImCursorRectangle, fo->caretRect().translated(f->globalRect().topLeft()));
      q->accept();
      return true;
    }
    case QEvent::Leave:
      tree_.hover().leave();
      return QWindow::event(e);
    case QEvent::UpdateRequest:
      present(false);
      return true;
    case QEvent::Paint:  // where the platform asks for paints itself
      exposed();
      return true;
    case QEvent::ScreenChangeInternal:
      // Another screen may have another pixel ratio: the frame is painted
      // again at it.
      if (isExposed()) requestUpdate();
      return QWindow::event(e);
    default: return QWindow::event(e);
  }
}

void Window::exposeEvent(QExposeEvent* e) {
  report();
  if (last_ != Shown::Visible) {
    storeHolds_ = QSize();
    tree_.hover().leave();
  }
  if (isExposed()) exposed();
  e->accept();
}

void Window::exposed() {
  // An expose of a window whose display was given its current frame at its
  // current size, shown since without a break (on X11 the map and the
  // server's expose of a new window come one after the other): the store is
  // handed to the display again on the next update, not now. Now, it would
  // first wait for the display server to finish reading the frame just
  // sent, holding up everything after that frame.
  if (paints > 0 && !painting_ && storeHolds_ == size() && storeRatio_ == devicePixelRatio()) {
    flushAll_ = true;
    requestUpdate();
    return;
  }
  if (!painting_) present(true);
}

void Window::resizeEvent(QResizeEvent*) {
  tree_.setSize({double(width()), double(height())});
  if (isExposed()) requestUpdate();
}

QImage* Window::storeImage() {
  QPaintDevice* dev = store_.paintDevice();
  return dev && dev->devType() == QInternal::Image ? static_cast<QImage*>(dev) : nullptr;
}

QRegion Window::renderFrame() {
  painting_ = true;
  const double dpr = devicePixelRatio();
  const QRect whole(QPoint(), size());
  // A new backing store (the first frame, a resize) holds nothing yet.
  bool fresh = store_.size() != size();
  if (fresh) {
    store_.resize(size());
    frame_.invalidate();
  }
  // Its memory is fresh as well: each page faults where it is first
  // written. It is opened now and mapped in on another thread while the
  // tree is laid out, as nothing else writes there until the frame does.
  bool open = false;
  std::optional<PageWarmer> warm;
  if (fresh) {
    if (mapFramesAhead()) {
      store_.beginPaint(whole);
      open = true;
      if (QImage* img = storeImage(); img && img->constBits() != warmedStore_) {
        warmedStore_ = img->constBits();
        warm.emplace(const_cast<uchar*>(img->constBits()), img->sizeInBytes());
      }
    }
    const QImage* img = storeImage();
    const QImage::Format f = img ? img->format() : QImage::Format_Invalid;
    direct_ = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied;
  }
  // The first frame, which the user waits for at start, lays out only the
  // rows of lists that show; the rows beyond them are built once it is out.
  const bool first = paints == 0;
  tree_.onlyWhatShows = first;
  tree_.update();
  tree_.onlyWhatShows = false;
  // The first frame is painted here, with the memory this thread just
  // faulted in for the layout (the start-up's heap, see app/StartupHeap.h);
  // a pool thread would fault in fresh pages of its own first.
  std::optional<PaintHere> here;
  if (first) here.emplace();
  const QColor background = tree_.root()->environment().theme.window;
  auto openFor = [&](const QRegion& area) {
    if (!open) store_.beginPaint(fresh ? QRegion(whole) : area);
    open = true;
    warm.reset();  // done writing before the frame is
  };
  QRegion painted;
  if (direct_) {
    painted = frame_.paint(tree_, dpr, background, [&](const QRegion& area) -> QImage {
      openFor(area);
      QImage* img = storeImage();
      if (!img) return {};
      // The store's own pixels, seen at the window's pixel ratio.
      return QImage(const_cast<uchar*>(img->constBits()), img->width(), img->height(), img->bytesPerLine(), img->format());
    });
  } else {
    painted = frame_.paint(tree_, dpr, background);
    if (!painted.isEmpty()) {
      openFor(painted);
      // Whatever the store paints on (an image of another format, or not
      // an image at all), the frame is copied in through a painter.
      if (QPaintDevice* dev = store_.paintDevice()) {
        const QImage& f = frame_.image();
        QPainter p(dev);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        const double k = f.devicePixelRatio();
        // (the painter works in window points, the frame's image in pixels)
        for (const QRect& r : painted) p.drawImage(QRectF(r), f, QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k));
      }
    }
  }
  here.reset();
  warm.reset();
  if (open) store_.endPaint();
  if (!painted.isEmpty()) {
    ++paints;
    // A frame's time later: the frame is handed out and shown first, and
    // what waits in the event loop (input among it) goes before.
    if (first) QTimer::singleShot(16, this, [this] { buildBeyondWhatShows(); });
    if (onPainted) onPainted();
  }
  painting_ = false;
  return painted;
}

void Window::buildBeyondWhatShows() {
  // Every scroll view lays out its lazy stacks again, which builds their
  // rows beyond the view as any later layout would.
  std::vector<Node*> todo{tree_.root()};
  while (!todo.empty()) {
    Node* n = todo.back();
    todo.pop_back();
    if (isScrollView(*n))
      if (auto m = std::static_pointer_cast<ScrollModel>(n->extra); m && !m->lazies.empty()) m->relayout();
    for (auto& k : n->kids) todo.push_back(k.get());
  }
}

void Window::present(bool whole) {
  if (!isExposed() || painting_) return;
  QRegion out = renderFrame();
  if (whole || flushAll_) {
    out = QRect(QPoint(), size());
    flushAll_ = false;
  }
  if (out.isEmpty()) return;
  store_.flush(out);
  if (onPresented) onPresented(out);
  if ((QRegion(QRect(QPoint(), size())) - out).isEmpty()) {
    storeHolds_ = size();
    storeRatio_ = devicePixelRatio();
  }
}

void Window::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::BackButton) {
    back();
    return;
  }
  if (e->button() == Qt::RightButton) {
    input_->rightClick(e->position());
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  input_->press(e->position(), e->modifiers() & Qt::ShiftModifier);
}

void Window::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) input_->move(e->position());
  else if (e->buttons() == Qt::NoButton) hover(e->position(), fromMouse(e));
}

void Window::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) input_->release(e->position());
  // The pointer rests where the button came up.
  if (e->buttons() == Qt::NoButton && fromMouse(e)) tree_.hover().move(e->position());
}

void Window::wheelEvent(QWheelEvent* e) {
  // Touchpads give pixels; a mouse wheel notch (120) scrolls 48 points.
  QPointF d = !e->pixelDelta().isNull() ? QPointF(e->pixelDelta()) : QPointF(e->angleDelta()) * (48.0 / 120.0);
  input_->wheel(e->position(), d, e->modifiers());
}

namespace {

// The same physical key in a press and in its release: X's key code where
// the platform gives one (a typing key's Qt key may change between the two
// with Shift), else the Qt key.
quint32 keyOf(const QKeyEvent& e) { return e.nativeScanCode() ? e.nativeScanCode() : quint32(e.key()); }

// A key taken for down longer than this since its last press or repeat was
// let go where this window did not see it (another window had the keyboard
// then): its next press is a press. Keyboards repeat many times a second,
// and start within a second or so.
constexpr quint64 kHeldGapMs = 2000;

}  // namespace

bool Window::heldDown(const QKeyEvent& e) {
  // X sends a held key's auto-repeat as a release and a press that carry one
  // timestamp. Qt marks the two as a repeat only when the press already waits
  // in the queue as it handles the release; on a busy machine the press often
  // comes later, and both come unmarked. So a press repeats what Qt marks,
  // a key never let go, and a release of the same key at the same time with
  // nothing in between.
  const quint32 k = keyOf(e);
  const quint64 at = e.timestamp();
  bool repeat = e.isAutoRepeat() || (letGo_ && letGo_->first == k && letGo_->second == at);
  if (auto it = down_.constFind(k); it != down_.cend() && (at < it.value() || at - it.value() < kHeldGapMs)) repeat = true;
  letGo_.reset();
  down_.insert(k, at);
  return repeat;
}

void Window::keyPressEvent(QKeyEvent* e) {
  const bool repeat = heldDown(*e);
  if (!input_->key(e->key(), e->modifiers(), e->text(), repeat)) e->ignore();
}

void Window::keyReleaseEvent(QKeyEvent* e) {
  const quint32 k = keyOf(*e);
  down_.remove(k);
  letGo_ = std::pair(k, e->timestamp());
  e->ignore();
}

void Window::focusOutEvent(QFocusEvent* e) {
  // The keys held now are let go where this window does not hear it.
  down_.clear();
  letGo_.reset();
  QWindow::focusOutEvent(e);
}

void Window::closeEvent(QCloseEvent* e) {
  if (onClose && !onClose()) e->ignore();
}

void Window::back() { input_->key(Qt::Key_Escape); }

bool Window::fromMouse(const QMouseEvent* e) {
  // Touches made into mouse events by the system have no resting pointer.
  const QInputDevice* d = e->device();
  return !d || d->type() != QInputDevice::DeviceType::TouchScreen;
}

void Window::hover(QPointF at, bool mouse) {
  if (mouse) tree_.hover().move(at);
  Qt::CursorShape shape = Qt::ArrowCursor;
  switch (input_->pointerAt(at)) {
    case Input::Pointer::Hand: shape = Qt::PointingHandCursor; break;
    case Input::Pointer::Text: shape = Qt::IBeamCursor; break;
    case Input::Pointer::Arrow: break;
  }
  if (cursor().shape() != shape) setCursor(shape);
}

}  // namespace ui
