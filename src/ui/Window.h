#pragma once
// The window host: one top-level window that owns a mounted view tree, lays
// it out at the window's size, paints it at the screen's pixel ratio and
// forwards mouse, wheel, touchpad pinch, key and input-method events through
// ui::Input. It repaints only when the tree asks for it, so a still window
// costs nothing. Frames are painted straight into the window's backing
// store, which keeps them from one to the next: the changed rectangles are
// painted there and handed to the display, with no second copy of the frame.
#include <QBackingStore>
#include <QHash>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "async/Signal.h"
#include "ui/Frame.h"
#include "ui/Input.h"
#include "ui/Node.h"
#include "ui/View.h"

namespace ui {

class Window : public QWindow {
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
  // Told of each region of the window handed to the display.
  std::function<void(const QRegion&)> onPresented;

 protected:
  bool event(QEvent* e) override;
  void exposeEvent(QExposeEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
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
  // Brings the frame in the backing store up to date; returns what it
  // painted, in window points.
  QRegion renderFrame();
  // After the first frame: the rows it left out (Tree::onlyWhatShows).
  void buildBeyondWhatShows();
  // Paints what changed and hands it to the display; `whole`: the whole
  // window goes to the display (an expose).
  void present(bool whole);
  // The window was exposed, or the platform asks for a paint.
  void exposed();
  // The backing store's image while it is open for painting.
  QImage* storeImage();
  // Whether a press is the auto-repeat of a key held down (Window.cpp).
  bool heldDown(const QKeyEvent& e);
  Tree tree_;
  std::unique_ptr<Input> input_;
  // The keys down, with the time of the press or repeat last seen of each,
  // and the key let go last, with its time, while no event came after it.
  QHash<quint32, quint64> down_;
  std::optional<std::pair<quint32, quint64>> letGo_;
  async::Subscription sub_, focusSub_;
  bool painting_ = false;
  QBackingStore store_;
  // Frames go straight into the store when it takes 32-bit pixels QPainter
  // fills natively (every desktop's); otherwise into frame_'s own image,
  // copied into the store.
  bool direct_ = true;
  FrameBuffer frame_;
  const uchar* warmedStore_ = nullptr;  // the backing store's memory last mapped in
  // The size (and pixel ratio) at which the display was last given the whole
  // frame while the window stayed shown; empty before that or once hidden.
  QSize storeHolds_;
  double storeRatio_ = 0;
  bool flushAll_ = false;  // the next update hands the display the whole window
  Shown last_ = Shown::Hidden;
};

}  // namespace ui
