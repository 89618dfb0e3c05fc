#pragma once
// The one dark look of the client: named colours and the two gradients.
// Each value is made once, on first use, and kept for the whole process.
#include <QColor>
#include <QList>
#include <QPointF>
#include <utility>

namespace core {

// A linear gradient as data; the view layer draws it. start and end are in
// unit coordinates of the filled rectangle: (0,0) top-leading, (1,1)
// bottom-trailing.
struct Gradient {
  QList<std::pair<double, QColor>> stops;
  QPointF start;
  QPointF end;

  friend bool operator==(const Gradient&, const Gradient&) = default;
};

namespace P {
const QColor& void_();  // black (void is a keyword)
const QColor& card();
const QColor& card2();
const QColor& pill();
const QColor& line2();
const QColor& text();
const QColor& muted();
const QColor& dim();
const QColor& blue();
const QColor& sky();
const QColor& green();
const QColor& red();
const QColor& orange();
const QColor& warn();
const QColor& mineA();
const QColor& mineB();
const QColor& bubIn();
// Own message bubbles: mineA to mineB, top-leading to bottom-trailing.
const Gradient& mine();
// Background of the open conversation: top to bottom, dark, lighter, dark.
const Gradient& chatBg();
}  // namespace P

}  // namespace core
