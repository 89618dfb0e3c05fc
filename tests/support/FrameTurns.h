#pragma once
// Waiting for a window's frames on the real event loop instead of sleeping:
// a window paints on an update request, so asking for one and running the
// loop until the window has taken it means that whatever the window had to
// paint before has been painted (update requests do not pile up).
#include <QEvent>
#include <QObject>
#include <QWindow>

#include "support/Loop.h"

namespace testsupport {

class FrameTurns : public QObject {
 public:
  explicit FrameTurns(QWindow& w) : w_(w) { w_.installEventFilter(this); }
  ~FrameTurns() override { w_.removeEventFilter(this); }

  // Update requests the window has taken so far.
  int taken() const { return taken_; }

  // Asks the window for a frame and runs the loop until it has taken it.
  bool next(int ms = 10'000) {
    const int before = taken_;
    w_.requestUpdate();
    return waitFor([&] { return taken_ > before; }, ms);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == &w_ && e->type() == QEvent::UpdateRequest) ++taken_;
    return false;
  }

 private:
  QWindow& w_;
  int taken_ = 0;
};

}  // namespace testsupport
