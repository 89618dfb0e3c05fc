/*
 * Answers the questions a Style is asked when painting: whether it leaves a mark, what it looks
 * like at a lower opacity, and which QBrush fills a given rectangle. Each method switches on the
 * index of the variant, so the order of its alternatives matters: nothing, colour, linear, radial,
 * and angular as the default. Adding or moving an alternative means going through every switch
 * here.
 */
#include "ui/Paint.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QRadialGradient>

namespace ui {

namespace {

// Positions are held to 0…1. Reversed, stops at 0.2 and 1 become 0.8 and 0, and the list is turned
// round so that positions still ascend.
QGradientStops qstops(const Stops& s, bool reversed = false) {
  QGradientStops out;
  out.reserve(s.size());
  for (const auto& [pos, c] : s) out.push_back({std::clamp(reversed ? 1 - pos : pos, 0.0, 1.0), c});
  if (reversed) std::reverse(out.begin(), out.end());
  return out;
}

Stops faded(const Stops& s, double a) {
  Stops out = s;
  for (auto& [pos, c] : out) c = withAlpha(c, a);
  return out;
}

// A gradient without stops counts as clear too.
bool allClear(const Stops& s) {
  for (const auto& [pos, c] : s)
    if (c.alpha() > 0) return false;
  return true;
}

QString stopsText(const Stops& s) {
  QStringList parts;
  for (const auto& [pos, c] : s) parts << colorName(c);
  return parts.join(',');
}

}  // namespace

bool Style::invisible() const {
  switch (v_.index()) {
    case 0: return true;
    case 1: return std::get<QColor>(v_).alpha() == 0;
    case 2: return allClear(std::get<LinearGradient>(v_).stops);
    case 3: return allClear(std::get<RadialGradient>(v_).stops);
    default: return allClear(std::get<AngularGradient>(v_).stops);
  }
}

Style Style::opacity(double a) const {
  switch (v_.index()) {
    case 0: return *this;
    case 1: return Style(withAlpha(std::get<QColor>(v_), a));
    case 2: {
      auto g = std::get<LinearGradient>(v_);
      g.stops = faded(g.stops, a);
      return Style(g);
    }
    case 3: {
      auto g = std::get<RadialGradient>(v_);
      g.stops = faded(g.stops, a);
      return Style(g);
    }
    default: {
      auto g = std::get<AngularGradient>(v_);
      g.stops = faded(g.stops, a);
      return Style(g);
    }
  }
}

QBrush Style::brush(const QRectF& r) const {
  switch (v_.index()) {
    case 0: return QBrush(Qt::NoBrush);
    case 1: return QBrush(std::get<QColor>(v_));
    case 2: {
      const auto& g = std::get<LinearGradient>(v_);
      QLinearGradient q(g.start.in(r), g.end.in(r));
      q.setStops(qstops(g.stops));
      return QBrush(q);
    }
    case 3: {
      const auto& g = std::get<RadialGradient>(v_);
      QPointF c = g.center.in(r);
      // The end radius is kept above zero; the start radius becomes the focal circle around the
      // same centre, so the first colours begin at its edge.
      double r1 = std::max(g.endRadius, 0.001);
      QRadialGradient q(c, r1, c, std::max(0.0, g.startRadius));
      q.setStops(qstops(g.stops));
      return QBrush(q);
    }
    default: {
      // Qt sweeps counter-clockwise, this style clockwise: mirror the stops.
      const auto& g = std::get<AngularGradient>(v_);
      // A stop at 0.25 lies a quarter turn clockwise from the angle; mirrored to 0.75, Qt reaches
      // the same direction after three quarters the other way.
      QConicalGradient q(g.center.in(r), -g.angle);
      q.setStops(qstops(g.stops, true));
      return QBrush(q);
    }
  }
}

QString Style::describe() const {
  switch (v_.index()) {
    case 0: return QStringLiteral("inherit");
    case 1: return colorName(std::get<QColor>(v_));
    case 2: return "linear(" + stopsText(std::get<LinearGradient>(v_).stops) + ')';
    case 3: return "radial(" + stopsText(std::get<RadialGradient>(v_).stops) + ')';
    default: return "angular(" + stopsText(std::get<AngularGradient>(v_).stops) + ')';
  }
}

QString colorName(const QColor& c) {
  if (!c.isValid()) return QStringLiteral("none");
  return c.alpha() == 255 ? c.name(QColor::HexRgb).toUpper() : c.name(QColor::HexArgb).toUpper();
}

}  // namespace ui
