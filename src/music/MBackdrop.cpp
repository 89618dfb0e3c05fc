#include "music/MBackdrop.h"

#include <QPainter>
#include <QPainterPath>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <immintrin.h>
#include <vector>

#include "core/AppVm.h"
#include "core/Net.h"
#include "music/MEqualizer.h"
#include "music/MFrames.h"
#include "music/MIcons.h"
#include "music/MusicModels.h"
#include "music/MusicPlayer.h"
#include "shell/Client.h"
#include "shell/ImgCache.h"
#include "shell/SvgDoc.h"
#include "shell/SvgDraw.h"
#include "ui/Frame.h"

namespace music {

using namespace ui;

namespace {

// The blurred cover is made with its longer side this many pixels: the blur
// leaves nothing finer to keep.
constexpr double kBlurSide = 96;

void drawPlaceholder(QPainter& p, const QRectF& r) {
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, argb(0xFF3A3F66));
  g.setColorAt(1, argb(0xFF1B1E33));
  p.fillRect(r, g);
  QString svg = MI::note();
  svg.replace(QStringLiteral("currentColor"), QStringLiteral("#FFFFFF"));
  if (auto doc = shell::parseSvg(svg)) {
    // The note keeps its size against the cover the placeholder stands for.
    const double side = std::min(r.width(), r.height()) * 22.0 / 50.0;
    p.save();
    p.setOpacity(0.5);
    shell::SVGDraw::draw(*doc, p, QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side));
    p.restore();
  }
}

}  // namespace

QString MBlurBG::key(const QString& id, int cv, QSizeF size, double scale, double radius) {
  const auto path = coverPath(id, cv);
  return QStringLiteral("blur:%1:%2x%3:%4:%5")
      .arg(path ? *path : QStringLiteral("none"))
      .arg(qRound(size.width()))
      .arg(qRound(size.height()))
      .arg(scale)
      .arg(radius);
}

QImage MBlurBG::render(const QImage& cover, QSizeF size, double scale, double radius) {
  if (size.width() < 1 || size.height() < 1) return {};
  const double k = std::max(size.width(), size.height()) / kBlurSide;  // points per small pixel
  const QSize small(std::max(1, qRound(size.width() / k)), std::max(1, qRound(size.height() / k)));
  QImage img(small, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // The cover fills the view, then grows by `scale` about the centre.
    const QSizeF box(small.width() * scale, small.height() * scale);
    const QPointF c(small.width() / 2.0, small.height() / 2.0);
    if (cover.isNull()) {
      drawPlaceholder(p, QRectF(c.x() - box.width() / 2, c.y() - box.height() / 2, box.width(), box.height()));
    } else {
      QSizeF s = QSizeF(cover.size()).scaled(box, Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height()), cover);
    }
  }
  blurImage(img, radius / k);
  return img;
}

View MBlurBG::body(Ctx<State>& c) const {
  const auto path = coverPath(id, cv);
  c.task(path.value_or(QString()), [c, path, net = shell::net(c)]() -> async::Task<void> {
    c.set(&State::cover, QImage());
    if (!path) co_return;
    QImage hit = shell::ImgCache::c().object(*path);
    if (hit.isNull()) {
      if (!net) co_return;
      auto fetch = net->bytes(*path, core::Net::Download::Picture);
      std::optional<QByteArray> bytes = co_await fetch;
      if (!bytes) co_return;
      const bool gone = co_await async::cancelled();
      if (gone) co_return;
      auto decoding = shell::ImgCache::decodeAsync(std::move(*bytes), 700);
      hit = co_await decoding;
      if (hit.isNull()) co_return;
      shell::ImgCache::put(*path, hit);
    }
    c.set(&State::cover, hit);
  });
  QImage cover = c->cover;
  if (cover.isNull() && path) cover = shell::ImgCache::c().object(*path);
  const QString ident = id;
  const int ver = path && !cover.isNull() ? cv : 0;  // until the cover is here, the placeholder
  const double sc = scale, rad = radius, op = opacity;
  const QColor under = ground;
  return GeometryReader([=](Size s) {
           const QSizeF size(s.w, s.h);
           const QString k = key(ident, ver, size, sc, rad);
           QString ck = k + QStringLiteral("@") + QString::number(op);
           if (under.isValid()) ck += QStringLiteral("@on") + QString::number(under.rgba(), 16);
           return Canvas(ck, [k, cover, ver, size, sc, rad, op, under](QPainter& p, Size) {
             QImage blurred = shell::ImgCache::c().object(k);
             if (blurred.isNull()) {
               blurred = render(ver > 0 ? cover : QImage(), size, sc, rad);
               if (blurred.isNull()) return;
               shell::ImgCache::put(k, blurred);
             }
             // Laid over its ground as the frame lays it: that ground, in
             // the frame's own pixel format, when the frame is one the
             // picture can be copied into.
             const auto* frame = p.device() && p.device()->devType() == QInternal::Image ? static_cast<const QImage*>(p.device()) : nullptr;
             const bool flat = under.isValid() && under.alpha() == 255 && p.opacity() == 1 &&
                               p.compositionMode() == QPainter::CompositionMode_SourceOver && frame &&
                               (frame->format() == QImage::Format_RGB32 || frame->format() == QImage::Format_ARGB32_Premultiplied);
             p.save();
             p.setOpacity(p.opacity() * op);
             p.setRenderHint(QPainter::SmoothPixmapTransform);
             // Placed on whole device pixels (the full player's backdrop), the
             // stretched picture is made once at the screen's pixels and then
             // copied: the same pixels, without stretching the small picture
             // again in every frame the aurora repaints over it.
             const QTransform& tr = p.worldTransform();
             const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
             auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-9; };
             const QSizeF px = size * dpr;
             if (tr.type() <= QTransform::TxTranslate && whole(tr.dx() * dpr) && whole(tr.dy() * dpr) && whole(px.width()) &&
                 whole(px.height())) {
               const QString sk = k + QStringLiteral("@px") + QString::number(dpr);
               const QString fk = sk + QStringLiteral("@on") + QString::number(under.rgba(), 16) + u'@' + QString::number(op) +
                                  u'@' + QString::number(flat ? int(frame->format()) : 0);
               QImage big = shell::ImgCache::c().object(flat ? fk : sk);
               if (big.isNull()) {
                 big = QImage(px.toSize(), QImage::Format_ARGB32_Premultiplied);
                 big.setDevicePixelRatio(dpr);
                 big.fill(Qt::transparent);
                 QPainter bp(&big);
                 bp.setRenderHints(p.renderHints());
                 bp.setCompositionMode(QPainter::CompositionMode_Source);
                 bp.drawImage(QRectF(QPointF(0, 0), size), blurred);
                 bp.end();
                 if (flat) {
                   // The ground, then the picture at its opacity, as the
                   // frame paints them: every pixel ends opaque, so the
                   // picture is copied into the frame rather than blended.
                   QImage laid(big.size(), frame->format());
                   laid.setDevicePixelRatio(dpr);
                   laid.fill(under);
                   QPainter lp(&laid);
                   lp.setRenderHints(p.renderHints());
                   lp.setOpacity(p.opacity());
                   lp.drawImage(QPointF(0, 0), big);
                   lp.end();
                   if (laid.format() == QImage::Format_ARGB32_Premultiplied) laid.reinterpretAsFormat(QImage::Format_RGB32);
                   big = laid;
                 }
                 shell::ImgCache::put(flat ? fk : sk, big);
               }
               if (flat) p.setOpacity(1);
               p.drawImage(QPointF(0, 0), big);
             } else {
               p.drawImage(QRectF(QPointF(0, 0), size), blurred);
             }
             p.restore();
           });
         })
      .clipped()
      .allowsHitTesting(false);
}

