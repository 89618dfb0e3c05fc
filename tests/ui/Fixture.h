#pragma once
// Mounting helpers for the view layer's tests.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "ui/Harness.h"
#include "ui/Ui.h"
#include "support/Images.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRectF& r, std::ostream* os) {
  *os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace uitest {

using namespace ui;

// Mounts v in a window of size s, its top-leading corner at the window's.
inline std::unique_ptr<Harness> mount(View v, Size s = {300, 300}) {
  Harness::Options o;
  o.size = s;
  o.scale = 1;
  return std::make_unique<Harness>(v.frame({.width = s.w, .height = s.h, .alignment = align::topLeading}), o);
}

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
