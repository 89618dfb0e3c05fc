#include "ui/Shape.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// A continuous corner reaches this many radii along each edge; the control
// points below (in radii, measured from the corner) make a curve whose
// curvature grows smoothly from the straight edge into the arc and back.
constexpr double kReach = 1.52866483;

// Adds the corner at `corner`, entering along the edge that runs in
// direction `in` and leaving along `out` (unit vectors), with radius r.
void continuousCorner(QPainterPath& p, QPointF corner, QPointF in, QPointF out, double r) {
  // A point `a` radii back along the incoming edge and `b` radii along the outgoing one.
  auto pt = [&](double a, double b) { return corner - in * (a * r) + out * (b * r); };
  p.lineTo(pt(kReach, 0));
  p.cubicTo(pt(1.08849323, 0), pt(0.86840689, 0), pt(0.66993427, 0.06549600));
  p.lineTo(pt(0.63149399, 0.07491100));
  p.cubicTo(pt(0.37282392, 0.16905899), pt(0.16905899, 0.37282401), pt(0.07491100, 0.63149399));
  p.cubicTo(pt(0, 0.86840701), pt(0, 1.08849299), pt(0, kReach));
}

void circularCorner(QPainterPath& p, QPointF corner, QPointF in, QPointF out, double r) {
  // Quarter circle as one cubic (kappa) from r before the corner to r after it.
  const double k = 0.5522847498;
  QPointF a = corner - in * r, b = corner + out * r;
  p.lineTo(a);
  p.cubicTo(a + in * (r * k), b - out * (r * k), b);
}

QPainterPath trimmed(const QPainterPath& path, double from, double to) {
  from = std::clamp(from, 0.0, 1.0);
  to = std::clamp(to, 0.0, 1.0);
  if (to <= from) return {};
  if (from <= 0 && to >= 1) return path;
  // Walk the flattened outline and keep the stretch between the two lengths.
  QList<QPolygonF> polys = path.toSubpathPolygons();
  double total = 0;
  for (const auto& poly : polys)
    for (int i = 1; i < poly.size(); ++i) total += QLineF(poly[i - 1], poly[i]).length();
  double a = from * total, b = to * total, at = 0;
  QPainterPath out;
  bool drawing = false;
  for (const auto& poly : polys) {
    drawing = false;
    for (int i = 1; i < poly.size(); ++i) {
      QLineF seg(poly[i - 1], poly[i]);
      double len = seg.length();
      double s0 = at, s1 = at + len;
      at = s1;
      if (s1 < a || s0 > b || len <= 0) continue;
      QPointF p0 = s0 >= a ? seg.p1() : seg.pointAt((a - s0) / len);
      QPointF p1 = s1 <= b ? seg.p2() : seg.pointAt((b - s0) / len);
      if (!drawing) {
        out.moveTo(p0);
        drawing = true;
      }
      out.lineTo(p1);
    }
  }
  return out;
}

}  // namespace