namespace {

// The wave's blobs and light bands, drawn at a quarter of the size and
// blurred: a blur of 34 points leaves nothing finer to see.
QImage waveLayer(QSizeF size, const QList<QColor>& c, double e, double t) {
  const double w = size.width(), h = size.height();
  const double pulse = e * (0.5 + 0.5 * std::sin(3 * t));
  const double q = 4;
  QImage layer(QSize(std::max(1, int(std::ceil(w / q))), std::max(1, int(std::ceil(h / q)))),
               QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter l(&layer);
    l.setRenderHint(QPainter::Antialiasing);
    l.scale(1 / q, 1 / q);
    l.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
      QColor col = c[i % 3];
      col.setAlphaF(0.8f);
      const double ew = w * (0.6 + 0.1 * std::sin(t / 7 + i)) * (1 + 0.08 * pulse);
      const double eh = h * (0.8 + 0.12 * std::cos(t / 8 + i)) * (1 + 0.08 * pulse);
      const double cx = w * (0.5 + 0.42 * std::sin(1.9 * i + t / (9 + 2.3 * i)));
      const double cy = h * (0.5 + 0.38 * std::cos(2.6 * i + t / (11 + 1.7 * i)));
      l.setBrush(col);
      l.drawEllipse(QPointF(cx, cy), ew / 2, eh / 2);
    }
    l.setBrush(Qt::NoBrush);
    for (int k = 0; k < 2; ++k) {
      const double phi = t * (0.32 + 0.12 * k) * (1 + 0.8 * e) + 2 * k;
      auto y = [&](double x) {
        return h * (0.5 + 0.14 * k) + 0.16 * h * (1 + 0.5 * pulse) * std::sin(phi + 5 * x / w) +
               0.05 * h * std::sin(1.7 * phi + 11 * x / w);
      };
      QPainterPath path;
      path.moveTo(-20, y(-20));
      for (double x = -12; x <= w + 20; x += 8) path.lineTo(x, y(x));
      l.setPen(QPen(withAlpha(Qt::white, 0.22), k == 0 ? 18 : 26));
      l.drawPath(path);
    }
  }
  blurImage(layer, 34 / q);
  return layer;
}

// The dark ground, the blurred layer enlarged over it, and the shade that
// darkens its lower part.
void layWave(QPainter& p, QSizeF size, const QImage& layer) {
  const double w = size.width(), h = size.height();
  p.fillRect(QRectF(0, 0, w, h), argb(0xFF0A0C1C));
  if (!layStretched(p, layer, size)) {
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, w, h), layer);
    p.restore();
  }
  QLinearGradient shade(QPointF(0, 0.4 * h), QPointF(0, h));
  shade.setColorAt(0, withAlpha(Qt::black, 0));
  shade.setColorAt(1, withAlpha(Qt::black, 0.38));
  // Above its start the shade is clear and leaves the pixels as they are:
  // only the part below, with a few points to spare, is filled.
  const double top = std::max(0.0, 0.4 * h - 4);
  p.fillRect(QRectF(0, top, w, h - top), shade);
}

}  // namespace

void MWaveBG::draw(QPainter& p, QSizeF size, const QList<QColor>& c, double e, double t) {
  if (size.width() < 1 || size.height() < 1 || c.size() < 3) return;
  layWave(p, size, waveLayer(size, c, e, t));
}

void MWaveBG::drawCut(QPainter& p, QSizeF size, double corner, const QList<QColor>& c, double e, double t) {
  if (size.width() < 1 || size.height() < 1 || c.size() < 3) return;
  const QImage layer = waveLayer(size, c, e, t);
  paintCut(p, size, corner, [&](QPainter& g) { layWave(g, size, layer); });
}

