/*
 * Lays the fill behind the view before clipping, so one shape cuts both.
 */
#include "channels/CardGround.h"

namespace channels {

using namespace ui;

View onCard(const View& v, double r, const QColor& card) {
  const Shape s = RoundedRectangle(r);
  return v.background(filledGround(s, card)).clipShape(s);
}

}  // namespace channels
