#pragma once
// The window host: one top-level window that owns a mounted view tree, lays
// it out at the window's size, paints it at the screen's pixel ratio and
// forwards taps. It repaints only when the tree asks for it, so a still
// window costs nothing.
#include <QRasterWindow>

#include "async/Signal.h"
#include "ui/Node.h"
#include "ui/View.h"

namespace ui {

class Window : public QRasterWindow {
 public:
  explicit Window(View root, Env env = {});
  ~Window() override;

  Tree& tree() { return tree_; }
  void setSafeArea(Insets in) { tree_.setSafeArea(in); }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Tree tree_;
  async::Subscription sub_;
  QPointF pressAt_;
  bool pressed_ = false;
  bool painting_ = false;
};

}  // namespace ui