View MWaveBG::body() const {
  const QList<QColor> cs = colors;
  const double e = energy;
  const double r = corner;
  return MTimeline{kHomeFrameMs, run, [cs, e, r](double t) {
                     QString key = QStringLiteral("wave:%1:%2").arg(t, 0, 'f', 3).arg(e);
                     for (const QColor& c : cs) key += ':' + c.name(QColor::HexArgb);
                     if (r < 0) return Canvas(key, [cs, e, t](QPainter& p, Size s) { draw(p, QSizeF(s.w, s.h), cs, e, t); });
                     return Canvas(
                         key + QStringLiteral(":cut%1").arg(r),
                         [cs, e, t, r](QPainter& p, Size s) { drawCut(p, QSizeF(s.w, s.h), r, cs, e, t); }, RoundedRectangle(r));
                   },
                   true};
}

double beatNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double beatPulse(bool playing, const MBeat* beat, double t, double now) {
  if (!playing) return 0;
  if (beat) beat->want(now);
  if (beat && now - beat->lastFeed() < 0.35) return std::clamp(double(beat->level()), 0.0, 1.0);
  const double h = 0.5 + 0.5 * std::sin(2 * M_PI * 2.05 * t);
  return 0.6 * h * h * h;
}

void MAurora::draw(QPainter& p, QSizeF size, const MColors& c, double f, double t) {
  const double W = size.width(), H = size.height();
  const double M = std::max(W, H);
  p.setRenderHint(QPainter::Antialiasing);
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 6; ++i) {
    p.save();
    const double base = 0.28 + 0.24 * f;
    const double o = std::min(i < 4 ? base : 0.75 * base, 1.0);
    const double x = W * (0.5 + 0.08 * std::sin(0.23 * t + i) + 0.46 * std::sin(1.9 * i + (1 + 0.19 * i) * 0.07 * t));
    const double y = H * (0.5 + 0.08 * std::cos(2 * i + 0.19 * t) + 0.44 * std::cos(2.4 * i + (1 + 0.27 * i) * 0.06 * t));
    p.translate(x, y);
    const double rad = (i % 2 == 1) ? 0.9 * i + 0.05 * t : 0.9 * i - 0.05 * t;
    p.rotate(rad * 180 / M_PI);
    p.scale(1.7 + 0.5 * std::sin(0.13 * t + i) + 0.35 * f, 1);
    const double R = (1 + 0.16 * f) * M * (0.34 + 0.05 * (i % 4));
    const QColor col = c[i % 3].color();
    QRadialGradient g(QPointF(0, 0), R);
    g.setColorAt(0, withAlpha(col, o));
    g.setColorAt(0.45, withAlpha(col, o / 2));
    g.setColorAt(1, withAlpha(col, 0));
    p.setBrush(g);
    p.drawEllipse(QPointF(0, 0), R, R);
    p.restore();
  }
}

namespace {

// Enlarging 4 times, as Qt's raster engine samples: the source position of
// device pixel `l` (counted from the picture's left or top edge) in 16.16
// fixed point, with the engine's 1/65536 offset; the two source pixels
// either side (held at the edges) and the 8-bit weight of the second.
constexpr int kEnlarge = 4;
struct Tap {
  int i1, i2;
  quint32 w;
};
Tap tapOf(int l, int n) {
  constexpr int step = 65536 / kEnlarge;
  const int f = step * l + step / 2 - 32768 - 1;
  Tap t{f >> 16, 0, quint32(f & 0xffff) >> 8};
  if (t.i1 < 0)
    t.i1 = t.i2 = 0;
  else if (t.i1 >= n - 1)
    t.i1 = t.i2 = n - 1;
  else
    t.i2 = t.i1 + 1;
  return t;
}

// x · a / 255 on each byte, rounded as Qt rounds it.
inline quint32 byteMul(quint32 x, quint32 a) {
  quint32 t = (x & 0xff00ff) * a;
  t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return x | t;
}

// One device pixel: the row `v` (the two source rows already weighed, four
// 16-bit channels a pixel) weighed across, then laid over `d` at `alpha`.
inline void layOne(quint32& d, const quint16* v, const Tap& x, quint32 alpha) {
  const quint16* a = v + 4 * x.i1;
  const quint16* b = v + 4 * x.i2;
  quint32 s = 0;
  for (int ch = 0; ch < 4; ++ch) s |= ((a[ch] * (256 - x.w) + b[ch] * x.w) >> 8) << (8 * ch);
  s = byteMul(s, alpha);
  d = s + byteMul(d, 255 - (s >> 24));
}

// byteMul on sixteen 16-bit channels.
__attribute__((target("avx2"))) inline __m256i mul(__m256i x, __m256i a, __m256i round) {
  const __m256i t = _mm256_mullo_epi16(x, a);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), round), 8);
}

// Source pixels [from, to) of two rows weighed together (the second by
// `w` of 256), as 16-bit channels into `row`.
__attribute__((target("avx2"))) void weighRows(quint16* row, const uchar* s1, const uchar* s2, int from, int to, quint32 w) {
  const __m256i w2 = _mm256_set1_epi16(short(w)), w1 = _mm256_set1_epi16(short(256 - w));
  int i = 4 * from;
  const int end = 4 * to;
  for (; i + 16 <= end; i += 16) {
    const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + i)));
    const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s2 + i)));
    const __m256i v = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, w1), _mm256_mullo_epi16(b, w2)), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), v);
  }
  for (; i < end; ++i) row[i] = quint16((s1[i] * (256 - w) + s2[i] * w) >> 8);
}

// Source pixel j of a weighed row, its four 16-bit channels in each quarter
// of a register.
__attribute__((target("avx2"))) inline __m256i sourcePixel(const quint16* v, int j) {
  long long x;
  std::memcpy(&x, v + 4 * j, 8);
  return _mm256_set1_epi64x(x);
}

// Four frame pixels as 16-bit channels.
__attribute__((target("avx2"))) inline __m256i under(const quint32* at) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

