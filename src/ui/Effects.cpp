// Drawing effects (clips, opacity, shadows, blur, transforms, masks, the
// shape that takes touches) and the offscreen layers they draw into.
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/Animate.h"
#include "ui/Frame.h"
#include "ui/Impl.h"
#include "ui/RasterCache.h"
#include "ui/Scratch.h"

namespace ui {

namespace {
std::atomic<quint64> g_clipLayers{0};
}  // namespace

quint64 clipLayersMade() { return g_clipLayers.load(std::memory_order_relaxed); }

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

namespace {
// What the pixels under n depend on apart from where n is painted, hashed;
// 0 when something under n moves.
quint64 contentSig(const Node& n) {
  if (detail::animating(n)) return 0;
  quint64 h = qHashMulti(0, n.size.w, n.size.h);
  if (!subtreeSig(n, h)) return 0;
  return h ? h : 1;
}

// layerSignature of n whose content hashes to `content` (contentSig).
quint64 layerSigOf(const PaintCtx& c, quint64 content) {
  const QTransform& t = c.p.worldTransform();
  if (!content || t.type() > QTransform::TxTranslate) return 0;
  // Where the layer falls within a device pixel decides its pixels.
  const double fx = pixelPhase(t.dx() * c.scale), fy = pixelPhase(t.dy() * c.scale);
  const quint64 h = qHashMulti(content, c.scale, fx, fy, int(c.p.renderHints()));
  return h ? h : 1;
}
}  // namespace

quint64 layerSignature(const Node& n, const PaintCtx& c) { return layerSigOf(c, contentSig(n)); }

double pixelPhase(double v) { return std::round((v - std::floor(v)) * 4096) / 4096; }

QRectF layerArea(const QRectF& r, const QRectF& visible) {
  // The layer always starts at the node's corner, however little of it is
  // repainted: a gradient drawn into it then lands on the same pixels with
  // the same rounding as in a full frame.
  const QRectF shown = r.intersected(visible);
  if (shown.isEmpty()) return {};
  return QRectF(r.topLeft(), shown.bottomRight());
}

// Renders the children of n inside `area` (node coordinates) into a
// transparent image at the painter's effective scale: `reuse` when it has
// the size and is not shared (its pixels are cleared), memory of the
// paint's scratch memory when `scratch` (the image is then good until the
// next scratch layer at the same depth, or the paint's end), spare memory of
// layers let go when `mem` is given (it receives that memory, to be kept
// with the image: see spareLayerMemory), or a new image. `hidden`, when
// given, names the pixels (of the image, given the area and scale it shows)
// that the drawing covers with opaque paint whatever lies under it: those
// are not cleared first.
QImage layer(Node& n, PaintCtx& c, QRectF& area, const std::function<void(PaintCtx&)>& draw, QImage* reuse = nullptr,
             bool scratch = false, QImage* mem = nullptr,
             const std::function<QRegion(const QRectF&, double)>& hidden = {}) {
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
  const QSize px(std::max(1, int(std::ceil(area.width() * k))), std::max(1, int(std::ceil(area.height() * k))));
  QImage img;
  if (reuse && reuse->size() == px && reuse->format() == QImage::Format_ARGB32_Premultiplied && reuse->isDetached()) {
    img = std::move(*reuse);
  } else if (scratch) {
    // A fresh image of a bubble's size costs a page fault every 4 KiB. A
    // layer painted inside another (a photo clipped within its bubble)
    // takes the memory of its own depth.
    lay::Scratch& sc = lay::scratch();
    if (sc.layers.size() <= sc.depth) sc.layers.resize(sc.depth + 1);
    std::vector<quint32>& memory = sc.layers[sc.depth];
    const std::size_t need = std::size_t(px.width()) * std::size_t(px.height());
    if (memory.size() < need) memory.resize(need);
    img = QImage(reinterpret_cast<uchar*>(memory.data()), px.width(), px.height(), qsizetype(px.width()) * 4,
                 QImage::Format_ARGB32_Premultiplied);
  } else if (mem) {
    img = spareLayerMemory(px, *mem);
  } else {
    img = QImage(px, QImage::Format_ARGB32_Premultiplied);
  }
  img.setDevicePixelRatio(k);
  const QRegion covered = hidden ? hidden(area, k) & img.rect() : QRegion();
  if (covered.isEmpty()) {
    img.fill(Qt::transparent);
  } else {
    for (const QRect& e : QRegion(img.rect()) - covered)
      for (int y = e.top(); y <= e.bottom(); ++y)
        std::fill_n(reinterpret_cast<quint32*>(img.scanLine(y)) + e.left(), e.width(), 0u);
  }
  QPainter lp(&img);
  lp.setRenderHints(c.p.renderHints());
  lp.translate(-area.topLeft());
  PaintCtx lc{lp, area, k};
  // Layers painted inside this one take the memory of the next depth.
  lay::Scratch& sc = lay::scratch();
  ++sc.depth;
  draw(lc);
  --sc.depth;
  lp.end();
  return img;
}

}  // namespace lay

