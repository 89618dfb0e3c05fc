// Drawing elements (shapes, images, canvases) and drawing effects (clips,
// opacity, shadows, blur, transforms, masks), with the offscreen layers the
// effects need.
#include <QPainterPathStroker>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "ui/Animate.h"
#include "ui/Frame.h"
#include "ui/Impl.h"
#include "ui/State.h"

namespace ui {

// ---- Blur -------------------------------------------------------------------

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

// ---- Kept layers ---------------------------------------------------------------

// The layers effects keep on their nodes (a photo clipped to its circle, a
// blurred glow). In a long scroll view that builds all its rows each row
// keeps its own, so together they are bounded: over the bound, the layers
// shown longest ago are let go and made again when next shown.
struct KeptLayer {
  quint64 sig = 0;  // 0: let go
  QRectF area;
  QImage img, shadow;
  quint64 used = 0;
  qint64 bytes() const { return img.sizeInBytes() + shadow.sizeInBytes(); }
};

namespace {

struct LayerBound {
  std::mutex mu;
  std::vector<std::weak_ptr<KeptLayer>> kept;
  qint64 bytes = 0, limit = 64ll << 20;
  quint64 tick = 0;
};

LayerBound& layerBound() {
  static LayerBound* b = new LayerBound;  // painting may outlive static destruction order
  return *b;
}

void touch(KeptLayer& k) {
  LayerBound& b = layerBound();
  std::lock_guard lock(b.mu);
  k.used = ++b.tick;
}

// Counts a layer just kept, letting older ones go while over the bound.
void keep(const std::shared_ptr<KeptLayer>& k) {
  LayerBound& b = layerBound();
  std::lock_guard lock(b.mu);
  k->used = ++b.tick;
  b.kept.push_back(k);
  b.bytes += k->bytes();
  if (b.bytes <= b.limit) return;
  std::vector<std::shared_ptr<KeptLayer>> live;
  live.reserve(b.kept.size());
  for (auto& w : b.kept)
    if (auto s = w.lock(); s && s->sig) live.push_back(std::move(s));
  std::sort(live.begin(), live.end(), [](const auto& x, const auto& y) { return x->used > y->used; });
  b.kept.clear();
  b.bytes = 0;
  for (auto& s : live) {
    if (b.bytes + s->bytes() > b.limit && s != k) {
      *s = KeptLayer{};
      continue;
    }
    b.bytes += s->bytes();
    b.kept.push_back(s);
  }
}

}  // namespace

void setLayerBound(qint64 bytes) {
  LayerBound& b = layerBound();
  std::lock_guard lock(b.mu);
  b.limit = bytes;
}

qint64 keptLayerBytes() {
  LayerBound& b = layerBound();
  std::lock_guard lock(b.mu);
  qint64 n = 0;
  for (auto& w : b.kept)
    if (auto s = w.lock(); s && s->sig) n += s->bytes();
  return n;
}

// ---- Rasters kept by what they show ---------------------------------------------

namespace {

std::atomic<bool> g_keepRasters{true};

// Rasters by what decides their pixels, each a kept layer let go under the
// common bound; all go on a change of scale. `Key` compares the inputs in
// full (the hash only finds the candidates).
template <class Key>
class KeptByKey {
 public:
  // The raster kept for a key `same` accepts, or a null image.
  template <class Same>
  QImage find(quint64 h, const Same& same) {
    std::lock_guard lock(mu_);
    auto [from, to] = map_.equal_range(h);
    for (auto it = from; it != to;) {
      if (!it->second.second->sig) {  // let go under the bound
        it = map_.erase(it);
        continue;
      }
      if (same(it->second.first)) {
        touch(*it->second.second);
        return it->second.second->shadow;
      }
      ++it;
    }
    return {};
  }
  QImage find(quint64 h, const Key& key) {
    return find(h, [&](const Key& k) { return k == key; });
  }
  // Whether h was asked for before (each asking counts): rasters that may
  // never be asked for again are kept from their second time on, so one
  // made once does not cost a copy and push older ones out of the bound.
  bool again(quint64 h) {
    std::lock_guard lock(mu_);
    if (seen_.count(h)) return true;
    if (seen_.size() >= 4096) seen_.clear();
    seen_.insert(h);
    return false;
  }
  void put(quint64 h, Key key, QImage raster, double scale) {
    auto layer = std::make_shared<KeptLayer>(KeptLayer{h | 1, QRectF(), QImage(), std::move(raster)});
    {
      std::lock_guard lock(mu_);
      if (scale_ != scale) {
        map_.clear();
        scale_ = scale;
      }
      if (map_.size() > 4096) std::erase_if(map_, [](const auto& kv) { return !kv.second.second->sig; });
      map_.emplace(h, std::pair{std::move(key), layer});
    }
    keep(layer);
  }

