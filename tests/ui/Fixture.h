#pragma once
// Mounting helpers for the view layer's tests.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "support/Images.h"
#include "support/Screen.h"
#include "ui/Harness.h"
#include "ui/Ui.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRectF& r, std::ostream* os) {
  *os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace uitest {

using namespace ui;

// The view layer's tests: the shared screen fixture in any window, drawn at
// scale 1 unless a test asks otherwise. A suite names it
// (`using Gestures = uitest::Fixture;`; a suite takes the plural where the
// singular names a view, as Texts) and its tests mount into `h`.
class Fixture : public ::testing::Test, public testsupport::Screen {
 protected:
  // Mounts v in a window of size s, its top-leading corner at the window's.
  Harness& mount(View v, Size s = {300, 300}) { return mountIn(std::move(v), {.size = s}); }
  // The harness goes before what a suite's fixture holds for its views. A
  // test body's locals go before it: what the views still call as they go
  // (an onDisappear, a task's end) is shared with them (a std::shared_ptr
  // they capture).
  void TearDown() override { h.reset(); }
};

// A harness of its own in the same window as Fixture::mount: for a second
// one beside `h` (made after it) and for helpers outside a fixture.
inline std::unique_ptr<Harness> own(View v, Size s = {300, 300}) { return testsupport::harnessIn(std::move(v), {.size = s}); }

// A box of a fixed size (a rectangle in a fixed frame).
inline View box(double w, double h) { return Rectangle().fill(QColor(Qt::gray)).frame(w, h); }
// A rectangle that takes whatever it is offered.
inline View flex() { return Rectangle().fill(QColor(Qt::darkGray)); }

// How many pixels of two pictures differ (-1: not the same size).
inline int differingPixels(const QImage& a, const QImage& b) { return testimg::differing(a, b); }

inline QRectF frameOf(Harness& h, const char* id) {
  auto f = h.findId(id);
  EXPECT_TRUE(f) << "no view with id " << id << "\n" << qPrintable(h.dumpTree());
  return f.frame;
}

}  // namespace uitest