QPainterPath roundedRectPath(const QRectF& r, Radii radii, Corners style) {
  QPainterPath p;
  if (r.isEmpty()) return p;
  const double half = std::min(r.width(), r.height()) / 2;
  const double rad[4] = {radii.topLeading, radii.topTrailing, radii.bottomTrailing, radii.bottomLeading};
  const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
  // Directions of the edges walked clockwise: top goes right, right goes down ...
  const QPointF dirs[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  bool anyRound = false;
  for (double v : rad) anyRound = anyRound || v > 0;
  if (!anyRound) {
    p.addRect(r);
    return p;
  }
  // Start in the middle of the left edge, heading up, so every corner is drawn whole.
  p.moveTo(r.left(), r.top() + r.height() / 2);
  for (int i = 0; i < 4; ++i) {
    QPointF in = dirs[(i + 3) % 4], out = dirs[i];
    double v = std::max(0.0, rad[i]);
    if (v <= 0) {
      p.lineTo(corners[i]);
      continue;
    }
    if (style == Corners::Continuous && v * kReach <= half) {
      continuousCorner(p, corners[i], in, out, v);
    } else {
      // Too large for the smooth form (capsules): a circular corner, at most half the short side.
      circularCorner(p, corners[i], in, out, std::min(v, half));
    }
  }
  p.closeSubpath();
  return p;
}

QPainterPath Shape::path(const QRectF& r0) const {
  QRectF r = d_->insetBy != 0 ? r0.adjusted(d_->insetBy, d_->insetBy, -d_->insetBy, -d_->insetBy) : r0;
  if (r.width() < 0 || r.height() < 0) return {};
  QPainterPath p = d_->fn(r);
  if (d_->trimFrom != 0 || d_->trimTo != 1) p = trimmed(p, d_->trimFrom, d_->trimTo);
  return p;
}

Shape Shape::trim(double from, double to) const {
  D d = *d_;
  double span = d.trimTo - d.trimFrom;
  d.trimFrom = d_->trimFrom + from * span;
  d.trimTo = d_->trimFrom + to * span;
  d.name += QStringLiteral("~trim");
  return Shape(std::make_shared<const D>(std::move(d)));
}

Shape Shape::inset(double by) const {
  D d = *d_;
  d.insetBy += by;
  return Shape(std::make_shared<const D>(std::move(d)));
}

Shape Shape::rounded(QString name, QString key, Radii radii, Corners style) {
  PathFn fn = [radii, style](const QRectF& r) { return roundedRectPath(r, radii, style); };
  return Shape(std::make_shared<D>(D{std::move(name), std::move(fn), 0, 1, 0, std::move(key), std::pair{radii, style}}));
}

std::optional<std::array<double, 4>> Shape::cornerReach(const QRectF& r0) const {
  // (an inset outline leaves the rectangle's edges everywhere)
  if (!d_->rounded || d_->trimFrom != 0 || d_->trimTo != 1 || d_->insetBy != 0) return std::nullopt;
  const QRectF& r = r0;
  const auto& [radii, style] = *d_->rounded;
  const double half = std::min(r.width(), r.height()) / 2;
  const double rad[4] = {radii.topLeading, radii.topTrailing, radii.bottomTrailing, radii.bottomLeading};
  std::array<double, 4> out{};
  for (int i = 0; i < 4; ++i) {
    // As roundedRectPath lays each corner out.
    const double v = std::max(0.0, rad[i]);
    out[std::size_t(i)] = v <= 0 ? 0 : style == Corners::Continuous && v * kReach <= half ? v * kReach : std::min(v, half);
  }
  return out;
}

Shape Rectangle() {
  static const Shape s = Shape::keyed(QStringLiteral("Rectangle"), QStringLiteral("Rectangle"), [](const QRectF& r) {
    QPainterPath p;
    p.addRect(r);
    return p;
  });
  return s;
}

Shape RoundedRectangle(double radius, Corners style) {
  const QString name = QStringLiteral("RoundedRectangle(%1)").arg(radius);
  return Shape::rounded(name, name + QString::number(int(style)), {radius, radius, radius, radius}, style);
}

Shape UnevenRoundedRectangle(Radii rr, Corners style) {
  const QString name = QStringLiteral("UnevenRoundedRectangle(%1,%2,%3,%4)")
                           .arg(rr.topLeading)
                           .arg(rr.topTrailing)
                           .arg(rr.bottomTrailing)
                           .arg(rr.bottomLeading);
  return Shape::rounded(name, name + QString::number(int(style)), rr, style);
}

Shape Capsule(Corners style) {
  static const Shape s = Shape::keyed(QStringLiteral("Capsule"), QStringLiteral("Capsule"), [](const QRectF& r) {
    double h = std::min(r.width(), r.height()) / 2;
    return roundedRectPath(r, {h, h, h, h}, Corners::Circular);
  });
  (void)style;  // a capsule's ends are half circles either way
  return s;
}

Shape Circle() {
  static const Shape s = Shape::keyed(QStringLiteral("Circle"), QStringLiteral("Circle"), [](const QRectF& r) {
    double d = std::min(r.width(), r.height());
    QPainterPath p;
    p.addEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
    return p;
  });
  return s;
}

Shape Ellipse() {
  static const Shape s = Shape::keyed(QStringLiteral("Ellipse"), QStringLiteral("Ellipse"), [](const QRectF& r) {
    QPainterPath p;
    p.addEllipse(r);
    return p;
  });
  return s;
}

Shape Path(Shape::PathFn fn, QString name) { return Shape(std::move(name), std::move(fn)); }

}  // namespace ui
