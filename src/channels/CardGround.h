#pragma once
// The grounds of the feed's cards and of their attachment boxes: one colour
// inside a rounded rectangle, put together from a small box (ui/SlicedFill.h).
#include <QColor>

#include "ui/SlicedFill.h"
#include "ui/View.h"

namespace channels {

using ui::drawSliced;
using ui::filledGround;

// `v.cardBG(r)` with the card's colour `card` (the theme's): the ground
// filled from a small box, then the clip to the same rounded rectangle.
ui::View onCard(const ui::View& v, double r, const QColor& card);

}  // namespace channels
