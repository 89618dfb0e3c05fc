/*
 * Turns a CSS filter string into one 5 by 5 colour matrix and runs an image's pixels through it.
 * The parser folds the functions it understands into a single matrix, in the order they are
 * written, then adds an optional extra hue turn. FilterCache joins the two steps and keeps
 * finished images, so a repeated request costs a lookup. When the string holds nothing usable and
 * there is no extra hue, there is no matrix and the image comes back as it was.
 */
#include "gifts/Filter.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace gifts {

namespace GiftFilter {

// Matrices are stored row by row, with the bias in column 4. The last row of 0 0 0 0 1 is what
// carries biases through a multiplication.
Matrix identity() {
  Matrix m{};
  for (int i = 0; i < 5; ++i) m[i * 5 + i] = 1;
  return m;
}

// The result applies `b` first and `a` second, so the order of the arguments matters.
Matrix mul(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      double s = 0;
      for (int k = 0; k < 5; ++k) s += a[i * 5 + k] * b[k * 5 + j];
      r[i * 5 + j] = s;
    }
  return r;
}

// Places a 3 by 3 colour matrix in the larger one. The alpha row stays that of the identity, so
// these filters leave transparency alone.
Matrix rgb(const std::array<double, 9>& m3, double bias) {
  Matrix m = identity();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i * 5 + j] = m3[i * 3 + j];
    m[i * 5 + 4] = bias;
  }
  return m;
}

// Takes degrees. The weights in each row add up to 1 at any angle, so greys keep their value, and
// 0 degrees gives the identity.
Matrix hue(double v) {
  const double a = v * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  return rgb({0.213 + 0.787 * c - 0.213 * s, 0.715 - 0.715 * c - 0.715 * s, 0.072 - 0.072 * c + 0.928 * s,
              0.213 - 0.213 * c + 0.143 * s, 0.715 + 0.285 * c + 0.140 * s, 0.072 - 0.072 * c - 0.283 * s,
              0.213 - 0.213 * c - 0.787 * s, 0.715 - 0.715 * c + 0.715 * s, 0.072 + 0.928 * c + 0.072 * s},
             0);
}

namespace {

std::optional<Matrix> function(const QString& name, double v) {
  if (name == u"hue-rotate") return hue(v);
  if (name == u"saturate")
    return rgb({0.213 + 0.787 * v, 0.715 - 0.715 * v, 0.072 - 0.072 * v, 0.213 - 0.213 * v, 0.715 + 0.285 * v,
                0.072 - 0.072 * v, 0.213 - 0.213 * v, 0.715 - 0.715 * v, 0.072 + 0.928 * v},
               0);
  if (name == u"grayscale") {
    // `a` is the share of colour kept: 0.3 leaves 0.7, anything above 1 leaves none, and a
    // negative amount changes nothing.
    const double a = (v < 0 || std::isnan(v)) ? 1 : v <= 1 ? 1 - v : 0;
    return rgb({0.2126 + 0.7874 * a, 0.7152 - 0.7152 * a, 0.0722 - 0.0722 * a, 0.2126 - 0.2126 * a,
                0.7152 + 0.2848 * a, 0.0722 - 0.0722 * a, 0.2126 - 0.2126 * a, 0.7152 - 0.7152 * a,
                0.0722 + 0.9278 * a},
               0);
  }
  if (name == u"brightness") return rgb({v, 0, 0, 0, v, 0, 0, 0, v}, 0);
  // The bias keeps mid-grey fixed: for 2 it is -127.5, so 127.5 maps to itself while 200 goes to
  // 272.5 and is later clamped to 255.
  if (name == u"contrast") return rgb({v, 0, 0, 0, v, 0, 0, 0, v}, (0.5 - 0.5 * v) * 255);
  return std::nullopt;
}

// A plain decimal number: sign, digits, point, exponent; nothing else.
std::optional<double> number(const QString& t) {
  static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  if (!re.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double v = t.toDouble(&ok);
  // The pattern lets through numbers too large for a double, such as 1e999, and this check refuses
  // them.
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<Matrix> matrix(const QString& css, double hueExtra) {
  static const QRegularExpression re(QStringLiteral("([a-z-]+)\\(([^)]*)\\)"));
  Matrix m = identity();
  bool applied = false;
  auto it = re.globalMatch(css);
  while (it.hasNext()) {
    const auto match = it.next();
    QString arg = match.captured(2);
    qsizetype a = 0, b = arg.size();
    while (a < b && (arg[a] == u' ' || arg[a] == u'\t')) ++a;
    while (b > a && (arg[b - 1] == u' ' || arg[b - 1] == u'\t')) --b;
    arg = arg.mid(a, b - a);
    if (arg.endsWith(u"deg")) arg.chop(3);
    const auto v = number(arg);
    // An argument that isn't a single number, such as "50%" or a list, skips that function and
    // leaves the others in force.
    if (!v) continue;
    if (const auto f = function(match.captured(1), *v)) {
      // Multiplying from the left makes a later function work on the result of the earlier ones,
      // as CSS does.
      m = mul(*f, m);
      applied = true;
    }
  }
  if (hueExtra != 0) m = mul(hue(hueExtra), m);
  // Having no filter is told apart from one that changes nothing: "none" gives no matrix, but
  // "brightness(1)" gives the identity.
  if (!applied && hueExtra == 0) return std::nullopt;
  return m;
}

QImage applyMatrix(const QImage& src, const Matrix& m) {
  if (src.isNull()) return src;
  // The channels must not be premultiplied here, or the bias would be wrong for translucent
  // pixels.
  QImage img = src.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = row[x];
      const double in[5] = {double(qRed(p)), double(qGreen(p)), double(qBlue(p)), double(qAlpha(p)), 255.0};
      int out[4];
      for (int i = 0; i < 4; ++i) {
        // The bias column is on the 0..255 scale, as are the channels here.
        double s = 0;
        for (int k = 0; k < 4; ++k) s += m[i * 5 + k] * in[k];
        s += m[i * 5 + 4];
        // Clamping comes once, after the combined matrix, so brightness(2) followed by
        // brightness(0.5) gives back the original colours.
        out[i] = std::clamp(int(std::lround(s)), 0, 255);
      }
      row[x] = qRgba(out[0], out[1], out[2], out[3]);
    }
  }
  img.setDevicePixelRatio(src.devicePixelRatio());
  return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace GiftFilter

QImage FilterCache::apply(const QImage& img, const QString& key, const QString& css, double hueExtra) {
  const auto m = GiftFilter::matrix(css, hueExtra);
  if (!m || img.isNull()) return img;
  // The image's own cache key is part of the entry's key, so new pixels under the same `key`
  // aren't answered with the old result.
  const QString k = key + u'|' + css + u'|' + QString::number(qint64(hueExtra)) + u'|' + QString::number(img.cacheKey());
  if (auto it = cache_.constFind(k); it != cache_.constEnd()) return *it;
  QImage out = GiftFilter::applyMatrix(img, *m);
  cache_.insert(k, out);
  return out;
}

}  // namespace gifts
