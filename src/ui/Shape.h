#pragma once
// Shapes: outlines that fit any rectangle. A shape is a view on its own (it
// fills the space offered, in the foreground style) and the argument of
// clipShape, contentShape, background and pillBG.
#include <QPainterPath>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "ui/Geometry.h"
#include "ui/Paint.h"

namespace ui {

class View;

enum class Corners { Continuous, Circular };

struct Radii {
  double topLeading = 0, topTrailing = 0, bottomTrailing = 0, bottomLeading = 0;
  friend bool operator==(const Radii&, const Radii&) = default;
};

struct StrokeStyle {
  double width = 1;
  Qt::PenCapStyle cap = Qt::FlatCap;
  Qt::PenJoinStyle join = Qt::MiterJoin;
  QList<double> dash;  // lengths in points, on and off in turn
  double dashPhase = 0;
  friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

class Shape {
 public:
  using PathFn = std::function<QPainterPath(const QRectF&)>;
  Shape(QString name, PathFn fn) : d_(std::make_shared<D>(D{std::move(name), std::move(fn), 0, 1, 0, {}, {}})) {}

  QPainterPath path(const QRectF& r) const;
  const QString& name() const { return d_->name; }

  // The part of the outline between the fractions from and to of its length.
  Shape trim(double from, double to) const;
  // The same shape laid in the rectangle shrunk by d on every side.
  Shape inset(double d) const;

  View fill(Style s = {}) const;
  View stroke(Style s, StrokeStyle st = {}) const;
  View stroke(Style s, double width) const;
  // A stroke kept inside the shape's rectangle (the shape inset by half the width).
  View strokeBorder(Style s, StrokeStyle st = {}) const;
  View strokeBorder(Style s, double width) const;
  operator View() const;  // NOLINT: a shape alone is filled with the foreground

  // The same outline: the same object, or two built-in shapes made with the
  // same parameters (a custom path is only ever the same as itself).
  bool sameAs(const Shape& o) const {
    return d_ == o.d_ || (!d_->key.isEmpty() && d_->key == o.d_->key && d_->trimFrom == o.d_->trimFrom &&
                          d_->trimTo == o.d_->trimTo && d_->insetBy == o.d_->insetBy);
  }
  // Whether other shapes can be the same as this one (a built-in shape).
  bool keyed() const { return !d_->key.isEmpty(); }
  // What names a built-in shape's outline among shapes of its kind (empty
  // for a custom path); trims and insets are not in it.
  const QString& keyText() const { return d_->key; }
  // A built-in shape, equal to any other made with the same key.
  static Shape keyed(QString name, QString key, PathFn fn) {
    return Shape(std::make_shared<D>(D{std::move(name), std::move(fn), 0, 1, 0, std::move(key), std::nullopt}));
  }
  // A rounded rectangle: the outline runs along the rectangle's edges
  // except within `cornerReach` of each corner.
  static Shape rounded(QString name, QString key, Radii radii, Corners style);

  // For a rounded rectangle laid in r: how far from each corner (top
  // leading, top trailing, bottom trailing, bottom leading) along both of
  // its edges the outline leaves the rectangle. Every point of r farther
  // from each corner than that lies inside the shape. None for other shapes.
  std::optional<std::array<double, 4>> cornerReach(const QRectF& r) const;

 private:
  struct D {
    QString name;
    PathFn fn;
    double trimFrom = 0, trimTo = 1;
    double insetBy = 0;
    QString key;  // empty: a custom path
    std::optional<std::pair<Radii, Corners>> rounded;  // set: a rounded rectangle
  };
  explicit Shape(std::shared_ptr<const D> d) : d_(std::move(d)) {}
  std::shared_ptr<const D> d_;
};

Shape Rectangle();
Shape RoundedRectangle(double radius, Corners style = Corners::Continuous);
Shape UnevenRoundedRectangle(Radii r, Corners style = Corners::Continuous);
Shape Capsule(Corners style = Corners::Continuous);
Shape Circle();
Shape Ellipse();
// A custom outline; fn receives the rectangle the shape is laid in.
Shape Path(Shape::PathFn fn, QString name = QStringLiteral("Path"));

// The outline of a rounded rectangle with per-corner radii. Continuous
// corners follow a curvature-continuous curve that starts further along the
// edge than a circular arc of the same radius does (the squircle look).
QPainterPath roundedRectPath(const QRectF& r, Radii radii, Corners style);

}  // namespace ui
