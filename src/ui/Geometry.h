#pragma once
// Sizes, proposals, edges and alignments of the view layer. All lengths are
// points (logical pixels); the window or test image multiplies by its scale.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cmath>
#include <limits>
#include <optional>

namespace ui {

constexpr double inf = std::numeric_limits<double>::infinity();

struct Size {
  double w = 0, h = 0;
  friend bool operator==(const Size&, const Size&) = default;
  QSizeF q() const { return {w, h}; }
};

enum class Axis { H, V };

// A size offered to a child. An unset side asks for the child's ideal length
// on that side; inf asks for its largest; 0 for its smallest.
struct Proposal {
  std::optional<double> w, h;
  friend bool operator==(const Proposal&, const Proposal&) = default;

  static Proposal of(Size s) { return {s.w, s.h}; }
  static Proposal unspecified() { return {}; }
  static Proposal zero() { return {0.0, 0.0}; }
  static Proposal infinity() { return {inf, inf}; }
  // The proposal with unset sides replaced by `fallback`.
  Size orElse(Size fallback) const { return {w.value_or(fallback.w), h.value_or(fallback.h)}; }
  std::optional<double> along(Axis a) const { return a == Axis::H ? w : h; }
  std::optional<double> across(Axis a) const { return a == Axis::H ? h : w; }
  static Proposal make(Axis a, std::optional<double> main, std::optional<double> cross) {
    return a == Axis::H ? Proposal{main, cross} : Proposal{cross, main};
  }
};

inline double along(Axis a, Size s) { return a == Axis::H ? s.w : s.h; }
inline double across(Axis a, Size s) { return a == Axis::H ? s.h : s.w; }
inline Size makeSize(Axis a, double main, double cross) {
  return a == Axis::H ? Size{main, cross} : Size{cross, main};
}

// Edges as a bit set, for padding and safe areas.
enum Edge : unsigned {
  Top = 1,
  Leading = 2,
  Bottom = 4,
  Trailing = 8,
  Horizontal = Leading | Trailing,
  Vertical = Top | Bottom,
  All = 15,
};

struct Insets {
  double top = 0, leading = 0, bottom = 0, trailing = 0;
  friend bool operator==(const Insets&, const Insets&) = default;
  static Insets all(double v) { return {v, v, v, v}; }
  static Insets edges(unsigned e, double v) {
    return {e & Top ? v : 0, e & Leading ? v : 0, e & Bottom ? v : 0, e & Trailing ? v : 0};
  }
  double hsum() const { return leading + trailing; }
  double vsum() const { return top + bottom; }
};

// Alignment guides. Each guide gives, for a view of a given size, the offset
// of the line it names from the view's leading (or top) edge. Text views
// answer the baselines themselves; everything else uses the defaults.
enum class HGuide { Leading, Center, Trailing };
enum class VGuide { Top, Center, Bottom, FirstBaseline, LastBaseline };

struct Alignment {
  HGuide h = HGuide::Center;
  VGuide v = VGuide::Center;
  friend bool operator==(const Alignment&, const Alignment&) = default;
};

namespace align {
constexpr Alignment center{HGuide::Center, VGuide::Center};
constexpr Alignment top{HGuide::Center, VGuide::Top};
constexpr Alignment bottom{HGuide::Center, VGuide::Bottom};
constexpr Alignment leading{HGuide::Leading, VGuide::Center};
constexpr Alignment trailing{HGuide::Trailing, VGuide::Center};
constexpr Alignment topLeading{HGuide::Leading, VGuide::Top};
constexpr Alignment topTrailing{HGuide::Trailing, VGuide::Top};
constexpr Alignment bottomLeading{HGuide::Leading, VGuide::Bottom};
constexpr Alignment bottomTrailing{HGuide::Trailing, VGuide::Bottom};
}  // namespace align

inline double defaultGuide(HGuide g, double w) {
  return g == HGuide::Leading ? 0 : g == HGuide::Center ? w / 2 : w;
}
inline double defaultGuide(VGuide g, double h) {
  switch (g) {
    case VGuide::Top: return 0;
    case VGuide::Center: return h / 2;
    default: return h;  // bottom; a view without text has its baselines at the bottom
  }
}

// A point in unit coordinates of a rectangle: (0,0) top-leading, (1,1)
// bottom-trailing. Used for gradients and the anchors of effects.
struct UnitPoint {
  double x = 0.5, y = 0.5;
  friend bool operator==(const UnitPoint&, const UnitPoint&) = default;
  QPointF in(const QRectF& r) const { return {r.x() + x * r.width(), r.y() + y * r.height()}; }
  static constexpr UnitPoint center() { return {0.5, 0.5}; }
  static constexpr UnitPoint top() { return {0.5, 0}; }
  static constexpr UnitPoint bottom() { return {0.5, 1}; }
  static constexpr UnitPoint leading() { return {0, 0.5}; }
  static constexpr UnitPoint trailing() { return {1, 0.5}; }
  static constexpr UnitPoint topLeading() { return {0, 0}; }
  static constexpr UnitPoint topTrailing() { return {1, 0}; }
  static constexpr UnitPoint bottomLeading() { return {0, 1}; }
  static constexpr UnitPoint bottomTrailing() { return {1, 1}; }
};

}  // namespace ui
