// Gaussian blur of a raster, approximated by three box blurs: what the blur
// effect and the glows of shadows are made with.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/Frame.h"

namespace ui {

namespace {

// Sums of a box of `win` pixels, each channel at most 255 * win, divided by
// win: (s * m) >> 32 with m = 2^32 / win + 1 is exact while s * win stays
// below 2^32 (the error s / 2^32 stays under the 1 / win a fraction s / win
// keeps from the next whole number), which holds for every window up to
// kMaxWin; wider ones divide.
constexpr int kMaxWin = 4095;
struct ByReciprocal {
  quint64 m;
  explicit ByReciprocal(int win) : m((quint64(1) << 32) / quint64(win) + 1) {}
  quint32 operator()(quint32 s) const { return quint32((s * m) >> 32); }
};
struct ByDivision {
  quint32 win;
  explicit ByDivision(int w) : win(quint32(w)) {}
  quint32 operator()(quint32 s) const { return s / win; }
};

struct Sums {
  quint32 a = 0, r = 0, g = 0, b = 0;
  void add(quint32 p) { a += p >> 24, r += (p >> 16) & 255, g += (p >> 8) & 255, b += p & 255; }
  void sub(quint32 p) { a -= p >> 24, r -= (p >> 16) & 255, g -= (p >> 8) & 255, b -= p & 255; }
  template <class Div>
  quint32 mean(const Div& d) const { return d(a) << 24 | d(r) << 16 | d(g) << 8 | d(b); }
};

// One box blur of radius r along each row (transparent outside): each
// output pixel is the mean of the 2r + 1 pixels around it.
template <class Div>
void rowsPass(quint32* bits, int W, int H, int stride, int r, std::vector<quint32>& line) {
  const Div m(2 * r + 1);
  line.resize(std::size_t(W));
  for (int y = 0; y < H; ++y) {
    quint32* px = bits + std::ptrdiff_t(y) * stride;
    bool clear = true;
    for (int x = 0; x < W && clear; ++x) clear = px[x] == 0;
    if (clear) continue;  // stays clear
    std::copy(px, px + W, line.begin());
    Sums s;
    for (int i = 0; i < std::min(r, W); ++i) s.add(line[std::size_t(i)]);
    for (int i = 0; i < W; ++i) {
      if (i + r < W) s.add(line[std::size_t(i + r)]);
      if (i - r - 1 >= 0) s.sub(line[std::size_t(i - r - 1)]);
      px[i] = s.mean(m);
    }
  }
}

// The same along each column, all columns at once row by row (a column
// walked alone touches a new cache line at every pixel). The rows the window
// still needs after they were overwritten wait in a ring of r + 1 rows.
template <class Div>
void columnsPass(quint32* bits, int W, int H, int stride, int r, std::vector<Sums>& sums, std::vector<quint32>& ring) {
  const Div m(2 * r + 1);
  const int held = std::min(r + 1, H);  // a box taller than the picture never drops a row
  sums.assign(std::size_t(W), Sums{});
  ring.resize(std::size_t(W) * std::size_t(held));
  auto row = [&](int y) { return bits + std::ptrdiff_t(y) * stride; };
  for (int y = 0; y < std::min(r, H); ++y) {
    const quint32* p = row(y);
    for (int x = 0; x < W; ++x) sums[std::size_t(x)].add(p[x]);
  }
  for (int y = 0; y < H; ++y) {
    if (y + r < H) {
      const quint32* p = row(y + r);
      for (int x = 0; x < W; ++x) sums[std::size_t(x)].add(p[x]);
    }
    quint32* keep = ring.data() + std::size_t(y % held) * std::size_t(W);
    if (y - r - 1 >= 0) {
      const quint32* gone = keep;  // row y - r - 1, as it was
      for (int x = 0; x < W; ++x) sums[std::size_t(x)].sub(gone[x]);
    }
    quint32* p = row(y);
    std::copy(p, p + W, keep);
    for (int x = 0; x < W; ++x) p[x] = sums[std::size_t(x)].mean(m);
  }
}

}  // namespace

// Gaussian blur approximated by three box blurs; sigma in pixels.
void blurImage(QImage& img, double sigma) {
  if (sigma < 0.3 || img.isNull()) return;
  if (img.format() != QImage::Format_ARGB32_Premultiplied) img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int n = 3;
  double wIdeal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = int(std::floor(wIdeal));
  if (wl % 2 == 0) --wl;
  int wu = wl + 2;
  double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4);
  int m = int(std::round(mIdeal));
  const int W = img.width(), H = img.height();
  auto* bits = reinterpret_cast<quint32*>(img.bits());
  const int stride = int(img.bytesPerLine() / 4);
  std::vector<quint32> line, ring;
  std::vector<Sums> sums;
  for (int pass = 0; pass < n; ++pass) {
    int r = ((pass < m ? wl : wu) - 1) / 2;
    if (r <= 0) continue;
    if (2 * r + 1 <= kMaxWin) {
      rowsPass<ByReciprocal>(bits, W, H, stride, r, line);
      columnsPass<ByReciprocal>(bits, W, H, stride, r, sums, ring);
    } else {
      rowsPass<ByDivision>(bits, W, H, stride, r, line);
      columnsPass<ByDivision>(bits, W, H, stride, r, sums, ring);
    }
  }
}

}  // namespace ui
