#pragma once
// Three colours per track for the player's backgrounds: taken from the cover
// when there is one, otherwise derived from the track id, so every track has
// the same colours each time, cover or not.
#include <QColor>
#include <QImage>
#include <QString>
#include <array>

namespace music {

// Hue, saturation and brightness, each 0...1, fully opaque.
struct MHsb {
  double h = 0, s = 0, b = 0;
  QColor color() const { return QColor::fromHsvF(float(h), float(s), float(b)); }
  bool operator==(const MHsb&) const = default;
};

// [primary, secondary, deep].
using MColors = std::array<MHsb, 3>;

namespace MPalette {

// From the id alone (djb2 over its code points).
MColors fallback(const QString& id);

// From a decoded cover, sampled at 24 × 24; the id's colours when the image
// is null.
MColors from(const QImage& image, const QString& id);

// r, g, b in 0...1 to hue, saturation and brightness (hue 0 for greys).
MHsb hsb(double r, double g, double b);

}  // namespace MPalette
}  // namespace music