 private:
  std::mutex mu_;
  std::unordered_multimap<quint64, std::pair<Key, std::shared_ptr<KeptLayer>>> map_;
  std::unordered_set<quint64> seen_;
  double scale_ = 0;
};

// A glow is all of its content's pixels (text, font, colour, scale and
// sub-pixel phase are in them), its colour and its blur: a row built anew
// for the same name finds its glow already made.
struct GlowKey {
  QImage content;
  QRgb color;
  double sigma;
  bool operator==(const GlowKey& o) const {
    return color == o.color && sigma == o.sigma && content.devicePixelRatio() == o.content.devicePixelRatio() &&
           content == o.content;
  }
};

KeptByKey<GlowKey>& glows() {
  static auto* g = new KeptByKey<GlowKey>;  // painting may outlive static destruction order
  return *g;
}

QImage makeGlow(const QImage& content, QColor color, double sigma) {
  QImage glow = content;
  {
    QPainter sp(&glow);
    sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    sp.fillRect(QRectF(0, 0, glow.width(), glow.height()), color);
  }
  blurImage(glow, sigma);
  return glow;
}

// The glow of `content` in `color`, blurred by sigma device pixels.
QImage glowOf(const QImage& content, QColor color, double sigma) {
  if (!g_keepRasters.load(std::memory_order_relaxed)) return makeGlow(content, color, sigma);
  const quint64 h = qHashMulti(qHashBits(content.constBits(), std::size_t(content.sizeInBytes())), content.width(),
                               content.height(), content.devicePixelRatio(), color.rgba(), sigma);
  GlowKey key{content, color.rgba(), sigma};
  if (QImage kept = glows().find(h, key); !kept.isNull()) return kept;
  QImage glow = makeGlow(content, color, sigma);
  glows().put(h, std::move(key), glow, content.devicePixelRatio());
  return glow;
}

// A clip's mask is its shape laid in the node's rectangle, seen through the
// layer's area at the layer's scale: photos in circles of one size, at the
// same sub-pixel phase, share one.
struct MaskKey {
  Shape shape;
  double w, h;
  QRectF area;
  double scale;
  bool operator==(const MaskKey& o) const {
    return w == o.w && h == o.h && area == o.area && scale == o.scale && shape.sameAs(o.shape);
  }
};

KeptByKey<MaskKey>& masks() {
  static auto* m = new KeptByKey<MaskKey>;  // painting may outlive static destruction order
  return *m;
}

// Transparent outside the shape: DestinationIn with it keeps only what the
// shape covers. Drawn into `into` (px in size), which it fills.
void drawMask(QImage& into, const QPainterPath& clip, const QRectF& area) {
  into.fill(Qt::transparent);
  QPainter sp(&into);
  sp.setRenderHint(QPainter::Antialiasing);
  sp.translate(-area.topLeft());
  sp.fillPath(clip, Qt::black);
}

QImage makeMask(const QPainterPath& clip, QSize px, double scale, const QRectF& area) {
  QImage mask(px, QImage::Format_ARGB32_Premultiplied);
  mask.setDevicePixelRatio(scale);
  drawMask(mask, clip, area);
  return mask;
}

// A mask used once is drawn into memory kept by the painting thread (a
// fresh image of a bubble's size costs a page fault every 4 KiB); the image
// returned views that memory and is good until the thread's next mask.
QImage scratchMask(const QPainterPath& clip, QSize px, double scale, const QRectF& area) {
  thread_local std::vector<quint32> memory;
  const std::size_t need = std::size_t(px.width()) * std::size_t(px.height());
  if (memory.size() < need) memory.resize(need);
  QImage mask(reinterpret_cast<uchar*>(memory.data()), px.width(), px.height(), qsizetype(px.width()) * 4,
              QImage::Format_ARGB32_Premultiplied);
  mask.setDevicePixelRatio(scale);
  drawMask(mask, clip, area);
  return mask;
}

// `stable`: the layer is kept (nothing under the clip moves), so a mask of
// a built-in shape is worth keeping too.
QImage maskOf(const Shape& shape, const QPainterPath& clip, Size size, QSize px, double scale, const QRectF& area,
              bool stable) {
  if (!g_keepRasters.load(std::memory_order_relaxed)) return makeMask(clip, px, scale, area);
  if (!stable || !shape.keyed()) return scratchMask(clip, px, scale, area);
  // (the area's size follows from the pixels and the scale)
  const quint64 h = qHashMulti(0, shape.name(), size.w, size.h, area.left(), area.top(), px.width(), px.height(), scale);
  MaskKey key{shape, size.w, size.h, area, scale};
  if (QImage kept = masks().find(h, key); !kept.isNull() && kept.size() == px) return kept;
  if (!masks().again(h)) return scratchMask(clip, px, scale, area);
  QImage mask = makeMask(clip, px, scale, area);
  masks().put(h, std::move(key), mask, scale);
  return mask;
}

// What a drawing left in the pixels it may reach, by the drawing, where it
// fell within a device pixel and the pixels it found there: drawing is a
// function of those, so the pixels it left can be put back instead.
struct DrawnKey {
  QString key;
  QSizeF reach;
  double scale, fx, fy;
  int hints;
  QImage before;
};

KeptByKey<DrawnKey>& drawn() {
  static auto* d = new KeptByKey<DrawnKey>;  // painting may outlive static destruction order
  return *d;
}

}  // namespace

void drawKept(QPainter& p, const QString& key, const QRectF& reach, const std::function<void()>& draw) {
  QPaintDevice* dev = p.device();
  const QTransform t = p.deviceTransform();
  const double k = t.m11();
  if (!g_keepRasters.load(std::memory_order_relaxed) || key.isEmpty() || !dev || dev->devType() != QInternal::Image ||
      t.type() > QTransform::TxScale || k <= 0 || t.m22() != k || p.opacity() != 1 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver) {
    draw();
    return;
  }
  const QImage& img = *static_cast<const QImage*>(dev);
  const QRectF at = t.mapRect(reach);
  const QRect px(QPoint(int(std::floor(at.left())), int(std::floor(at.top()))),
                 QPoint(int(std::ceil(at.right())) - 1, int(std::ceil(at.bottom())) - 1));
  // A pixel beyond the reach on every side tells a drawing that stays inside.
  const QRect ring = px.adjusted(-1, -1, 1, 1);
  bool whole = img.depth() == 32 && img.rect().contains(ring) && !px.isEmpty();
  if (whole && p.hasClipping()) {
    const QRegion clip = p.clipRegion();
    whole = clip.rectCount() == 1 && QRectF(clip.boundingRect()).contains(reach);
  }
  if (!whole) {
    draw();
    return;
  }
  const double fx = at.left() - px.left(), fy = at.top() - px.top();
  const int hints = int(p.renderHints());
  // The pixels under it are hashed and compared where they lie.
  const qsizetype rowBytes = qsizetype(ring.width()) * 4;
  auto under = [&](int y) { return img.constScanLine(ring.top() + y) + qsizetype(ring.left()) * 4; };
  quint64 h = qHashMulti(0, key, k, fx, fy, reach.width(), reach.height(), hints);
  for (int y = 0; y < ring.height(); ++y) h = qHashBits(under(y), std::size_t(rowBytes), h);
  auto same = [&](const DrawnKey& o) {
    if (o.scale != k || o.fx != fx || o.fy != fy || o.hints != hints || o.reach != reach.size() || o.key != key ||
        o.before.size() != ring.size())
      return false;
    for (int y = 0; y < ring.height(); ++y)
      if (std::memcmp(o.before.constScanLine(y), under(y), std::size_t(rowBytes)) != 0) return false;
    return true;
  };
  if (QImage after = drawn().find(h, same); !after.isNull()) {
    p.save();
    p.setWorldTransform(QTransform());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    after.setDevicePixelRatio(img.devicePixelRatio());
    const double d = img.devicePixelRatio();
    p.drawImage(QPointF(ring.left() / d, ring.top() / d), after);
    p.restore();
    return;
  }
  if (!drawn().again(h)) {
    draw();
    return;
  }
  DrawnKey dk{key, reach.size(), k, fx, fy, hints, img.copy(ring)};
  draw();
  QImage after = img.copy(ring);
  auto edge = [&](const QImage& a) {
    // the ring's pixels, as one list
    std::vector<QRgb> out;
    for (int x = 0; x < a.width(); ++x) out.push_back(a.pixel(x, 0)), out.push_back(a.pixel(x, a.height() - 1));
    for (int y = 0; y < a.height(); ++y) out.push_back(a.pixel(0, y)), out.push_back(a.pixel(a.width() - 1, y));
    return out;
  };
  if (edge(after) != edge(dk.before)) return;  // it draws beyond its reach: not kept
  drawn().put(h, std::move(dk), std::move(after), k);
}

namespace {
std::atomic<quint64> g_clipLayers{0};
}  // namespace

quint64 clipLayersMade() { return g_clipLayers.load(std::memory_order_relaxed); }

void setKeepRasters(bool on) { g_keepRasters = on; }
bool keepRasters() { return g_keepRasters; }

namespace lay {

namespace {
// False when something under n moves.
bool subtreeSig(const Node& n, quint64& h) {
  for (const auto& k : n.kids) {
    if (detail::animating(*k)) return false;
    h = qHashMulti(h, k->uid, k->gen, k->pos.x(), k->pos.y(), k->size.w, k->size.h, quintptr(k->env.get()),
                   quintptr(k->elem.get()), k->elem ? k->elem->paintStamp(*k) : 0);
    if (!subtreeSig(*k, h)) return false;
  }
  return true;
}
}  // namespace

quint64 layerSignature(const Node& n, const PaintCtx& c) {
  const QTransform& t = c.p.worldTransform();
  if (t.type() > QTransform::TxTranslate || detail::animating(n)) return 0;
  // Where the layer falls within a device pixel decides its pixels.
  const double fx = t.dx() * c.scale - std::floor(t.dx() * c.scale);
  const double fy = t.dy() * c.scale - std::floor(t.dy() * c.scale);
  quint64 h = qHashMulti(0, c.scale, fx, fy, n.size.w, n.size.h, int(c.p.renderHints()));
  if (!subtreeSig(n, h)) return 0;
  return h ? h : 1;
}

QRectF layerArea(const QRectF& r, const QRectF& visible) {
  // The layer always starts at the node's corner, however little of it is
  // repainted: a gradient drawn into it then lands on the same pixels with
  // the same rounding as in a full frame.
  const QRectF shown = r.intersected(visible);
  if (shown.isEmpty()) return {};
  return QRectF(r.topLeft(), shown.bottomRight());
}

// Renders the children of n inside `area` (node coordinates) into a new
// transparent image at the painter's effective scale.
QImage layer(Node& n, PaintCtx& c, QRectF& area, const std::function<void(PaintCtx&)>& draw) {
  const QTransform& t = c.p.worldTransform();
  double k = c.scale * std::sqrt(std::abs(t.determinant()));
  if (k <= 0) k = c.scale;
  if (t.type() <= QTransform::TxTranslate) {
    // Snap the layer to whole device pixels: it is then drawn back as a
    // plain copy instead of a resampled, interpolated image.
    const double s = c.scale;
    double x0 = std::floor((area.left() + t.dx()) * s), y0 = std::floor((area.top() + t.dy()) * s);
    double x1 = std::ceil((area.right() + t.dx()) * s), y1 = std::ceil((area.bottom() + t.dy()) * s);
    area = QRectF(x0 / s - t.dx(), y0 / s - t.dy(), (x1 - x0) / s, (y1 - y0) / s);
  }
  QImage img(std::max(1, int(std::ceil(area.width() * k))), std::max(1, int(std::ceil(area.height() * k))),
             QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(k);
  img.fill(Qt::transparent);
  QPainter lp(&img);
  lp.setRenderHints(c.p.renderHints());
  lp.translate(-area.topLeft());
  PaintCtx lc{lp, area, k};
  draw(lc);
  lp.end();
  return img;
}

}  // namespace lay

namespace {

QRectF localRect(const Node& n) { return QRectF(0, 0, n.size.w, n.size.h); }

// ---- Shapes, images, canvas ---------------------------------------------------

class ShapeElem final : public Elem {
 public:
  enum Mode { Fill, Stroke, StrokeBorder };
  ShapeElem(Shape s, Mode m, Style st, StrokeStyle sk) : shape(std::move(s)), mode(m), style(std::move(st)), stroke(std::move(sk)) {}
  const char* name() const override { return "Shape"; }
  const Shape* filledShape() const override { return mode == Fill ? &shape : nullptr; }
  bool sameAs(const Elem& o) const override {
    auto& e = static_cast<const ShapeElem&>(o);
    return e.shape.sameAs(shape) && e.mode == mode && e.style == style && e.stroke == stroke;
  }
  Size measure(Node&, Proposal p) const override { return p.orElse({10, 10}); }
  QRectF paintBounds(const Node& n) const override {
    const double m = mode == Stroke ? stroke.width / 2 + 1 : 0;
    return localRect(n).adjusted(-m, -m, m, m);
  }
  void build(Node& n) const override {
    // A plain colour animates from the previous one.
    if (style.isColor()) {
      QColor k = style.color();
      detail::animate(n, 10, k.redF(), -1);
      detail::animate(n, 11, k.greenF(), -1);
      detail::animate(n, 12, k.blueF(), -1);
      detail::animate(n, 13, k.alphaF(), -1);
    }
  }
  Style shownStyle(const Node& n) const {
    if (!style.isColor() || !n.tweens) return style;
    QColor k = style.color();
    auto ch = [&](int slot, double v) { return float(std::clamp(detail::animated(n, slot, v), 0.0, 1.0)); };
    return QColor::fromRgbF(ch(10, k.redF()), ch(11, k.greenF()), ch(12, k.blueF()), ch(13, k.alphaF()));
  }
  void paint(Node& n, PaintCtx& c) const override {
    Style shown = shownStyle(n);
    const Style& st = shown.isSet() ? shown : n.env->foreground;
    if (st.invisible()) return;
    QRectF r = localRect(n);
    if (mode == Fill) {
      c.p.fillPath(shape.path(r), st.brush(r));
      return;
    }
    QPainterPath path = mode == StrokeBorder ? shape.inset(stroke.width / 2).path(r) : shape.path(r);
    QPen pen(st.brush(r), stroke.width, Qt::SolidLine, stroke.cap, stroke.join);
    if (!stroke.dash.isEmpty() && stroke.width > 0) {
      QList<qreal> d;
      for (double v : stroke.dash) d.push_back(std::max(0.001, v / stroke.width));
      if (d.size() % 2) d.append(d);
      pen.setDashPattern(d);
      pen.setDashOffset(stroke.dashPhase / stroke.width);
    }
    c.p.strokePath(path, pen);
  }
  void describe(const Node& n, QString& out) const override {
    static const char* const modes[] = {"fill", "stroke", "strokeBorder"};
    out += ' ' + shape.name() + ' ' + modes[mode];
    Style shown = shownStyle(n);
    const Style& st = shown.isSet() ? shown : n.env->foreground;
    out += ' ' + st.describe();
    if (mode != Fill) out += " w=" + fmtNum(stroke.width);
  }
  Shape shape;
  Mode mode;
  Style style;
  StrokeStyle stroke;
};

class ImageElem final : public Elem {
 public:
  ImageElem(QImage i, bool r) : img(std::move(i)), resizable(r) {}
  const char* name() const override { return "Image"; }
  bool sameAs(const Elem& o) const override {
    auto& e = static_cast<const ImageElem&>(o);
    return e.resizable == resizable && e.img.cacheKey() == img.cacheKey();
  }
  Size natural() const {
    double d = img.devicePixelRatio() > 0 ? img.devicePixelRatio() : 1;
    return {img.width() / d, img.height() / d};
  }
  Size measure(Node&, Proposal p) const override { return resizable ? p.orElse(natural()) : natural(); }
  void paint(Node& n, PaintCtx& c) const override {
    if (img.isNull()) return;
    c.p.drawImage(localRect(n), img);
  }
  void describe(const Node&, QString& out) const override {
    out += QString(" %1x%2").arg(img.width()).arg(img.height());
    if (resizable) out += " resizable";
  }
  QImage img;
  bool resizable;
};

class CanvasElem final : public Elem {
 public:
  CanvasElem(std::function<void(QPainter&, Size)> f, QString k) : fn(std::move(f)), key(std::move(k)) {}
  const char* name() const override { return "Canvas"; }
  bool sameAs(const Elem& o) const override { return !key.isEmpty() && static_cast<const CanvasElem&>(o).key == key; }
  unsigned flags() const override { return DrawsOutside; }
  QRectF paintBounds(const Node& n) const override {
    // What it draws is its own business; a margin for strokes on its edge.
    const double m = 4 + std::max(n.size.w, n.size.h) / 4;
    return localRect(n).adjusted(-m, -m, m, m);
  }
  Size measure(Node&, Proposal p) const override { return p.orElse({10, 10}); }
  void paint(Node& n, PaintCtx& c) const override {
    c.p.save();
    fn(c.p, n.size);
    c.p.restore();
  }
  std::function<void(QPainter&, Size)> fn;
  QString key;  // canvases with the same key draw the same (empty: never assumed)
};

// ---- Effects ----------------------------------------------------------------

// Whether everything under n (at offset o in the clip's coordinates) already
// lies inside the clip: then clipping changes nothing and costs no layer. A
// fill of the clipping shape itself in the clip's own rectangle counts as
// inside (the usual background of a clipped card or bubble).
bool insideClip(const Node& n, QPointF o, const QPainterPath& clip, const Shape& shape, const QRectF& clipRect) {
  QRectF r(o + n.pos, n.size.q());
  if (!n.elem) return true;
  if (const Shape* f = n.elem->filledShape(); f && f->sameAs(shape) && r == clipRect) return true;
  if (n.elem->flags() & Elem::DrawsOutside) return false;
  if (r.isEmpty() && n.kids.empty()) return true;
  QRectF in = r.adjusted(0.01, 0.01, -0.01, -0.01);
  if (clip.contains(in.topLeft()) && clip.contains(in.topRight()) && clip.contains(in.bottomLeft()) &&
      clip.contains(in.bottomRight()))
    return true;  // a frame inside the (convex) shape: what it draws is inside too
  if (n.kids.empty()) return false;
  for (auto& k : n.kids)
    if (!insideClip(*k, r.topLeft(), clip, shape, clipRect)) return false;
  return true;
}

class ClipElem final : public WrapElem {
 public:
  ClipElem(View c, Shape s) : WrapElem(std::move(c)), shape(std::move(s)) {}
  const char* name() const override { return "ClipShape"; }
  unsigned flags() const override { return ClipsHits | Stamped; }
  quint64 paintStamp(const Node&) const override { return qHash(shape.name()); }
  void paint(Node& n, PaintCtx& c) const override {
    QRectF r = localRect(n);
    if (shape.sameAs(Rectangle())) {
      n.extra = nullptr;  // no layer to keep
      lay::paintKidsClipped(n, c, r);
      return;
    }
    QPainterPath clip = shape.path(r);
    bool inside = true;
    for (auto& k : n.kids) inside = inside && insideClip(*k, QPointF(), clip, shape, r);
    if (inside) {
      n.extra = nullptr;
      lay::paintKids(n, c);
      return;
    }
    // Antialiased edges: draw into a layer, keep what lies inside the shape.
    const QRectF want = lay::layerArea(r, c.visible.adjusted(-2, -2, 2, 2));
    if (want.isEmpty()) return;
    quint64 sig = lay::layerSignature(n, c);
    if (sig) sig = qHashMulti(sig, shape.name(), want.left(), want.top(), want.width(), want.height());
    if (auto kept = std::static_pointer_cast<KeptLayer>(n.extra); kept && sig && kept->sig == sig) {
      touch(*kept);
      c.p.drawImage(kept->area.topLeft(), kept->img);
      return;
    }
    QRectF area = want;
    g_clipLayers.fetch_add(1, std::memory_order_relaxed);
    QImage img = lay::layer(n, c, area, [&](PaintCtx& lc) { lay::paintKids(n, lc); });
    const QImage mask = maskOf(shape, clip, n.size, img.size(), img.devicePixelRatio(), area, sig != 0);
    QPainter mp(&img);
    mp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    mp.drawImage(QPointF(0, 0), mask);
    mp.end();
    c.p.drawImage(area.topLeft(), img);
    n.extra = nullptr;
    if (sig) {
      auto kept = std::make_shared<KeptLayer>(KeptLayer{sig, area, std::move(img)});
      keep(kept);
      n.extra = kept;
    }
  }
  void describe(const Node&, QString& out) const override { out += ' ' + shape.name(); }
  // The clipped layer is kept on the node while nothing under it changed and
  // the same part of it shows: a photo in its circle or the content of a
  // bubble is scaled and clipped once, then copied in each frame that shows it
  // (a scrolled list moves every row by whole pixels, which keeps the layer).
  Shape shape;
};

class OpacityElem final : public WrapElem {
 public:
  OpacityElem(View c, double a, bool g) : WrapElem(std::move(c)), alpha(a), group(g) {}
  const char* name() const override { return group ? "CompositingGroup" : "Opacity"; }
  unsigned flags() const override { return Stamped; }
  quint64 paintStamp(const Node& n) const override { return qHashMulti(0, group, group ? 1.0 : detail::animated(n, 1, alpha)); }
  void build(Node& n) const override {
    if (!group) detail::animate(n, 1, alpha, 1);
    WrapElem::build(n);
  }
  void paint(Node& n, PaintCtx& c) const override {
    const double alpha = group ? 1.0 : detail::animated(n, 1, this->alpha);
    if (alpha <= 0) return;
    double old = c.p.opacity();
    if (group) {
      QRectF area = c.visible;
      QImage img = lay::layer(n, c, area, [&](PaintCtx& lc) { lay::paintKids(n, lc); });
      c.p.setOpacity(old * alpha);
      c.p.drawImage(area.topLeft(), img);
    } else {
      c.p.setOpacity(old * alpha);
      lay::paintKids(n, c);
    }
    c.p.setOpacity(old);
  }
  void describe(const Node& n, QString& out) const override {
    if (!group) out += ' ' + fmtNum(detail::animated(n, 1, alpha));
  }
  double alpha;
  bool group;
};

class ShadowElem final : public WrapElem {
 public:
  ShadowElem(View c, QColor col, double r, double x, double y) : WrapElem(std::move(c)), color(col), radius(r), dx(x), dy(y) {}
  const char* name() const override { return "Shadow"; }
  unsigned flags() const override { return DrawsOutside | Stamped; }
  quint64 paintStamp(const Node&) const override { return qHashMulti(0, color.rgba(), radius, dx, dy); }
  QRectF paintBounds(const Node& n) const override {
    const double m = radius * 2 + 2;
    const QRectF r = localRect(n).adjusted(-m, -m, m, m);
    return r | r.translated(dx, dy);
  }
  // The blurred shadow and the content it was made from are kept on the
  // node while nothing under it changed: a glowing name is blurred once, not
  // in every frame it shows in.
  void paint(Node& n, PaintCtx& c) const override {
    if (color.alpha() == 0) {
      lay::paintKids(n, c);
      return;
    }
    const quint64 sig = lay::layerSignature(n, c);
    auto kept = std::static_pointer_cast<KeptLayer>(n.extra);
    if (kept && sig && kept->sig == sig) {
      touch(*kept);
    } else {
      kept = std::make_shared<KeptLayer>();
      double m = radius * 2 + 2;
      kept->area = localRect(n).adjusted(-m, -m, m, m);
      kept->img = lay::layer(n, c, kept->area, [&](PaintCtx& lc) { lay::paintKids(n, lc); });
      kept->shadow = glowOf(kept->img, color, radius / 2 * kept->img.devicePixelRatio());
      kept->sig = sig;
      n.extra = nullptr;
      if (sig) {
        keep(kept);
        n.extra = kept;
      }
    }
    c.p.drawImage(kept->area.topLeft() + QPointF(dx, dy), kept->shadow);
    c.p.drawImage(kept->area.topLeft(), kept->img);
  }
  void describe(const Node&, QString& out) const override {
    out += ' ' + colorName(color) + " r=" + fmtNum(radius);
    if (dx || dy) out += ' ' + fmtNum(dx) + ',' + fmtNum(dy);
  }
  QColor color;
  double radius, dx, dy;
};

class BlurElem final : public WrapElem {
 public:
  BlurElem(View c, double r) : WrapElem(std::move(c)), radius(r) {}
  const char* name() const override { return "Blur"; }
  unsigned flags() const override { return DrawsOutside | Stamped; }
  quint64 paintStamp(const Node&) const override { return qHash(radius); }
  QRectF paintBounds(const Node& n) const override {
    const double m = radius * 2 + 2;
    return localRect(n).adjusted(-m, -m, m, m);
  }
  void paint(Node& n, PaintCtx& c) const override {
    if (radius <= 0) {
      lay::paintKids(n, c);
      return;
    }
    double m = radius * 2 + 2;
    QRectF area = localRect(n).adjusted(-m, -m, m, m);
    QImage img = lay::layer(n, c, area, [&](PaintCtx& lc) { lay::paintKids(n, lc); });
    blurImage(img, radius * img.devicePixelRatio());
    c.p.drawImage(area.topLeft(), img);
  }
  void describe(const Node&, QString& out) const override { out += ' ' + fmtNum(radius); }
  double radius;
};

class TransformElem final : public WrapElem {
 public:
  TransformElem(View c, double sx_, double sy_, double deg, UnitPoint a)
      : WrapElem(std::move(c)), sx(sx_), sy(sy_), degrees(deg), anchor(a) {}
  const char* name() const override { return degrees != 0 ? "RotationEffect" : "ScaleEffect"; }
  unsigned flags() const override { return DrawsOutside | Stamped; }
  quint64 paintStamp(const Node& n) const override {
    return qHashMulti(0, detail::animated(n, 4, sx), detail::animated(n, 5, sy), detail::animated(n, 6, degrees), anchor.x,
                      anchor.y);
  }
  void build(Node& n) const override {
    detail::animate(n, 4, sx, 1);
    detail::animate(n, 5, sy, 1);
    detail::animate(n, 6, degrees, 0);
    WrapElem::build(n);
  }
  QTransform hitTransform(const Node& n) const override {
    const double sx = detail::animated(n, 4, this->sx), sy = detail::animated(n, 5, this->sy);
    const double degrees = detail::animated(n, 6, this->degrees);
    if (sx == 0 || sy == 0) return {};
    QPointF o = anchor.in(QRectF(0, 0, n.size.w, n.size.h));
    return QTransform().translate(o.x(), o.y()).rotate(degrees).scale(sx, sy).translate(-o.x(), -o.y());
  }
  void paint(Node& n, PaintCtx& c) const override {
    const double sx = detail::animated(n, 4, this->sx), sy = detail::animated(n, 5, this->sy);
    const double degrees = detail::animated(n, 6, this->degrees);
    if (sx == 0 || sy == 0) return;
    QPointF o = anchor.in(localRect(n));
    QTransform saved = c.p.worldTransform();
    c.p.translate(o);
    c.p.rotate(degrees);
    c.p.scale(sx, sy);
    c.p.translate(-o);
    QRectF vis = c.visible;
    QTransform inv = QTransform().translate(o.x(), o.y()).rotate(degrees).scale(sx, sy).translate(-o.x(), -o.y()).inverted();
    c.visible = inv.mapRect(vis);
    lay::paintKids(n, c);
    c.visible = vis;
    c.p.setWorldTransform(saved);
  }
  void describe(const Node& n, QString& out) const override {
    const double sx = detail::animated(n, 4, this->sx), sy = detail::animated(n, 5, this->sy);
    const double degrees = detail::animated(n, 6, this->degrees);
    if (degrees != 0) out += ' ' + fmtNum(degrees) + "deg";
    if (sx != 1 || sy != 1) out += " x" + fmtNum(sx) + (sx != sy ? ",x" + fmtNum(sy) : QString());
  }
  double sx, sy, degrees;
  UnitPoint anchor;
};

class MaskElem final : public Elem {
 public:
  MaskElem(View c, View m, Alignment a) : child(std::move(c)), mask(std::move(m)), al(a) {}
  const char* name() const override { return "Mask"; }
  unsigned flags() const override { return Stamped; }
  void build(Node& n) const override { n.tree->reconcile(n, {child, mask}); }
  Size measure(Node& n, Proposal p) const override {
    Node* k = n.kid(0);
    return k && !child.empty() ? k->measure(p) : Size{};
  }
  void arrange(Node& n, Size s, Proposal p) const override {
    if (child.empty()) return;
    if (Node* k = n.kid(0)) k->place({0, 0}, p);
    if (Node* m = n.kid(1)) {
      Size ms = m->measure(Proposal::of(s));
      m->place({lay::alignX(al.h, s.w, ms.w), defaultGuide(al.v, s.h) - defaultGuide(al.v, ms.h)}, Proposal::of(s));
    }
  }
  void paint(Node& n, PaintCtx& c) const override {
    Node* k = n.kid(0);
    Node* m = n.kid(1);
    if (!k || !m) return;
    QRectF area = lay::layerArea(localRect(n), c.visible);
    if (area.isEmpty()) return;
    QImage img = lay::layer(n, c, area, [&](PaintCtx& lc) { lay::paintNode(*k, lc); });
    QImage mk = lay::layer(n, c, area, [&](PaintCtx& lc) { lay::paintNode(*m, lc); });
    QPainter mp(&img);
    mp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    mp.drawImage(QPointF(0, 0), mk);
    mp.end();
    c.p.drawImage(area.topLeft(), img);
  }
  View child, mask;
  Alignment al;
};

}  // namespace

class ContentShapeElem final : public WrapElem {
 public:
  ContentShapeElem(View c, Shape s) : WrapElem(std::move(c)), shape(std::move(s)) {}
  const char* name() const override { return "ContentShape"; }
  unsigned flags() const override { return Transparent; }
  Shape shape;
};

// ---- Public constructors --------------------------------------------------------

View Shape::fill(Style s) const {
  return View(std::make_shared<ShapeElem>(*this, ShapeElem::Fill, std::move(s), StrokeStyle{}));
}
View Shape::stroke(Style s, StrokeStyle st) const {
  return View(std::make_shared<ShapeElem>(*this, ShapeElem::Stroke, std::move(s), std::move(st)));
}
View Shape::strokeBorder(Style s, StrokeStyle st) const {
  return View(std::make_shared<ShapeElem>(*this, ShapeElem::StrokeBorder, std::move(s), std::move(st)));
}
Shape::operator View() const { return fill(); }
View Shape::stroke(Style s, double width) const { return stroke(std::move(s), StrokeStyle{.width = width}); }
View Shape::strokeBorder(Style s, double width) const { return strokeBorder(std::move(s), StrokeStyle{.width = width}); }

Img::Img(QImage img, bool resizable) : View(std::make_shared<ImageElem>(img, resizable)), img_(std::move(img)) {}
Img Image(QImage img) { return Img(std::move(img), false); }

View Canvas(std::function<void(QPainter&, Size)> draw) { return View(std::make_shared<CanvasElem>(std::move(draw), QString())); }
View Canvas(QString key, std::function<void(QPainter&, Size)> draw) {
  return View(std::make_shared<CanvasElem>(std::move(draw), std::move(key)));
}

View View::clipShape(const Shape& sh) const { return View(std::make_shared<ClipElem>(*this, sh)); }
View View::clipped() const { return clipShape(Rectangle()); }
View View::contentShape(const Shape& sh) const { return View(std::make_shared<ContentShapeElem>(*this, sh)); }
View View::opacity(double a) const { return View(std::make_shared<OpacityElem>(*this, a, false)); }
View View::compositingGroup() const { return View(std::make_shared<OpacityElem>(*this, 1, true)); }
View View::shadow(QColor c, double radius, double x, double y) const {
  return View(std::make_shared<ShadowElem>(*this, c, radius, x, y));
}
View View::blur(double radius) const { return View(std::make_shared<BlurElem>(*this, radius)); }
View View::scaleEffect(double sx, double sy, UnitPoint anchor) const {
  return View(std::make_shared<TransformElem>(*this, sx, sy, 0, anchor));
}
View View::rotationEffect(double degrees, UnitPoint anchor) const {
  return View(std::make_shared<TransformElem>(*this, 1, 1, degrees, anchor));
}
View View::mask(View m, Alignment a) const { return View(std::make_shared<MaskElem>(*this, std::move(m), a)); }

const Shape* contentShapeOf(const Node& n) {
  auto* e = dynamic_cast<const ContentShapeElem*>(n.elem.get());
  return e ? &e->shape : nullptr;
}

}  // namespace ui
