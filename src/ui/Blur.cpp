// Gaussian blur of a raster, approximated by three box blurs: what the blur
// effect and the glows of shadows are made with.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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


#if defined(__SSE2__)
// The same passes with the four channels of a pixel in the four 32-bit lanes
// of a vector, four pixels at a time where they come in fours, and only over
// the box that holds what is not clear: a glow is mostly transparent margin,
// and a box blur of clear pixels is clear.
//
// A window's sum S of a channel is kept as 2S + 1 and divided in floats:
// trunc((2S + 1) * f), f the float nearest 1 / 2win, is exactly S / win
// rounded down. The true quotient S / win + 1 / 2win lies at least 1 / 2win
// from every whole number, while the two roundings (of f and of the product)
// move it by under 256 * 2^-23; 1 / 2win is the larger for every window up
// to kMaxWin. 2S + 1 stays far below 2^24, so it converts to float exactly.

// Where the picture is not clear: rows [y0, y1), columns [x0, x1).
struct Box {
  int x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

bool clear4(const quint32* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xFFFF;
}

Box contentBox(const quint32* bits, int W, int H, int stride) {
  Box b{W, H, 0, 0};
  for (int y = 0; y < H; ++y) {
    const quint32* px = bits + std::ptrdiff_t(y) * stride;
    int x = 0;
    while (x + 4 <= W && clear4(px + x)) x += 4;
    while (x < W && px[x] == 0) ++x;
    if (x == W) continue;
    int e = W;
    while (e - 4 > x && clear4(px + e - 4)) e -= 4;
    while (px[e - 1] == 0) --e;
    b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, e);
    b.y0 = std::min(b.y0, y), b.y1 = y + 1;
  }
  return b;
}