// The four device pixels between source pixels a and b (weighed by w0, w1),
// at alpha `va`, laid over `below` (16-bit channels in and out).
__attribute__((target("avx2"))) inline __m256i layQuad(__m256i a, __m256i b, __m256i below, __m256i w0, __m256i w1,
                                                       __m256i va, __m256i round, __m256i full, __m256i alphas) {
  __m256i s = _mm256_add_epi16(_mm256_mullo_epi16(a, w0), _mm256_mullo_epi16(b, w1));
  s = mul(_mm256_srli_epi16(s, 8), va, round);
  return _mm256_add_epi16(s, mul(below, _mm256_sub_epi16(full, _mm256_shuffle_epi8(s, alphas)), round));
}

// Four device pixels at a time, between the same two source pixels: those
// `from` to `to` (source pixel pairs), laying from `d` on. `w0`/`w1` are the
// four weights of the first and second source pixel, one per channel.
__attribute__((target("avx2"))) void layQuads(quint32* d, const quint16* v, int from, int to, const quint16 (&w0)[16],
                                              const quint16 (&w1)[16], quint32 alpha) {
  const __m256i vw0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w0));
  const __m256i vw1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w1));
  const __m256i va = _mm256_set1_epi16(short(alpha)), round = _mm256_set1_epi16(0x80), full = _mm256_set1_epi16(255);
  // The alpha word of each pixel copied over its four channels.
  const __m256i alphas = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6, 7, 14, 15,
                                          14, 15, 14, 15, 14, 15);
  int j = from;
  // Two quads at a time: they share a source pixel, and their eight pixels
  // are packed and stored together.
  for (; j + 2 <= to; j += 2, d += 8) {
    const __m256i a = sourcePixel(v, j), b = sourcePixel(v, j + 1), c = sourcePixel(v, j + 2);
    const __m256i first = layQuad(a, b, under(d), vw0, vw1, va, round, full, alphas);
    const __m256i second = layQuad(b, c, under(d + 4), vw0, vw1, va, round, full, alphas);
    // (packing interleaves the halves of the two quads: put them in order)
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), packed);
  }
  if (j < to) {
    const __m256i out = layQuad(sourcePixel(v, j), sourcePixel(v, j + 1), under(d), vw0, vw1, va, round, full, alphas);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(out, out), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(packed));
  }
}

// What four neighbouring device pixels of a stretched line read: the
// 16-bit channel where the source pixels they read start, the weights of
// their first and second source pixels (one per channel), and which 32-bit
// lanes of the four source pixels from there make their first and second
// source pixels.
struct StretchQuad {
  quint16 w0[16], w1[16];
  quint32 first[8], second[8];
  int at;
};

// The four pixels of `q` from the weighed source line `v`, laid over the
// four under them (16-bit channels in and out).
__attribute__((target("avx2"))) inline __m256i layStretchedQuad(const StretchQuad& q, const quint16* v, __m256i below, __m256i round,
                                                                __m256i full, __m256i alphas) {
  const __m256i four = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + q.at));
  const __m256i a = _mm256_permutevar8x32_epi32(four, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q.first)));
  const __m256i b = _mm256_permutevar8x32_epi32(four, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q.second)));
  const __m256i s = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q.w0))),
                                                       _mm256_mullo_epi16(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q.w1)))),
                                      8);
  return _mm256_add_epi16(s, mul(below, _mm256_sub_epi16(full, _mm256_shuffle_epi8(s, alphas)), round));
}

// One line of device pixels stretched from the weighed source line `v`:
// eight at a time, four by four as `quads` say, laid over `line`; the
// pixels past the last whole four as `at` (each pixel's first source
// pixel's first channel; the second follows it) and `w1` (the second's
// weight; the first gets 256 less) say.
__attribute__((target("avx2"))) void layStretchedLine(quint32* line, const quint16* v, const StretchQuad* quads, int n,
                                                      const int* at, const quint16* w1) {
  const __m256i round = _mm256_set1_epi16(0x80), full = _mm256_set1_epi16(255);
  // The alpha word of each pixel copied over its four channels.
  const __m256i alphas = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6, 7, 14, 15,
                                          14, 15, 14, 15, 14, 15);
  const int whole = n / 4;
  int k = 0;
  for (; k + 2 <= whole; k += 2) {
    quint32* d = line + 4 * k;
    const __m256i first = layStretchedQuad(quads[k], v, under(d), round, full, alphas);
    const __m256i second = layStretchedQuad(quads[k + 1], v, under(d + 4), round, full, alphas);
    // (packing interleaves the halves of the two quads: put them in order)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8));
  }
  if (k < whole) {
    quint32* d = line + 4 * k;
    const __m256i out = layStretchedQuad(quads[k], v, under(d), round, full, alphas);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(out, out), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(packed));
  }
  for (int i = 4 * whole; i < n; ++i) {
    const quint16* a = v + at[i];
    const quint32 w = w1[i];
    quint32 s = 0;
    for (int ch = 0; ch < 4; ++ch) s |= ((a[ch] * (256 - w) + a[4 + ch] * w) >> 8) << (8 * ch);
    line[i] = s + byteMul(line[i], 255 - (s >> 24));
  }
}

// The frame image a one-pass lay writes straight into, or null where only
// the painter can lay `small` (no AVX2, another source or frame format, a
// device that is not an image, or another composition mode).
QImage* oneRunFrame(QPainter& p, const QImage& small) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (!avx2 || small.isNull() || small.format() != QImage::Format_ARGB32_Premultiplied) return nullptr;
  QPaintDevice* dev = p.device();
  if (!dev || dev->devType() != QInternal::Image) return nullptr;
  auto* frame = static_cast<QImage*>(dev);
  if (frame->format() != QImage::Format_RGB32 && frame->format() != QImage::Format_ARGB32_Premultiplied) return nullptr;
  if (p.compositionMode() != QPainter::CompositionMode_SourceOver) return nullptr;
  return frame;
}

}  // namespace

