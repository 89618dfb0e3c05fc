#include "ui/Window.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/Font.h"
#include "ui/Harness.h"

namespace ui {

namespace {
// A press that travels further than this is not a tap.
constexpr double kTapSlop = 10;
}  // namespace

Window::Window(View root, Env env) : tree_((fonts::install(), std::move(root)), std::move(env)) {
  sub_ = tree_.invalidated.connect([this] {
    if (!painting_) update();
  });
  resize(390, 844);
}

Window::~Window() = default;

void Window::resizeEvent(QResizeEvent*) {
  tree_.setSize({double(width()), double(height())});
  update();
}

void Window::paintEvent(QPaintEvent*) {
  painting_ = true;
  tree_.update();
  QPainter p(this);
  p.fillRect(QRectF(0, 0, width(), height()), Qt::black);  // the whole look is dark
  tree_.paint(p, QRectF(0, 0, width(), height()), devicePixelRatio());
  painting_ = false;
}

void Window::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  pressAt_ = e->position();
}

void Window::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (QLineF(pressAt_, e->position()).length() > kTapSlop) return;
  tree_.update();
  if (auto* fn = hitTap(tree_, e->position())) {
    auto copy = *fn;  // the handler may rebuild the tree and free its node
    copy();
  }
}

}  // namespace ui
