#pragma once
// What fills a shape or a text: a colour or a gradient laid out in the unit
// coordinates of the filled rectangle, so one style serves every size.
#include <QBrush>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <concepts>
#include <utility>
#include <variant>

#include "ui/Geometry.h"

namespace ui {

using Stops = QList<std::pair<double, QColor>>;

struct LinearGradient {
  Stops stops;
  UnitPoint start = UnitPoint::top(), end = UnitPoint::bottom();
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

// Radii in points from the centre, which is a unit point of the rectangle.
struct RadialGradient {
  Stops stops;
  UnitPoint center;
  double startRadius = 0, endRadius = 100;
  friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
};

// Sweeps clockwise from `angle` degrees (0 points to the trailing side).
struct AngularGradient {
  Stops stops;
  UnitPoint center;
  double angle = 0;
  friend bool operator==(const AngularGradient&, const AngularGradient&) = default;
};

// A fill: colour or gradient. Default is "no style", which means: inherit the
// foreground of the environment.
class Style {
 public:
  Style() = default;
  Style(const QColor& c) : v_(c) {}                      // NOLINT: implicit on purpose
  Style(Qt::GlobalColor c) : v_(QColor(c)) {}            // NOLINT
  Style(LinearGradient g) : v_(std::move(g)) {}          // NOLINT
  Style(RadialGradient g) : v_(std::move(g)) {}          // NOLINT
  Style(AngularGradient g) : v_(std::move(g)) {}         // NOLINT
  // A linear gradient an app keeps as plain data (its palette's): stops, and
  // start and end as points in unit coordinates of the filled rectangle.
  template <class G>
    requires requires(const G& g) {
      { g.stops } -> std::convertible_to<Stops>;
      { g.start } -> std::convertible_to<QPointF>;
      { g.end } -> std::convertible_to<QPointF>;
    }
  Style(const G& g)  // NOLINT: implicit on purpose
      : v_(LinearGradient{g.stops, {g.start.x(), g.start.y()}, {g.end.x(), g.end.y()}}) {}

  bool isSet() const { return v_.index() != 0; }
  bool isColor() const { return v_.index() == 1; }
  QColor color() const { return isColor() ? std::get<QColor>(v_) : QColor(); }
  // Whether drawing with it would leave no mark.
  bool invisible() const;
  // This style with every colour's alpha multiplied by a.
  Style opacity(double a) const;
  // A brush for painting inside r (gradient coordinates mapped onto r).
  QBrush brush(const QRectF& r) const;
  QString describe() const;

  friend bool operator==(const Style&, const Style&) = default;

 private:
  std::variant<std::monostate, QColor, LinearGradient, RadialGradient, AngularGradient> v_;
};

// "#RRGGBB" or "#AARRGGBB" (when not opaque), for dumps.
QString colorName(const QColor& c);

// A colour at opacity a (0…1), keeping its own alpha: white.opacity(0.8).
inline QColor withAlpha(const QColor& c, double a) {
  QColor r = c;
  r.setAlphaF(c.alphaF() * a);
  return r;
}

}  // namespace ui