bool layStretched(QPainter& p, const QImage& small, QSizeF size) {
  QImage* frame = oneRunFrame(p, small);
  if (!frame || p.opacity() != 1) return false;
  const QTransform m = p.deviceTransform();
  if (m.type() > QTransform::TxScale || m.m11() <= 0 || m.m22() <= 0) return false;
  const int sw = small.width(), sh = small.height();
  if (size.width() <= 0 || size.height() <= 0) return false;
  // The rectangle in device pixels: whole pixels, so every pixel in it is
  // covered whole and one span runs across each line.
  const QRectF box = m.mapRect(QRectF(QPointF(0, 0), size));
  auto whole = [](double v, int& out) {
    if (v != std::round(v) || std::abs(v) > 1e6) return false;
    out = int(v);
    return true;
  };
  int x0, y0, x1, y1;
  if (!whole(box.left(), x0) || !whole(box.top(), y0) || !whole(box.right(), x1) || !whole(box.bottom(), y1)) return false;
  if (x1 - x0 > 1024 || x1 <= x0 || y1 <= y0) return false;
  QRect area(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
  area &= frame->rect();
  if (p.hasClipping()) {
    const QPainterPath clip = p.clipPath();
    QPainterPath rect;
    rect.addRect(clip.boundingRect());
    if (!(clip == rect)) return false;
    const QRectF r = m.mapRect(p.clipBoundingRect());
    int cx0, cy0, cx1, cy1;
    if (!whole(r.left(), cx0) || !whole(r.top(), cy0) || !whole(r.right(), cx1) || !whole(r.bottom(), cy1)) return false;
    area &= QRect(QPoint(cx0, cy0), QPoint(cx1 - 1, cy1 - 1));
  }
  if (area.isEmpty()) return true;
  // Each line's span must start where the rectangle does: where it starts
  // decides every sample along it.
  if (area.left() != x0 || area.right() != x1 - 1) return false;
  // The engine's mapping from device pixels back to the picture (the
  // painter's, scaled from the picture's pixels to the rectangle, nudged by
  // 1/65536 as it nudges it, computed in the same steps), and its samples
  // in 16.16 fixed point, half a pixel back, stepping from each line's
  // first pixel.
  QTransform copy = m;
  copy.scale(size.width() / sw, size.height() / sh);
  QTransform delta;
  delta.translate(1.0 / 65536, 1.0 / 65536);
  const QTransform inv = (delta * copy).inverted();
  if (inv.m21() != 0 || inv.m12() != 0) return false;  // (no shear: every line starts alike)
  const double cx = x0 + 0.5;
  const int fdx = int(inv.m11() * 65536);
  // Four neighbouring pixels read at most four source pixels from their
  // first one only while each source pixel covers more than one and a half
  // device pixels.
  if (fdx <= 0 || 3 * qint64(fdx) >= 2 * 65536) return false;
  const int fx = int((inv.m21() * (area.top() + 0.5) + inv.m11() * cx + inv.dx()) * 65536) - 32768;
  const int n = x1 - x0;
  std::vector<int> at(static_cast<std::size_t>(n));
  std::vector<quint16> w1(static_cast<std::size_t>(n));
  int sx0 = sw, sx1 = 0;
  for (int i = 0; i < n; ++i) {
    const int f = fx + i * fdx;
    int i1 = f >> 16;
    quint16 w = quint16((f & 0xffff) >> 8);
    // Held at the edges: both samples the edge pixel.
    if (i1 < 0) {
      i1 = 0;
      w = 0;
    } else if (i1 >= sw - 1) {
      i1 = sw - 1;
      w = 0;
    }
    at[std::size_t(i)] = 4 * i1;
    w1[std::size_t(i)] = w;
    sx0 = std::min(sx0, i1);
    sx1 = std::max(sx1, std::min(i1 + 2, sw));
  }
  std::vector<StretchQuad> quads(std::size_t(n / 4));
  for (int k = 0; k < n / 4; ++k) {
    StretchQuad& q = quads[std::size_t(k)];
    q.at = at[std::size_t(4 * k)];
    for (int j = 0; j < 4; ++j) {
      const std::size_t i = std::size_t(4 * k + j);
      const quint32 o = quint32(at[i] - q.at) / 4;
      q.first[2 * j] = 2 * o;
      q.first[2 * j + 1] = 2 * o + 1;
      q.second[2 * j] = 2 * o + 2;
      q.second[2 * j + 1] = 2 * o + 3;
      for (int ch = 0; ch < 4; ++ch) {
        q.w0[4 * j + ch] = quint16(256 - w1[i]);
        q.w1[4 * j + ch] = w1[i];
      }
    }
  }
  // A weighed line, with room past its end for reading four pixels from
  // its last one.
  std::vector<quint16> row(std::size_t(sw) * 4 + 16, 0);
  const uchar* bits = small.constBits();
  const qsizetype sbpl = small.bytesPerLine();
  uchar* out = const_cast<uchar*>(frame->constBits());
  const qsizetype bpl = frame->bytesPerLine();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const int fy = int((inv.m22() * (y + 0.5) + inv.m12() * cx + inv.dy()) * 65536) - 32768;
    int r1 = fy >> 16, r2;
    if (r1 < 0)
      r1 = r2 = 0;
    else if (r1 >= sh - 1)
      r1 = r2 = sh - 1;
    else
      r2 = r1 + 1;
    weighRows(row.data(), bits + r1 * sbpl, bits + r2 * sbpl, sx0, sx1, quint32(fy & 0xffff) >> 8);
    layStretchedLine(reinterpret_cast<quint32*>(out + y * bpl) + x0, row.data(), quads.data(), n, at.data(), w1.data());
  }
  return true;
}

