#pragma once
// The window host: one top-level window that owns a mounted view tree, lays
// it out at the window's size, paints it at the screen's pixel ratio and
// forwards mouse, wheel, touchpad pinch, key and input-method events through
// ui::Input. It repaints only when the tree asks for it, so a still window
// costs nothing.
#include <QRasterWindow>
#include <functional>
#include <memory>

#include "async/Signal.h"
#include "ui/Frame.h"
#include "ui/Input.h"
#include "ui/Node.h"
#include "ui/View.h"

namespace ui {

class Window : public QRasterWindow {
 public:
  enum class Shown { Visible, Hidden, Minimised };

  explicit Window(View root, Env env = {});
  ~Window() override;

  Tree& tree() { return tree_; }
  Input& input() { return *input_; }
  void setSafeArea(Insets in) { tree_.setSafeArea(in); }
  // Told whenever the window is shown, hidden or minimised.
  std::function<void(Shown)> onShown;
  // Asked when the user closes the window: false keeps it open (the host
  // may have hidden it instead, as a tray does). Unset: the window closes.
  std::function<bool()> onClose;
  int paints = 0;  // frames that painted anything so far (an idle window makes none)
  // Told after each frame that painted anything, while that frame is being
  // handed out: what it starts must wait for the event loop.
  std::function<void()> onPainted;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void report();
  // The mouse's back button does what Esc does.
  void back();
  // The pointer's shape over what lies under it: a hand over what takes a
  // tap, an I-beam over text inputs.
  void hover(QPointF at, bool mouse);
  static bool fromMouse(const QMouseEvent* e);
  // Files dragged in from the desktop (Drop.cpp); false for other events.
  bool drop(QEvent* e);
  // Brings the retained frame up to date; what it painted waits in damage_
  // until presented.
  void renderFrame();
  // After the first frame: the rows it left out (Tree::onlyWhatShows).
  void buildBeyondWhatShows();
  bool present(QEvent* e);
  Tree tree_;
  std::unique_ptr<Input> input_;
  async::Subscription sub_, focusSub_;
  bool painting_ = false;
  FrameBuffer frame_;
  QRegion damage_;  // painted into frame_, not yet on screen
  bool formatChosen_ = false;
  const uchar* warmedStore_ = nullptr;  // the backing store's memory last mapped in
  // The size (and pixel ratio) at which the backing store was last given the
  // whole frame while the window stayed shown; empty before that or once hidden.
  QSize storeHolds_;
  double storeRatio_ = 0;
  Shown last_ = Shown::Hidden;
};

}  // namespace ui
