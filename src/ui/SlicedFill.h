#pragma once
// Grounds of one colour inside a rounded rectangle, put together from a
// small box drawn the same way and plain fills. Filled as a path over a
// whole card, the edges' coverage is worked out on every line of it; here
// only the small box's lines are.
#include <QColor>
#include <QPainter>
#include <QString>
#include <functional>

#include "ui/Shape.h"
#include "ui/View.h"

namespace ui {

// Draws at p's origin what `draw` paints for a box of size s, where that
// drawing is one opaque colour inside, alike all along each straight edge,
// and differs only within `corner` points of each corner: `draw` paints a
// small box instead, as far within a device pixel as the box at each edge
// and a whole number of device pixels narrower and shorter, and its
// corners, one column and row of its edges and plain fills inside make the
// box. At scales 1 and 2 the pixels are exactly those `draw` paints for the
// whole box; at other scales an edge's pixel may round by one level the
// other way. Where p is not merely moved, or paints with an opacity, `draw`
// paints the whole box. `key` names what `draw` paints (empty: the small
// box is drawn every time); the last few small boxes drawn are kept by it.
void drawSliced(QPainter& p, const QString& key, Size s, double corner,
                const std::function<void(QPainter&, Size)>& draw);

// A rounded rectangle filled with one colour, as `shape.fill(colour)`
// paints it, put together as above. `shape` must be a rounded rectangle.
View filledGround(const Shape& shape, const QColor& colour);

}  // namespace ui