bool MAurora::layEnlarged(QPainter& p, const QImage& small) {
  QImage* frame = oneRunFrame(p, small);
  if (!frame || p.opacity() <= 0) return false;
  const double dpr = frame->devicePixelRatio();
  if (small.devicePixelRatio() != dpr) return false;
  const QTransform& tr = p.worldTransform();
  if (tr.type() > QTransform::TxTranslate) return false;
  auto whole = [](double v, int& out) {
    const double r = std::round(v);
    if (std::abs(v - r) > 1e-9 || std::abs(r) > 1e8) return false;
    out = int(r);
    return true;
  };
  int ox, oy;
  if (!whole(tr.dx() * dpr, ox) || !whole(tr.dy() * dpr, oy)) return false;
  QRect area(ox, oy, small.width() * kEnlarge, small.height() * kEnlarge);
  area &= frame->rect();
  if (p.hasClipping()) {
    // A rectangle of whole device pixels only: anything else covers some
    // pixels in part, which only the engine knows how to blend.
    // (The clip's path comes in whole points, its bounding rectangle as set.)
    const QPainterPath clip = p.clipPath();
    QPainterPath box;
    box.addRect(clip.boundingRect());
    if (!(clip == box)) return false;
    const QRectF r = p.clipBoundingRect();
    int x0, y0, x1, y1;
    if (!whole((r.left() + tr.dx()) * dpr, x0) || !whole((r.top() + tr.dy()) * dpr, y0) ||
        !whole((r.right() + tr.dx()) * dpr, x1) || !whole((r.bottom() + tr.dy()) * dpr, y1))
      return false;
    area &= QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
  }
  if (area.isEmpty()) return true;
  // The engine's opacity in whole 1/256 (cut, not rounded), then as a byte.
  const quint32 alpha = quint32(255 * int(p.opacity() * 256)) >> 8;
  const int sw = small.width(), sh = small.height();
  // Device pixels [qa, qb) (from the picture's edge) lie four by four
  // between the same two source pixels, at the same four weights.
  const Tap first = tapOf(2, sw);
  quint16 w0[16], w1[16];
  for (int i = 0; i < 4; ++i) {
    const quint32 w = tapOf(2 + i, sw).w;
    for (int ch = 0; ch < 4; ++ch) {
      w0[4 * i + ch] = quint16(256 - w);
      w1[4 * i + ch] = quint16(w);
    }
  }
  const int lx0 = area.left() - ox, lx1 = area.right() + 1 - ox;
  const int qa = std::max(2, (lx0 - 2 + 3) / 4 * 4 + 2);  // the first quad starting at or after lx0
  const int qEnd = 2 + 4 * (sw - 1 - first.i1);           // past the last quad with two source pixels
  const int qb = std::max(qa, std::min(qEnd, qa + (lx1 - qa) / 4 * 4));
  std::vector<Tap> taps(std::size_t(lx1 - lx0));
  for (int lx = lx0; lx < lx1; ++lx) taps[std::size_t(lx - lx0)] = tapOf(lx, sw);
  // Only the source columns the laid pixels read.
  const int sx0 = taps.front().i1, sx1 = taps.back().i2 + 1;
  std::vector<quint16> row(std::size_t(sw) * 4 + 4);
  const uchar* bits = small.constBits();
  const qsizetype sbpl = small.bytesPerLine();
  // The frame's own pixels, written as the engine writes them while it
  // paints (no copy of a shared image).
  uchar* out = const_cast<uchar*>(frame->constBits());
  const qsizetype bpl = frame->bytesPerLine();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const Tap ty = tapOf(y - oy, sh);
    const uchar* s1 = bits + ty.i1 * sbpl;
    const uchar* s2 = bits + ty.i2 * sbpl;
    weighRows(row.data(), s1, s2, sx0, sx1, ty.w);
    // Device pixel x of this line is lx = x - ox from the picture's edge.
    auto* line = reinterpret_cast<quint32*>(out + y * bpl);
    for (int lx = lx0; lx < std::min(qa, lx1); ++lx) layOne(line[ox + lx], row.data(), taps[std::size_t(lx - lx0)], alpha);
    if (qb > qa) layQuads(line + ox + qa, row.data(), (qa - 2) / 4 + first.i1, (qb - 2) / 4 + first.i1, w0, w1, alpha);
    for (int lx = std::max(qa, qb); lx < lx1; ++lx) layOne(line[ox + lx], row.data(), taps[std::size_t(lx - lx0)], alpha);
  }
  return true;
}

View MAurora::body(Ctx<State>& c) const {
  auto* mp = c.env().object<MusicPlayer>();
  const MBeat* beat = mp ? mp->beat : nullptr;
  const MColors cs = colors;
  const bool playing = run;
  // Frames are painted one at a time, so one picture serves them all.
  const std::shared_ptr<Drawn> buf = c->buf;
  return MTimeline{kPlayerFrameMs, run, [cs, beat, playing, buf](double t) {
                     const double f = beatPulse(playing, beat, t, beatNow());
                     QString key = QStringLiteral("aurora:%1:%2").arg(t, 0, 'f', 3).arg(f, 0, 'f', 3);
                     for (const MHsb& h : cs) key += QStringLiteral(":%1,%2,%3").arg(h.h).arg(h.s).arg(h.b);
                     return Canvas(key,
                                   [cs, f, t, buf](QPainter& p, Size s) {
                                     // A quarter of the size in points, at the screen's scale.
                                     const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
                                     const QSizeF q(std::ceil(s.w / 4), std::ceil(s.h / 4));
                                     Drawn& d = *buf;
                                     QImage& img = d.img;
                                     const QSize px = (q * dpr).toSize();
                                     if (img.size() != px || img.devicePixelRatio() != dpr) {
                                       img = QImage(px, QImage::Format_ARGB32_Premultiplied);
                                       d.t = -1;
                                       if (img.isNull()) return;
                                       img.setDevicePixelRatio(dpr);
                                     }
                                     if (d.t != t || d.f != f || d.colors != cs || d.size != q) {
                                       img.fill(Qt::transparent);
                                       {
                                         QPainter ip(&img);
                                         MAurora::draw(ip, q, cs, f, t);
                                       }
                                       d.t = t;
                                       d.f = f;
                                       d.colors = cs;
                                       d.size = q;
                                     }
                                     // Enlarged and laid in one pass where that
                                     // lays exactly what the engine would.
                                     if (img.width() * 4 == qRound(q.width() * 4 * dpr) &&
                                         img.height() * 4 == qRound(q.height() * 4 * dpr) && MAurora::layEnlarged(p, img))
                                       return;
                                     p.save();
                                     p.setRenderHint(QPainter::SmoothPixmapTransform);
                                     p.drawImage(QRectF(0, 0, q.width() * 4, q.height() * 4), img);
                                     p.restore();
                                   });
                   }};
}