// Twice (a - b) per channel of the pixels in the low four bytes of a and b,
// in 32-bit lanes.
inline __m128i twiceDiff1(__m128i a, __m128i b) {
  const __m128i z = _mm_setzero_si128();
  const __m128i d = _mm_sub_epi16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z));
  return _mm_srai_epi32(_mm_unpacklo_epi16(z, d), 15);
}
// The same for four pixels: out[k] for the k-th.
inline void twiceDiff4(__m128i a, __m128i b, __m128i out[4]) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z));
  const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z));
  out[0] = _mm_srai_epi32(_mm_unpacklo_epi16(z, lo), 15);
  out[1] = _mm_srai_epi32(_mm_unpackhi_epi16(z, lo), 15);
  out[2] = _mm_srai_epi32(_mm_unpacklo_epi16(z, hi), 15);
  out[3] = _mm_srai_epi32(_mm_unpackhi_epi16(z, hi), 15);
}
// The mean of a window from its 2S + 1 sums: four whole numbers up to 255.
inline __m128i mean(__m128i s, __m128 f) { return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(s), f)); }
inline quint32 pack1(__m128i q) {
  const __m128i w = _mm_packs_epi32(q, q);
  return quint32(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
}
inline __m128i pack4(__m128i q0, __m128i q1, __m128i q2, __m128i q3) {
  return _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3));
}
inline __m128i load1(const quint32* p) { return _mm_cvtsi32_si128(int(*p)); }
inline __m128i load4(const quint32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(quint32* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// A box blur of radius r along the rows of the box; the box grows by r
// across. Each row is copied into `line` with 2r + 1 clear pixels on either
// side, so the window slides without tests at the ends.
void rowsPassVec(quint32* bits, int W, int stride, int r, Box& box, std::vector<quint32>& line) {
  const __m128 f = _mm_set1_ps(1.0f / float(2 * (2 * r + 1)));
  const int base = box.x0 - 2 * r - 1;  // the x of line[0]
  const int n = box.x1 - box.x0;
  line.assign(std::size_t(n + 4 * r + 2), 0);
  const int lo = std::max(0, box.x0 - r), hi = std::min(W, box.x1 + r);
  for (int y = box.y0; y < box.y1; ++y) {
    quint32* px = bits + std::ptrdiff_t(y) * stride;
    std::copy(px + box.x0, px + box.x1, line.begin() + (box.x0 - base));
    auto in = [&](int x) { return line.data() + (x - base); };  // pixel x as it was
    // The window of lo - 1, counted twice, plus one.
    __m128i s = _mm_set1_epi32(1);
    for (int x = lo - 1 - r; x <= lo - 1 + r; ++x) s = _mm_add_epi32(s, twiceDiff1(load1(in(x)), _mm_setzero_si128()));
    int x = lo;
    for (; x + 4 <= hi; x += 4) {
      __m128i d[4];
      twiceDiff4(load4(in(x + r)), load4(in(x - r - 1)), d);
      const __m128i s0 = _mm_add_epi32(s, d[0]), s1 = _mm_add_epi32(s0, d[1]);
      const __m128i s2 = _mm_add_epi32(s1, d[2]);
      s = _mm_add_epi32(s2, d[3]);
      store4(px + x, pack4(mean(s0, f), mean(s1, f), mean(s2, f), mean(s, f)));
    }
    for (; x < hi; ++x) {
      s = _mm_add_epi32(s, twiceDiff1(load1(in(x + r)), load1(in(x - r - 1))));
      px[x] = pack1(mean(s, f));
    }
  }
  box.x0 = lo, box.x1 = hi;
}

// The same down the columns of the box, all its columns at once row by row;
// the box grows by r up and down. The rows the window still needs after they
// were overwritten wait in a ring of r + 1 rows.
void columnsPassVec(quint32* bits, int H, int stride, int r, Box& box, std::vector<__m128i>& sums,
                    std::vector<quint32>& ring) {
  const __m128 f = _mm_set1_ps(1.0f / float(2 * (2 * r + 1)));
  const int x0 = box.x0, n = box.x1 - box.x0;
  const int lo = std::max(0, box.y0 - r), hi = std::min(H, box.y1 + r);
  const int held = std::min(r + 1, hi - lo);  // a box taller than the rows never drops one
  sums.assign(std::size_t(n), _mm_set1_epi32(1));
  ring.resize(std::size_t(n) * std::size_t(held));
  auto row = [&](int y) { return bits + std::ptrdiff_t(y) * stride + x0; };
  const __m128i zero = _mm_setzero_si128();
  // The window of lo - 1: rows of the box not yet overwritten.
  for (int y = std::max(box.y0, lo - 1 - r); y < std::min(box.y1, lo + r); ++y) {
    const quint32* p = row(y);
    for (int x = 0; x < n; ++x) sums[std::size_t(x)] = _mm_add_epi32(sums[std::size_t(x)], twiceDiff1(load1(p + x), zero));
  }
  static const quint32 clearRow[4] = {};
  for (int y = lo; y < hi; ++y) {
    const int in = y + r, out = y - r - 1;
    const bool adds = in >= box.y0 && in < box.y1, subs = out >= box.y0 && out < box.y1;
    const bool keeps = y >= box.y0 && y < box.y1;  // to be taken out later
    const quint32* a = adds ? row(in) : clearRow;
    const std::size_t slot = std::size_t(y % held) * std::size_t(n);
    const quint32* b = subs ? ring.data() + slot : clearRow;  // row `out`, as it was
    const int step = adds ? 1 : 0, bstep = subs ? 1 : 0;  // a clear row is read at one place
    quint32* p = row(y);
    __m128i* sm = sums.data();
    int x = 0;
    for (; x + 4 <= n; x += 4) {
      if (adds || subs) {
        __m128i d[4];
        twiceDiff4(load4(a + x * step), load4(b + x * bstep), d);
        for (int k = 0; k < 4; ++k) sm[x + k] = _mm_add_epi32(sm[x + k], d[k]);
      }
      if (keeps) store4(ring.data() + slot + std::size_t(x), load4(p + x));
      store4(p + x, pack4(mean(sm[x], f), mean(sm[x + 1], f), mean(sm[x + 2], f), mean(sm[x + 3], f)));
    }
    for (; x < n; ++x) {
      if (adds || subs) sm[x] = _mm_add_epi32(sm[x], twiceDiff1(load1(a + x * step), load1(b + x * bstep)));
      if (keeps) ring[slot + std::size_t(x)] = p[x];
      p[x] = pack1(mean(sm[x], f));
    }
  }
  box.y0 = lo, box.y1 = hi;
}
#endif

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
#if defined(__SSE2__)
  std::vector<__m128i> vsums;
  Box box = contentBox(bits, W, H, stride);
  if (box.empty()) return;  // a clear picture stays clear
#endif
  for (int pass = 0; pass < n; ++pass) {
    int r = ((pass < m ? wl : wu) - 1) / 2;
    if (r <= 0) continue;
#if defined(__SSE2__)
    if (2 * r + 1 <= kMaxWin) {
      rowsPassVec(bits, W, stride, r, box, line);
      columnsPassVec(bits, H, stride, r, box, vsums, ring);
      continue;
    }
#endif
    if (2 * r + 1 <= kMaxWin) {
      rowsPass<ByReciprocal>(bits, W, H, stride, r, line);
      columnsPass<ByReciprocal>(bits, W, H, stride, r, sums, ring);
    } else {
      rowsPass<ByDivision>(bits, W, H, stride, r, line);
      columnsPass<ByDivision>(bits, W, H, stride, r, sums, ring);
    }
#if defined(__SSE2__)
    box = Box{std::max(0, box.x0 - r), std::max(0, box.y0 - r), std::min(W, box.x1 + r), std::min(H, box.y1 + r)};
#endif
  }
}

}  // namespace ui
