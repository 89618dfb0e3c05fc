#pragma once
// GiftFilter: the colour filters of upgraded gifts' models, written like a
// CSS filter list ("hue-rotate(40deg) saturate(1.4)"), turned into one 5 x 5
// colour matrix and applied to a snapshot. The "rainbow" effect is the same
// machinery with an extra hue rotation that turns with time.
#include <QHash>
#include <QImage>
#include <QString>
#include <array>
#include <optional>

namespace gifts {

// Row by row: outputs red, green, blue, alpha, 1; inputs red, green, blue,
// alpha, 1. The fifth column of the first three rows is a bias on 0..255.
using Matrix = std::array<double, 25>;

namespace GiftFilter {
Matrix identity();
Matrix mul(const Matrix& a, const Matrix& b);
// Identity with the top-left 3 x 3 block from m3 and the bias column set.
Matrix rgb(const std::array<double, 9>& m3, double bias);
Matrix hue(double degrees);
// The composed matrix of a filter list, the extra hue rotation last; none
// when nothing applies (an empty text, "none", "rainbow" without an angle).
std::optional<Matrix> matrix(const QString& css, double hueExtra = 0);
// The image through the matrix (alpha premultiplication handled), or the
// image itself when there is no matrix.
QImage applyMatrix(const QImage& img, const Matrix& m);
}  // namespace GiftFilter

// Filtered copies for the life of the process. The key holds the caller's
// key, the filter, the whole hue angle and the source image's own identity,
// so a newer snapshot of a gift never shows an older one's filtered copy.
class FilterCache {
 public:
  QImage apply(const QImage& img, const QString& key, const QString& css, double hueExtra = 0);
  qsizetype size() const { return cache_.size(); }

 private:
  QHash<QString, QImage> cache_;
};

}  // namespace gifts