// x with each of its four channels times a / 255, rounded as the raster
// engine's DestinationIn rounds them.
static inline quint32 byteMul(quint32 x, quint32 a) {
  quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  return quint32(t) | quint32(t >> 24);
}

void keepInside(QImage& img, const QImage& mask) {
  const int w = std::min(img.width(), mask.width()), h = std::min(img.height(), mask.height());
  for (int y = 0; y < h; ++y) {
    quint32* d = reinterpret_cast<quint32*>(img.scanLine(y));
    const quint32* m = reinterpret_cast<const quint32*>(mask.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const quint32 a = m[x] >> 24;
      if (a != 255) d[x] = a ? byteMul(d[x], a) : 0;
    }
  }
}

namespace {

QRectF localRect(const Node& n) { return QRectF(0, 0, n.size.w, n.size.h); }

// Clips a layer (img, showing `area` of the node) to a rounded rectangle
// laid in r whose corners leave its edges `reach` points from each corner.
// Only the pixels along its edges and in its corners can be partly covered:
// the mask is drawn there alone (the same outline, cut by a clip, leaves the
// same coverage in them), in memory kept by the painting thread, and only
// those pixels are multiplied; the rest lie wholly inside and stay as they are.
void keepInsideRounded(QImage& img, const QPainterPath& clip, const QRectF& r, const QRectF& area,
                       const std::array<double, 4>& reach) {
  const double k = img.devicePixelRatio();
  const double x0 = (r.left() - area.left()) * k, x1 = (r.right() - area.left()) * k;
  const double y0 = (r.top() - area.top()) * k, y1 = (r.bottom() - area.top()) * k;
  // Whole pixels inside, a pixel of margin against rounding.
  auto in = [](double a, double b) { return std::pair{int(std::ceil(a)) + 1, int(std::floor(b)) - 1}; };
  const auto [ix0, ix1] = in(x0, x1);
  const auto [iy0, iy1] = in(y0, y1);
  QRegion inside;
  if (ix1 > ix0 && iy1 > iy0) {
    inside = QRegion(ix0, iy0, ix1 - ix0, iy1 - iy0);
    const double rx[4] = {reach[0], reach[1], reach[2], reach[3]};
    auto cut = [&](int l, int t, int rr, int b) {
      if (rr > l && b > t) inside -= QRegion(l, t, rr - l, b - t);
    };
    const int far = 1 << 20;
    if (rx[0] > 0) cut(-far, -far, int(std::ceil(x0 + rx[0] * k)) + 1, int(std::ceil(y0 + rx[0] * k)) + 1);
    if (rx[1] > 0) cut(int(std::floor(x1 - rx[1] * k)) - 1, -far, far, int(std::ceil(y0 + rx[1] * k)) + 1);
    if (rx[2] > 0) cut(int(std::floor(x1 - rx[2] * k)) - 1, int(std::floor(y1 - rx[2] * k)) - 1, far, far);
    if (rx[3] > 0) cut(-far, int(std::floor(y1 - rx[3] * k)) - 1, int(std::ceil(x0 + rx[3] * k)) + 1, far);
  }
  const QRegion edge = QRegion(img.rect()) - inside;
  if (edge.isEmpty()) return;
  std::vector<quint32>& memory = lay::scratch().edge;
  const std::size_t need = std::size_t(img.width()) * std::size_t(img.height());
  if (memory.size() < need) memory.resize(need);
  QImage mask(reinterpret_cast<uchar*>(memory.data()), img.width(), img.height(), qsizetype(img.width()) * 4,
              QImage::Format_ARGB32_Premultiplied);
  for (const QRect& e : edge)
    for (int y = e.top(); y <= e.bottom(); ++y)
      std::fill_n(reinterpret_cast<quint32*>(mask.scanLine(y)) + e.left(), e.width(), 0u);
  {
    QPainter sp(&mask);
    sp.setClipRegion(edge);
    sp.setRenderHint(QPainter::Antialiasing);
    sp.scale(k, k);
    sp.translate(-area.topLeft());
    sp.fillPath(clip, Qt::black);
  }
  for (const QRect& e : edge) {
    const QRect at = e.intersected(img.rect());
    for (int y = at.top(); y <= at.bottom(); ++y) {
      quint32* d = reinterpret_cast<quint32*>(img.scanLine(y));
      const quint32* m = reinterpret_cast<const quint32*>(mask.constScanLine(y));
      for (int x = at.left(); x <= at.right(); ++x) {
        const quint32 a = m[x] >> 24;
        if (a != 255) d[x] = a ? byteMul(d[x], a) : 0;
      }
    }
  }
}

// Whether point q lies inside the clip: at once where it is inside the
// clip's rectangle and away from the corners a rounded rectangle's outline
// leaves it at (`reach`), else by the outline itself.
bool insidePoint(QPointF q, const QPainterPath& clip, const QRectF& r, const std::optional<std::array<double, 4>>& reach) {
  if (reach && r.contains(q)) {
    const double l = q.x() - r.left(), t = q.y() - r.top(), rr = r.right() - q.x(), b = r.bottom() - q.y();
    const auto& c = *reach;
    if (!(l < c[0] && t < c[0]) && !(rr < c[1] && t < c[1]) && !(rr < c[2] && b < c[2]) && !(l < c[3] && b < c[3]))
      return true;
  }
  return clip.contains(q);
}

// Whether everything under n (at offset o in the clip's coordinates) already
// lies inside the clip: then clipping changes nothing and costs no layer. A
// fill of the clipping shape itself in the clip's own rectangle counts as
// inside (the usual background of a clipped card or bubble).
bool insideClip(const Node& n, QPointF o, const QPainterPath& clip, const Shape& shape, const QRectF& clipRect,
                const std::optional<std::array<double, 4>>& reach) {
  QRectF r(o + n.pos, n.size.q());
  if (!n.elem) return true;
  if (const Shape* f = n.elem->filledShape(); f && f->sameAs(shape) && r == clipRect) return true;
  if (n.elem->flags() & Elem::DrawsOutside) return false;
  if (r.isEmpty() && n.kids.empty()) return true;
  if (drawsNothing(n)) return true;
  // (what it paints, which for a stroke or an icon reaches past its frame;
  // text is held to its frame)
  const QRectF drawn = (n.elem->flags() & Elem::TextBaseline) ? QRectF(QPointF(), n.size.q()) : n.elem->paintBounds(n);
  QRectF in = drawn.translated(r.topLeft()).adjusted(0.01, 0.01, -0.01, -0.01);
  auto inside = [&](QPointF q) { return insidePoint(q, clip, clipRect, reach); };
  const bool within = inside(in.topLeft()) && inside(in.topRight()) && inside(in.bottomLeft()) && inside(in.bottomRight());
  if (within) return true;  // a frame inside the (convex) shape: what it draws is inside too
  if (n.kids.empty()) return false;
  for (auto& k : n.kids)
    if (!insideClip(*k, r.topLeft(), clip, shape, clipRect, reach)) return false;
  return true;
}

// Whether everything under the clip node n, whose content hashes to
// `content` (lay::contentSig), lies inside its clip (insideClip for each of
// its children). The answer depends only on what n holds and where within
// it, not on where n is: it is remembered by node, with what it
// was worked out for, so a row painted again at another place (a list
// scrolled, a message arrived) does not test the outline's corners again
// (a point tested against a curved outline costs thousands of
// instructions). Nothing is remembered while something under n moves, or
// for a clip to a custom path.
bool contentInside(const Node& n, quint64 content, const QPainterPath& clip, const Shape& shape, const QRectF& r,
                   const std::optional<std::array<double, 4>>& corners) {
  const quint64 h = qHashMulti(content, shape.keyText());
  const bool still = content && shape.keyed();
  // (by node, on the painting thread; let go whole now and then)
  thread_local std::unordered_map<quint64, std::pair<quint64, bool>> known;
  if (still)
    if (const auto it = known.find(n.uid); it != known.end() && it->second.first == h) return it->second.second;
  bool inside = true;
  for (auto& k : n.kids) inside = inside && insideClip(*k, QPointF(), clip, shape, r, corners);
  if (still) {
    if (known.size() >= 4096) known.clear();
    known[n.uid] = {h, inside};
  }
  return inside;
}

// The opaque ground painted under n's clip (a bubble's or card's own fill
// of its shape), found through the wrappers that paint nothing of their own
// and leave what they hold as it is; its shape and rectangle in n's
// coordinates. Nothing when a wrapper on the way may change how it lands
// (opacity, a blend, a transform) or something there moves.
std::optional<std::pair<Shape, QRectF>> opaqueGround(const Node& n) {
  const Node* at = n.kids.size() == 1 ? n.kids[0].get() : nullptr;
  QPointF o;
  for (int depth = 0; at && at->elem && depth < 8; ++depth) {
    o += at->pos;
    if (detail::animating(*at)) return std::nullopt;
    if (const Shape* s = at->elem->filledShape(); s && fillsOpaqueShape(*at, *s))
      return std::pair{*s, QRectF(o, at->size.q())};
    const std::string_view name = at->elem->name();
    const auto& kids = at->kids;
    if (kids.empty()) return std::nullopt;
    if (name == "Background" && kids.size() == 2)
      at = kids[1].get();  // (painted before its content)
    else if ((name == "Overlay" || name == "ZStack") && !kids.empty())
      at = kids[0].get();
    else if (kids.size() == 1 && ((at->elem->flags() & Elem::Transparent) || name == "Frame" || name == "Padding"))
      at = kids[0].get();
    else
      at = nullptr;
  }
  return std::nullopt;
}

// The pixels of a layer showing `area` of a node at scale k that an opaque
// fill of `shape` laid in r covers wholly: a pixel of margin inside its
// edges, and none within reach of a rounded corner.
QRegion coveredBy(const Shape& shape, const QRectF& r, const QRectF& area, double k) {
  std::array<double, 4> reach{};
  if (!shape.sameAs(Rectangle())) {
    const auto cr = shape.cornerReach(r);
    if (!cr) return {};
    reach = *cr;
  }
  const double x0 = (r.left() - area.left()) * k, x1 = (r.right() - area.left()) * k;
  const double y0 = (r.top() - area.top()) * k, y1 = (r.bottom() - area.top()) * k;
  const int ix0 = int(std::ceil(x0)) + 1, ix1 = int(std::floor(x1)) - 1;
  const int iy0 = int(std::ceil(y0)) + 1, iy1 = int(std::floor(y1)) - 1;
  if (ix1 <= ix0 || iy1 <= iy0) return {};
  QRegion in(ix0, iy0, ix1 - ix0, iy1 - iy0);
  auto cut = [&](int l, int t, int rr, int b) {
    if (rr > l && b > t) in -= QRegion(l, t, rr - l, b - t);
  };
  const int far = 1 << 20;
  if (reach[0] > 0) cut(-far, -far, int(std::ceil(x0 + reach[0] * k)) + 1, int(std::ceil(y0 + reach[0] * k)) + 1);
  if (reach[1] > 0) cut(int(std::floor(x1 - reach[1] * k)) - 1, -far, far, int(std::ceil(y0 + reach[1] * k)) + 1);
  if (reach[2] > 0) cut(int(std::floor(x1 - reach[2] * k)) - 1, int(std::floor(y1 - reach[2] * k)) - 1, far, far);
  if (reach[3] > 0) cut(-far, int(std::floor(y1 - reach[3] * k)) - 1, int(std::ceil(x0 + reach[3] * k)) + 1, far);
  return in;
}

// What of a clip layer of n needs no clearing: the pixels its own opaque
// ground covers (none when it has none, or the layer is not laid straight).
std::function<QRegion(const QRectF&, double)> groundHides(const Node& n, const PaintCtx& c) {
  if (!keepRasters() || c.p.worldTransform().type() > QTransform::TxTranslate) return {};
  auto ground = opaqueGround(n);
  if (!ground) return {};
  return [g = std::move(*ground)](const QRectF& area, double k) { return coveredBy(g.first, g.second, area, k); };
}

// The most device pixels a clip layer holds when only a part of the clip
// shows (that of a bubble a third of a phone screen high at scale 3).
constexpr double kWholeLayerPixels = 1200.0 * 900.0;
// The most device pixels content kept whole inside its clip holds (a
// card a few screens tall at scale 2, some 16 MiB): a card holding a list
// of thousands is painted as it shows instead of into an image of all of
// it.
constexpr double kMostWholePixels = 4.0 * 1024 * 1024;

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
    // (what is under it, worked out once for all that follows)
    const quint64 content = lay::contentSig(n);
    // Content kept whole as it was found to lie inside (checked then).
    const quint64 whole = keepRasters() ? wholeSig(c, r, content) : 0;
    if (auto kept = std::static_pointer_cast<KeptLayer>(n.extra); whole && kept && kept->sig == whole && !kept->img.isNull()) {
      touch(*kept);
      c.p.drawImage(kept->area.topLeft(), kept->img);
      return;
    }
    QPainterPath clip = shape.path(r);
    const auto corners = shape.cornerReach(r);
    const bool inside = contentInside(n, content, clip, shape, r, corners);
    if (inside) {
      if (!whole || !paintWhole(n, c, r, whole, corners)) lay::paintKids(n, c);
      return;
    }
    // Antialiased edges: draw into a layer, keep what lies inside the shape.
    // The whole of the clip when it is not large (a bubble): the same layer
    // then serves while it comes into view and leaves. Of a large one, only
    // what shows.
    const QRectF shown = lay::layerArea(r, c.visible.adjusted(-2, -2, 2, 2));
    if (shown.isEmpty()) return;
    const QRectF want = r.width() * r.height() * c.scale * c.scale <= kWholeLayerPixels ? r : shown;
    quint64 sig = lay::layerSigOf(c, content);
    if (sig) sig = qHashMulti(sig, shape.name(), want.left(), want.top(), want.width(), want.height());
    auto kept = std::static_pointer_cast<KeptLayer>(n.extra);
    if (kept && sig && kept->sig == sig && !kept->img.isNull()) {
      touch(*kept);
      c.p.drawImage(kept->area.topLeft(), kept->img);
      return;
    }
    // A layer is kept from the second time it paints the same (the node
    // holds the signature of the last paint until then): a bubble that
    // moves by a fraction of a device pixel in every frame, as the rows
    // of a conversation do when a message arrives, is painted in memory
    // the painting thread keeps instead of a new image each time, and
    // pushes no layer worth keeping out of the bound. One whose row shows
    // again at the same place within a pixel is kept the first time.
    const bool second = sig && ((kept && kept->sig == sig) || lay::rowShowsAgain());
    QRectF area = want;
    g_clipLayers.fetch_add(1, std::memory_order_relaxed);
    const bool outer = lay::showsAgainFromHere(second ? false : lay::rowShowsAgain());
    QImage mem;
    QImage img = lay::layer(n, c, area, [&](PaintCtx& lc) { lay::paintKids(n, lc); }, nullptr, !second,
                            second ? &mem : nullptr, groundHides(n, c));
    lay::showsAgainFromHere(outer);
    // Only the pixels along the shape's edge change: inside, the mask keeps
    // everything as it is.
    const auto reach = keepRasters() ? shape.cornerReach(r) : std::nullopt;
    if (reach)
      keepInsideRounded(img, clip, r, area, *reach);
    else
      keepInside(img, maskOf(shape, clip, n.size, img.size(), img.devicePixelRatio(), area));
    c.p.drawImage(area.topLeft(), img);
    n.extra = nullptr;
    if (second) {
      auto layer = std::make_shared<KeptLayer>(KeptLayer{.sig = sig, .area = area, .img = std::move(img), .mem = LayerMemory(std::move(mem))});
      keep(layer);
      n.extra = layer;
    } else if (sig) {
      n.extra = std::make_shared<KeptLayer>(KeptLayer{sig, area, QImage(), QImage()});
    }
  }
  // What the content of n inside its clip paints, kept whole (uncut) when
  // nothing of it crosses the clip's outline; 0 when it is not kept.
  quint64 wholeSig(const PaintCtx& c, const QRectF& r, quint64 content) const {
    const quint64 sig = lay::layerSigOf(c, content);
    return sig ? qHashMulti(sig, shape.name(), r.width(), r.height(), QStringLiteral("whole")) | 1 : 0;
  }
  // Content that lies inside its clip needs no cut, but painting it (a
  // bubble's outline rasterised, its text blended glyph by glyph) is most of
  // what a row of a conversation costs. Content over its own opaque fill (a
  // bubble: its ground, and all else well inside the ground's edge) lays the
  // same pixels on whatever lies under it, painted directly or painted once
  // on transparent pixels and laid over: each pixel of the soft edge is one
  // blend of the fill over what lies under, and every other pixel is opaque
  // before anything else lands on it. Such content that paints the same a
  // second time at the same place within a device pixel (a list moved by
  // whole pixels) is painted into a layer that is kept, and copied while it
  // paints the same, and will show again if it goes on moving so. (One
  // painted again where it was is not: a row kept as an image of its own, or
  // a part of the screen painted again, would hold it twice.) False when the
  // content is to be painted directly (the first time, where it was, on its
  // way out, or not over its own fill).
  bool paintWhole(Node& n, PaintCtx& c, const QRectF& r, quint64 sig, const std::optional<std::array<double, 4>>& corners) const {
    if (r.width() * r.height() * c.scale * c.scale > kMostWholePixels) {
      n.extra = nullptr;
      return false;
    }
    auto kept = std::static_pointer_cast<KeptLayer>(n.extra);
    const QPointF at = n.globalRect().topLeft();
    // Moved on as far again, would it still show? (A list turned a screen
    // per frame shows it once more at most.) A row of a list moving by
    // whole device pixels that shows after the list's next step is known
    // to: its layer pays from the first time it is seen.
    const bool seen = kept && kept->sig == sig;
    const bool again = seen ? kept->area.topLeft() != at && r.translated(at - kept->area.topLeft()).intersects(c.visible)
                            : lay::rowShowsAgain();
    if (!again) {
      n.extra = std::make_shared<KeptLayer>(KeptLayer{sig, QRectF(at, QSizeF()), QImage(), QImage()});
      return false;
    }
    QPaintDevice* dev = c.p.device();
    const QTransform t = c.p.deviceTransform();
    if (!corners || !dev || dev->devType() != QInternal::Image || t.type() > QTransform::TxScale || t.m11() != t.m22() ||
        c.p.opacity() != 1 || c.p.compositionMode() != QPainter::CompositionMode_SourceOver)
      return false;
    // (Three device pixels in: a pixel a drawing touches lies wholly inside.)
    const double e = 3 / t.m11();
    const QPainterPath in = shape.inset(e).path(r);
    const auto reach = shape.cornerReach(r.adjusted(e, e, -e, -e));
    if (!reach) return false;
    bool fill = false;
    for (auto& k : n.kids)
      if (!overOwnFill(*k, QPointF(), r, e, in, *reach, fill)) return false;
    if (!fill) return false;
    QRectF area = r;
    // (what it holds is copied with it: nothing in it is kept apart)
    const bool outer = lay::showsAgainFromHere(false);
    QImage mem;
    QImage img = lay::layer(n, c, area, [&](PaintCtx& lc) { lay::paintKids(n, lc); }, nullptr, false, &mem,
                            groundHides(n, c));
    lay::showsAgainFromHere(outer);
    c.p.drawImage(area.topLeft(), img);
    auto layer = std::make_shared<KeptLayer>(KeptLayer{.sig = sig, .area = area, .img = std::move(img), .mem = LayerMemory(std::move(mem))});
    keep(layer);
    n.extra = layer;
    return true;
  }
  // Whether n (at offset o in the clip's coordinates) is the clip's own
  // opaque fill of its whole rectangle r (`fill` is then set) or paints
  // only well inside that fill's edge: inside the outline `in`, the clip's
  // shape laid e in from its rectangle (whose corners leave its edges
  // `reach` from each corner).
  bool overOwnFill(const Node& n, QPointF o, const QRectF& r, double e, const QPainterPath& in,
                   const std::array<double, 4>& reach, bool& fill) const {
    const QRectF at(o + n.pos, n.size.q());
    if (!n.elem) return true;
    if (at == r && fillsOpaqueShape(n, shape)) {
      fill = true;
      return true;
    }
    if (n.elem->flags() & Elem::DrawsOutside) return false;
    if (drawsNothing(n) || (at.isEmpty() && n.kids.empty())) return true;
    const QRectF drawn =
        ((n.elem->flags() & Elem::TextBaseline) ? QRectF(QPointF(), n.size.q()) : n.elem->paintBounds(n)).translated(at.topLeft());
    const QRectF box = r.adjusted(e, e, -e, -e);
    auto inside = [&](QPointF q) { return insidePoint(q, in, box, reach); };
    if (inside(drawn.topLeft()) && inside(drawn.topRight()) && inside(drawn.bottomLeft()) && inside(drawn.bottomRight()))
      return true;  // (the outline is convex)
    if (n.kids.empty()) return false;
    for (auto& k : n.kids)
      if (!overOwnFill(*k, at.topLeft(), r, e, in, reach, fill)) return false;
    return true;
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
      const double m = radius * 2 + 2;
      // A card clipped to its shape draws nothing outside its frame: its
      // layer is the frame alone, and the glow is made from it with the
      // margin around it left transparent (the same pixels as a layer with
      // the margin, a third to a half fewer to clear, paint, find and copy).
      const bool tight = c.p.worldTransform().type() <= QTransform::TxTranslate && clippedWithin(n);
      kept->area = tight ? localRect(n) : localRect(n).adjusted(-m, -m, m, m);
      kept->img = lay::layer(n, c, kept->area, [&](PaintCtx& lc) { lay::paintKids(n, lc); });
      const double k = kept->img.devicePixelRatio();
      const int pad = tight ? int(std::ceil(m * k)) : 0;
      // A card that is one clip filling the frame: its glow may be the
      // clip's alone (when what it shows covers it opaquely).
      const auto* card = tight && n.kids.size() == 1 && n.kids[0]->pos == QPointF() && n.kids[0]->size == n.size
                             ? dynamic_cast<const ClipElem*>(n.kids[0]->elem.get())
                             : nullptr;
      kept->shadow = card ? glowOfClipped(card->shape, n.size, kept->area, kept->img, color, radius / 2 * k, pad)
                          : glowOf(kept->img, color, radius / 2 * k, pad);
      kept->sig = sig;
      n.extra = nullptr;
      if (sig) {
        keep(kept);
        n.extra = kept;
      }
    }
    // The glow is larger than its content by the same margin on each side.
    const double k = kept->img.devicePixelRatio();
    const QPointF pad((kept->shadow.width() - kept->img.width()) / 2 / k, (kept->shadow.height() - kept->img.height()) / 2 / k);
    c.p.drawImage(kept->area.topLeft() - pad + QPointF(dx, dy), kept->shadow);
    c.p.drawImage(kept->area.topLeft(), kept->img);
  }
  // Whether everything under n is clipped to a shape within n's frame.
  static bool clippedWithin(const Node& n) {
    if (n.kids.empty()) return false;
    for (const auto& k : n.kids) {
      if (!k->elem || !dynamic_cast<const ClipElem*>(k->elem.get())) return false;
      if (k->pos.x() < 0 || k->pos.y() < 0 || k->pos.x() + k->size.w > n.size.w || k->pos.y() + k->size.h > n.size.h) return false;
    }
    return true;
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
