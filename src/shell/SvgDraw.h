#pragma once
// Drawing of parsed SVG documents with QPainter, and the readers of path data
// and transform lists they need.
//
// The entry point takes a painter and a target rectangle, so any canvas (a
// view's, a QImage in a test, a tab image) can host a picture.
#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include "shell/SvgDoc.h"

namespace shell::SVGDraw {

// Draws doc into `target` (in the painter's current coordinates): the view box
// is scaled to fit (or to fill, with "slice") and centred. The painter's state
// is restored afterwards.
void draw(const SVGDoc& doc, QPainter& p, const QRectF& target);
// The same into a canvas of `size` at the painter's origin.
void draw(const SVGDoc& doc, QPainter& p, QSizeF size);

// One element with the inherited style; the painter's state is restored.
void node(const SVGNode& n, QPainter& p, const Style& inherited, const SVGDoc& doc);

// The paint of a fill or stroke value for `path`, or none (Qt::NoBrush) when
// a gradient reference cannot be resolved.
QBrush shading(const QString& value, const QPainterPath& path, double opacity, const SVGDoc& doc);

void drawText(const SVGNode& n, QPainter& p, const Style& style);

// Path data to a path (moves, lines, cubic/quadratic curves, closings); reads
// up to the first thing it cannot read and keeps what it built.
QPainterPath parsePath(QStringView d);

// Appends an elliptical arc given in SVG endpoint form as cubic curves. The
// path's current point must be `from`.
void addArc(QPainterPath& path, QPointF from, double rx, double ry, double phi, bool large,
            bool sweep, QPointF to);

// A transform list to one transform (applied right to left, as SVG says).
QTransform parseTransform(QStringView text);

}  // namespace shell::SVGDraw