View blurredRect(QColor color, double w, double h, double corner, double radius) {
  // The margin a blur paints beyond its frame.
  const double m = radius * 2 + 2;
  const QString key = QStringLiteral("blurrect:%1:%2x%3:%4:%5")
                          .arg(color.rgba(), 8, 16, QChar('0'))
                          .arg(w)
                          .arg(h)
                          .arg(corner)
                          .arg(radius);
  return Canvas(key,
                [=](QPainter& p, Size) {
                  // The layer a blur would make: at the painter's scale, its
                  // corner on a whole device pixel while only moved.
                  const QTransform& t = p.worldTransform();
                  const double s = p.device() ? p.device()->devicePixelRatioF() : 1;
                  double k = s * std::sqrt(std::abs(t.determinant()));
                  if (k <= 0) k = s;
                  QRectF area(0, 0, w + 2 * m, h + 2 * m);
                  if (t.type() <= QTransform::TxTranslate) {
                    const double x0 = std::floor((area.left() + t.dx()) * s), y0 = std::floor((area.top() + t.dy()) * s);
                    const double x1 = std::ceil((area.right() + t.dx()) * s), y1 = std::ceil((area.bottom() + t.dy()) * s);
                    area = QRectF(x0 / s - t.dx(), y0 / s - t.dy(), (x1 - x0) / s, (y1 - y0) / s);
                  }
                  const QSize px(std::max(1, int(std::ceil(area.width() * k))), std::max(1, int(std::ceil(area.height() * k))));
                  // The picture differs by scale and by where the rectangle
                  // falls within the layer's first device pixel.
                  auto num = [](double v) { return QString::number(v, 'g', 17); };
                  const QString id = key + u'@' + num(k) + u':' + num(-area.left()) + u',' + num(-area.top()) + u':' +
                                     QString::number(px.width()) + u'x' + QString::number(px.height()) + u':' +
                                     QString::number(int(p.renderHints()));
                  QImage img = shell::ImgCache::c().object(id);
                  if (img.isNull()) {
                    img = QImage(px, QImage::Format_ARGB32_Premultiplied);
                    img.setDevicePixelRatio(k);
                    img.fill(Qt::transparent);
                    {
                      QPainter lp(&img);
                      lp.setRenderHints(p.renderHints());
                      lp.translate(-area.topLeft());
                      lp.translate(m, m);
                      lp.fillPath(RoundedRectangle(corner).path(QRectF(0, 0, w, h)), QBrush(color));
                    }
                    blurImage(img, radius * img.devicePixelRatio());
                    shell::ImgCache::put(id, img);
                  }
                  p.drawImage(area.topLeft(), img);
                })
      .frame(w + 2 * m, h + 2 * m)
      .frame(w, h);
}

View glass(View v, const Shape& shape) {
  const LinearGradient sheen{.stops = {{0, withAlpha(Qt::white, 0.26)}, {0.5, withAlpha(Qt::white, 0.05)}, {1, withAlpha(Qt::white, 0.12)}},
                             .start = UnitPoint::topLeading(),
                             .end = UnitPoint::bottomTrailing()};
  const LinearGradient rim{.stops = {{0, withAlpha(Qt::white, 0.62)}, {0.5, withAlpha(Qt::white, 0.08)}, {1, withAlpha(Qt::white, 0.3)}},
                           .start = UnitPoint::topLeading(),
                           .end = UnitPoint::bottomTrailing()};
  // The frosted material: without a live backdrop blur, a faint veil of
  // white over what lies behind.
  return v.background(shape, withAlpha(Qt::white, 0.07))
      .background(shape, sheen)
      // The rim only draws: a glass row of several buttons must pass every
      // click inside it to the button beneath.
      .overlay(shape.stroke(rim, 1).allowsHitTesting(false))
      .shadow(withAlpha(Qt::black, 0.22), 14, 0, 6);
}

namespace {

// The coverage of a rounded rectangle over the pixels along its edges and
// in its corners, for a frame on whole device pixels: the mask a clip to the
// shape draws there (its layer's edge, in the layer's pixels), made once
// for the last size, corner and scale asked for. Only the painting thread
// asks.
struct EdgeMask {
  QSize px;
  double corner = -1, k = 0;
  QRegion edge;
  std::vector<QImage> masks;  // one for each rectangle of the edge, in its order
};

const EdgeMask& edgeMask(QSizeF size, double corner, double k) {
  thread_local EdgeMask m;
  const QSize px(int(std::lround(size.width() * k)), int(std::lround(size.height() * k)));
  if (m.px == px && m.corner == corner && m.k == k) return m;
  m = EdgeMask{px, corner, k, QRegion(), {}};
  const Shape shape = RoundedRectangle(corner);
  const QRectF r(QPointF(0, 0), size);
  const auto reach = shape.cornerReach(r);
  // Whole pixels inside, a pixel of margin against rounding, the corners'
  // reach left out: what a clip's cut leaves as it is.
  const double x1 = r.right() * k, y1 = r.bottom() * k;
  const int ix0 = 1, ix1 = int(std::floor(x1)) - 1, iy0 = 1, iy1 = int(std::floor(y1)) - 1;
  QRegion inside;
  if (ix1 > ix0 && iy1 > iy0 && reach) {
    inside = QRegion(ix0, iy0, ix1 - ix0, iy1 - iy0);
    const auto& rx = *reach;
    auto cut = [&](int l, int t, int rr, int b) {
      if (rr > l && b > t) inside -= QRegion(l, t, rr - l, b - t);
    };
    const int far = 1 << 20;
    if (rx[0] > 0) cut(-far, -far, int(std::ceil(rx[0] * k)) + 1, int(std::ceil(rx[0] * k)) + 1);
    if (rx[1] > 0) cut(int(std::floor(x1 - rx[1] * k)) - 1, -far, far, int(std::ceil(rx[1] * k)) + 1);
    if (rx[2] > 0) cut(int(std::floor(x1 - rx[2] * k)) - 1, int(std::floor(y1 - rx[2] * k)) - 1, far, far);
    if (rx[3] > 0) cut(-far, int(std::floor(y1 - rx[3] * k)) - 1, int(std::ceil(rx[3] * k)) + 1, far);
  }
  m.edge = QRegion(QRect(QPoint(0, 0), px)) - inside;
  QImage mask(px, QImage::Format_ARGB32_Premultiplied);
  mask.fill(0u);
  {
    QPainter sp(&mask);
    sp.setClipRegion(m.edge);
    sp.setRenderHint(QPainter::Antialiasing);
    sp.scale(k, k);
    sp.fillPath(shape.path(r), Qt::black);
  }
  for (const QRect& e : m.edge) m.masks.push_back(mask.copy(e));
  return m;
}

}  // namespace

void paintCut(QPainter& p, QSizeF size, double corner, const std::function<void(QPainter&)>& paint) {
  QPaintDevice* dev = p.device();
  const QTransform& t = p.worldTransform();
  auto* frame = dev && dev->devType() == QInternal::Image ? static_cast<QImage*>(dev) : nullptr;
  const double k = dev ? dev->devicePixelRatioF() : 1.0;
  auto whole = [](double v) { return v == std::round(v) && std::abs(v) < 1e6; };
  const double fx0 = t.dx() * k, fy0 = t.dy() * k;
  bool direct = frame && (frame->format() == QImage::Format_ARGB32_Premultiplied || frame->format() == QImage::Format_RGB32) &&
                t.type() <= QTransform::TxTranslate && p.opacity() == 1 &&
                p.compositionMode() == QPainter::CompositionMode_SourceOver && whole(fx0) && whole(fy0) &&
                whole(size.width() * k) && whole(size.height() * k) && RoundedRectangle(corner).cornerReach(QRectF(QPointF(0, 0), size));
  // The pixels it may change: those of the painter's clip, a rectangle.
  QRect allowed = frame ? frame->rect() : QRect();
  if (direct && p.hasClipping()) {
    const QPainterPath clip = p.clipPath();
    QPainterPath box;
    box.addRect(clip.boundingRect());
    const QRectF d = p.deviceTransform().mapRect(p.clipBoundingRect());
    direct = clip == box && whole(d.left()) && whole(d.top()) && whole(d.right()) && whole(d.bottom());
    if (direct) allowed &= QRect(QPoint(int(d.left()), int(d.top())), QPoint(int(d.right()) - 1, int(d.bottom()) - 1));
  }
  if (!direct) {
    ui::drawCut(p, QString(), RoundedRectangle(corner), Size{size.width(), size.height()}, paint);
    return;
  }
  // The frame on whole device pixels: a clip to the shape would paint it
  // into a layer of exactly its pixels and multiply those along the edge by
  // the mask. Here it is painted straight onto the frame, and those pixels
  // then get that product laid over what lay under them before.
  const EdgeMask& m = edgeMask(size, corner, k);
  const QPoint at{int(fx0), int(fy0)};
  struct Spot {
    QRect in;        // frame pixels
    QPoint maskAt;   // the same in the mask's rectangle
    const QImage* mask;
    std::vector<quint32> under;
  };
  std::vector<Spot> spots;
  spots.reserve(std::size_t(m.edge.rectCount()));
  std::size_t i = 0;
  for (const QRect& e : m.edge) {
    const QImage* mask = &m.masks[i++];
    const QRect in = e.translated(at) & allowed;
    if (in.isEmpty()) continue;
    Spot s{in, in.topLeft() - at - e.topLeft(), mask, {}};
    s.under.reserve(std::size_t(in.width()) * std::size_t(in.height()));
    for (int y = in.top(); y <= in.bottom(); ++y) {
      const auto* line = reinterpret_cast<const quint32*>(frame->constScanLine(y));
      s.under.insert(s.under.end(), line + in.left(), line + in.left() + in.width());
    }
    spots.push_back(std::move(s));
  }
  paint(p);
  const quint32 opaque = frame->format() == QImage::Format_RGB32 ? 0xff000000u : 0u;
  for (const Spot& s : spots) {
    const quint32* under = s.under.data();
    for (int y = 0; y < s.in.height(); ++y) {
      // (bits() of a frame painted by an active painter: no copy is made)
      auto* line = reinterpret_cast<quint32*>(frame->bits() + qsizetype(s.in.top() + y) * frame->bytesPerLine()) + s.in.left();
      const auto* cover = reinterpret_cast<const quint32*>(s.mask->constScanLine(s.maskAt.y() + y)) + s.maskAt.x();
      for (int x = 0; x < s.in.width(); ++x, ++under) {
        const quint32 a = cover[x] >> 24;
        if (a == 255) continue;
        const quint32 src = a ? byteMul(line[x], a) : 0;
        const quint32 sa = src >> 24;
        line[x] = (sa == 255 ? src : src + byteMul(*under, 255 - sa)) | opaque;
      }
    }
  }
}

}  // namespace music
