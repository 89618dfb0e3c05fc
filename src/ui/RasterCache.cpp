// Rasters the effects keep: the layers kept on their nodes, bounded together,
// and the rasters kept by what they show (glows, clip masks, drawings put
// back by drawKept).
#include "ui/RasterCache.h"

#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/Frame.h"
#include "ui/Impl.h"
#include "ui/Scratch.h"

namespace ui {

// ---- Kept layers ---------------------------------------------------------------

namespace {

struct LayerBound {
  std::mutex mu;
  std::vector<std::weak_ptr<KeptLayer>> kept;
  qint64 bytes = 0, limit = kLayerBound;
  quint64 tick = 0;
  quint64 lastSweep = 0;  // tick at the last letGoUnusedRasters()
};

LayerBound& layerBound() {
  static LayerBound* b = new LayerBound;  // painting may outlive static destruction order
  return *b;
}

// Counts the times kept layers were let go, so the rasters kept by key drop
// their entries (and the pixels of their keys) soon after.
std::atomic<quint64> g_letGo{0};

}  // namespace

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
      g_letGo.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    b.bytes += s->bytes();
    b.kept.push_back(s);
  }
}

namespace {

// Lets go of one kept layer now, as the bound would.
void letGo(const std::shared_ptr<KeptLayer>& k) {
  if (!k) return;
  LayerBound& b = layerBound();
  std::lock_guard lock(b.mu);
  if (!k->sig) return;
  b.bytes -= k->bytes();
  *k = KeptLayer{};
  g_letGo.fetch_add(1, std::memory_order_relaxed);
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

// ---- Spare memory of layers let go -----------------------------------------------

namespace {

struct SpareLayers {
  std::mutex mu;
  std::vector<QImage> spare;
  qint64 bytes = 0;
};

SpareLayers& spareLayers() {
  static auto* s = new SpareLayers;  // layers may be let go after static destruction
  return *s;
}

// A few rows' worth: enough for the rows a scrolled screen brings, not a
// screen's worth held for nothing.
constexpr qint64 kSpareBytes = 8ll << 20;
constexpr std::size_t kSpareCount = 24;

}  // namespace

void LayerMemory::release() {
  if (mem_.isNull()) return;
  QImage m = std::move(mem_);
  // (held elsewhere too: not to be painted over)
  if (!m.isDetached() || m.format() != QImage::Format_ARGB32_Premultiplied) return;
  SpareLayers& s = spareLayers();
  std::lock_guard lock(s.mu);
  if (s.spare.size() >= kSpareCount || s.bytes + m.sizeInBytes() > kSpareBytes) return;
  s.bytes += m.sizeInBytes();
  s.spare.push_back(std::move(m));
}

QImage spareLayerMemory(QSize px, QImage& mem) {
  constexpr int kStep = 32;
  const qint64 need = qint64(px.width()) * px.height();
  {
    SpareLayers& s = spareLayers();
    std::lock_guard lock(s.mu);
    auto best = s.spare.end();
    for (auto it = s.spare.begin(); it != s.spare.end(); ++it) {
      const qint64 area = qint64(it->width()) * it->height();
      if (it->width() >= px.width() && it->height() >= px.height() &&
          area <= 2 * need + qint64(kStep) * (px.width() + px.height() + kStep) &&
          (best == s.spare.end() || area < qint64(best->width()) * best->height()))
        best = it;
    }
    if (best != s.spare.end()) {
      mem = std::move(*best);
      s.spare.erase(best);
      s.bytes -= mem.sizeInBytes();
    }
  }
  if (mem.isNull())
    mem = QImage((px.width() + kStep - 1) / kStep * kStep, (px.height() + kStep - 1) / kStep * kStep,
                 QImage::Format_ARGB32_Premultiplied);
  if (mem.isNull()) return {};
  return QImage(mem.bits(), px.width(), px.height(), mem.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
}

qint64 letGoSpareLayerMemory() {
  SpareLayers& s = spareLayers();
  std::vector<QImage> gone;
  std::lock_guard lock(s.mu);
  gone.swap(s.spare);
  const qint64 freed = s.bytes;
  s.bytes = 0;
  return freed;
}

qint64 spareLayerMemoryBytes() {
  SpareLayers& s = spareLayers();
  std::lock_guard lock(s.mu);
  return s.bytes;
}

// ---- Rasters kept by what they show ---------------------------------------------

namespace {

std::atomic<bool> g_keepRasters{true};

// Rasters by what decides their pixels, each a kept layer let go under the
// common bound; all go on a change of scale. `Key` compares the inputs in
// full (the hash only finds the candidates). Pixels a key compares (a glow's
// content, what lay under a drawing) are kept in the layer beside the
// raster: counted under the bound with it and let go with it.
template <class Key>
class KeptByKey {
 public:
  // The raster kept for a key `same` accepts (given the key and the pixels
  // kept with it), or a null image.
  template <class Same>
  QImage find(quint64 h, const Same& same) {
    std::lock_guard lock(mu_);
    dropLetGo();
    auto [from, to] = map_.equal_range(h);
    for (auto it = from; it != to;) {
      if (!it->second.second->sig) {  // let go under the bound
        it = map_.erase(it);
        continue;
      }
      if (same(it->second.first, it->second.second->img)) {
        touch(*it->second.second);
        return it->second.second->shadow;
      }
      ++it;
    }
    return {};
  }
  QImage find(quint64 h, const Key& key) {
    return find(h, [&](const Key& k, const QImage&) { return k == key; });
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
  std::shared_ptr<KeptLayer> put(quint64 h, Key key, QImage raster, double scale, QImage keyPixels = {}) {
    auto layer = std::make_shared<KeptLayer>(KeptLayer{h | 1, QRectF(), std::move(keyPixels), std::move(raster)});
    layer->byKey = true;
    {
      std::lock_guard lock(mu_);
      if (scale_ != scale) {
        map_.clear();
        scale_ = scale;
      }
      dropLetGo();
      map_.emplace(h, std::pair{std::move(key), layer});
    }
    keep(layer);
    return layer;
  }

 private:
  // Forgets the entries whose layers were let go since last time.
  void dropLetGo() {
    const quint64 n = g_letGo.load(std::memory_order_relaxed);
    if (n == letGoSeen_) return;
    letGoSeen_ = n;
    std::erase_if(map_, [](const auto& kv) { return !kv.second.second->sig; });
  }
  quint64 letGoSeen_ = 0;
  std::mutex mu_;
  std::unordered_multimap<quint64, std::pair<Key, std::shared_ptr<KeptLayer>>> map_;
  std::unordered_set<quint64> seen_;
  double scale_ = 0;
};

// A glow is all of its content's pixels (text, font, colour, scale and
// sub-pixel phase are in them), its colour and its blur: a row built anew
// for the same name finds its glow already made.
struct GlowKey {
  QRgb color;
  double sigma;
  int pad;
  bool operator==(const GlowKey&) const = default;
};

KeptByKey<GlowKey>& glows() {
  static auto* g = new KeptByKey<GlowKey>;  // painting may outlive static destruction order
  return *g;
}

QImage makeGlow(const QImage& content, QColor color, double sigma, int pad) {
  QImage glow = content;
  if (pad > 0) {
    glow = QImage(content.width() + 2 * pad, content.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    glow.setDevicePixelRatio(content.devicePixelRatio());
    glow.fill(Qt::transparent);
    const QImage src = content.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < src.height(); ++y)
      std::memcpy(glow.scanLine(y + pad) + std::size_t(pad) * 4, src.constScanLine(y), std::size_t(src.width()) * 4);
  }
  {
    QPainter sp(&glow);
    sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    sp.fillRect(QRectF(0, 0, glow.width(), glow.height()), color);
  }
  blurImage(glow, sigma);
  return glow;
}

}  // namespace

// The glow of `content` in `color`, blurred by sigma device pixels.
QImage glowOf(const QImage& content, QColor color, double sigma, int pad) {
  if (!g_keepRasters.load(std::memory_order_relaxed)) return makeGlow(content, color, sigma, pad);
  const quint64 h = qHashMulti(qHashBits(content.constBits(), std::size_t(content.sizeInBytes())), content.width(),
                               content.height(), content.devicePixelRatio(), color.rgba(), sigma, pad);
  const GlowKey key{color.rgba(), sigma, pad};
  auto same = [&](const GlowKey& k, const QImage& kept) {
    return k == key && kept.devicePixelRatio() == content.devicePixelRatio() && kept == content;
  };
  if (QImage kept = glows().find(h, same); !kept.isNull()) return kept;
  QImage glow = makeGlow(content, color, sigma, pad);
  glows().put(h, key, glow, content.devicePixelRatio(), content);
  return glow;
}

namespace {

// The glow of a card whose content covers its clip opaquely is its clip's
// mask in the glow's colour, blurred: the shape, the frame it is laid in,
// where that falls within the layer's pixels (the area), the scale, the
// colour and the blur decide it, whatever the card shows.
struct ShapeGlowKey {
  Shape shape;
  double w, h;
  QRectF area;
  QSize px;
  double scale;
  QRgb color;
  double sigma;
  int pad;
  bool operator==(const ShapeGlowKey& o) const {
    return w == o.w && h == o.h && area == o.area && px == o.px && scale == o.scale && color == o.color &&
           sigma == o.sigma && pad == o.pad && shape.sameAs(o.shape);
  }
};

KeptByKey<ShapeGlowKey>& shapeGlows() {
  static auto* g = new KeptByKey<ShapeGlowKey>;  // painting may outlive static destruction order
  return *g;
}

// Whether every pixel of `content` has the alpha of the same pixel of
// `mask` (images of one size).
bool sameAlpha(const QImage& content, const QImage& mask) {
  if (content.size() != mask.size() || content.format() != QImage::Format_ARGB32_Premultiplied ||
      mask.format() != QImage::Format_ARGB32_Premultiplied)
    return false;
  const int w = content.width();
  for (int y = 0; y < content.height(); ++y) {
    const quint32* c = reinterpret_cast<const quint32*>(content.constScanLine(y));
    const quint32* m = reinterpret_cast<const quint32*>(mask.constScanLine(y));
    quint32 diff = 0;
    for (int x = 0; x < w; ++x) diff |= c[x] ^ m[x];
    if (diff >> 24) return false;
  }
  return true;
}

}  // namespace

QImage glowOfClipped(const Shape& shape, Size size, const QRectF& area, const QImage& content, QColor color,
                     double sigma, int pad) {
  if (!g_keepRasters.load(std::memory_order_relaxed) || !shape.keyed()) return glowOf(content, color, sigma, pad);
  const double scale = content.devicePixelRatio();
  const QImage mask = maskOf(shape, shape.path(QRectF(0, 0, size.w, size.h)), size, content.size(), scale, area);
  if (!sameAlpha(content, mask)) return glowOf(content, color, sigma, pad);
  const quint64 h = qHashMulti(0, shape.name(), size.w, size.h, area.left(), area.top(), content.width(),
                               content.height(), scale, color.rgba(), sigma, pad);
  ShapeGlowKey key{shape, size.w, size.h, area, content.size(), scale, color.rgba(), sigma, pad};
  if (QImage kept = shapeGlows().find(h, key); !kept.isNull()) return kept;
  QImage glow = makeGlow(content, color, sigma, pad);
  shapeGlows().put(h, std::move(key), glow, scale);
  return glow;
}


namespace {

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

// A mask used once is drawn into the paint's scratch memory (a fresh image
// of a bubble's size costs a page fault every 4 KiB); the image returned
// views that memory and is good until the next mask or the paint's end.
QImage scratchMask(const QPainterPath& clip, QSize px, double scale, const QRectF& area) {
  std::vector<quint32>& memory = lay::scratch().mask;
  const std::size_t need = std::size_t(px.width()) * std::size_t(px.height());
  if (memory.size() < need) memory.resize(need);
  QImage mask(reinterpret_cast<uchar*>(memory.data()), px.width(), px.height(), qsizetype(px.width()) * 4,
              QImage::Format_ARGB32_Premultiplied);
  mask.setDevicePixelRatio(scale);
  drawMask(mask, clip, area);
  return mask;
}

}  // namespace

// A mask of a built-in shape is kept from the second time one of its size
// is asked for (photos in circles of one size share it, a first frame's
// too); one kept before serves any layer, kept or not.
QImage maskOf(const Shape& shape, const QPainterPath& clip, Size size, QSize px, double scale, const QRectF& area) {
  if (!g_keepRasters.load(std::memory_order_relaxed)) return makeMask(clip, px, scale, area);
  if (!shape.keyed()) return scratchMask(clip, px, scale, area);
  // (the area's size follows from the pixels and the scale)
  const quint64 h = qHashMulti(0, shape.name(), size.w, size.h, area.left(), area.top(), px.width(), px.height(), scale);
  MaskKey key{shape, size.w, size.h, area, scale};
  if (QImage kept = masks().find(h, key); !kept.isNull() && kept.size() == px) return kept;
  if (!masks().again(h)) return scratchMask(clip, px, scale, area);
  QImage mask = makeMask(clip, px, scale, area);
  masks().put(h, std::move(key), mask, scale);
  return mask;
}

namespace {

// What a drawing left in the pixels it may reach, by the drawing, where it
// fell within a device pixel and the pixels it found there: drawing is a
// function of those, so the pixels it left can be put back instead.
struct DrawnKey {
  QString key;
  QSizeF reach;
  double scale, fx, fy;
  int hints;
};

KeptByKey<DrawnKey>& drawn() {
  static auto* d = new KeptByKey<DrawnKey>;  // painting may outlive static destruction order
  return *d;
}

// Rasters kept for one drawing under several conditions it does not decide
// itself: the grounds a drawing put back was drawn over, the sub-pixel
// phases a drawing laid over its backdrop fell at. Over a ground that keeps
// changing (a video under an avatar) each ground is new and none comes back;
// a page sliding in puts its drawings at phases a later slide seldom meets
// again. Kept, every one would stay until the bound let it go, pushing out
// what does come back. Each drawing keeps its latest few: enough for one
// shown over more than one ground at once (a row hovered, one selected), or
// at the phases of a list's rows.
class Variants {
 public:
  explicit Variants(std::size_t most) : most_(most) {}
  // Counts `layer` as the newest variant of `drawing`, letting go of the
  // oldest beyond the most kept.
  void add(quint64 drawing, const std::shared_ptr<KeptLayer>& layer) {
    std::vector<std::shared_ptr<KeptLayer>> over;
    {
      std::lock_guard lock(mu_);
      if (by_.size() >= 4096)
        std::erase_if(by_, [](auto& kv) {
          return std::all_of(kv.second.begin(), kv.second.end(), [](const auto& w) { return w.expired(); });
        });
      auto& q = by_[drawing];
      std::erase_if(q, [](const std::weak_ptr<KeptLayer>& w) {
        auto s = w.lock();
        return !s || !s->sig;
      });
      q.push_back(layer);
      while (q.size() > most_) {
        over.push_back(q.front().lock());
        q.erase(q.begin());
      }
    }
    for (auto& k : over) letGo(k);
  }

 private:
  const std::size_t most_;
  std::mutex mu_;
  std::unordered_map<quint64, std::vector<std::weak_ptr<KeptLayer>>> by_;
};

// The grounds a drawing put back keeps.
Variants& backdrops() {
  static auto* b = new Variants(4);  // painting may outlive static destruction order
  return *b;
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
  const quint64 drawing = qHashMulti(0, key, k, fx, fy, reach.width(), reach.height(), hints);
  quint64 h = drawing;
  for (int y = 0; y < ring.height(); ++y) h = qHashBits(under(y), std::size_t(rowBytes), h);
  auto same = [&](const DrawnKey& o, const QImage& before) {
    if (o.scale != k || o.fx != fx || o.fy != fy || o.hints != hints || o.reach != reach.size() || o.key != key ||
        before.size() != ring.size())
      return false;
    for (int y = 0; y < ring.height(); ++y)
      if (std::memcmp(before.constScanLine(y), under(y), std::size_t(rowBytes)) != 0) return false;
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
  DrawnKey dk{key, reach.size(), k, fx, fy, hints};
  QImage before = img.copy(ring);
  draw();
  QImage after = img.copy(ring);
  auto edge = [&](const QImage& a) {
    // the ring's pixels, as one list
    std::vector<QRgb> out;
    for (int x = 0; x < a.width(); ++x) out.push_back(a.pixel(x, 0)), out.push_back(a.pixel(x, a.height() - 1));
    for (int y = 0; y < a.height(); ++y) out.push_back(a.pixel(0, y)), out.push_back(a.pixel(a.width() - 1, y));
    return out;
  };
  if (edge(after) != edge(before)) return;  // it draws beyond its reach: not kept
  backdrops().add(drawing, drawn().put(h, std::move(dk), std::move(after), k, std::move(before)));
}

namespace {

// A drawing laid over its backdrop: its key, the scale, where it falls
// within a device pixel, its reach and the painter's hints decide its pixels.
struct OverKey {
  QString key;
  QSizeF reach;
  double scale, fx, fy;
  int hints;
  bool operator==(const OverKey&) const = default;
};

KeptByKey<OverKey>& overs() {
  static auto* o = new KeptByKey<OverKey>;  // painting may outlive static destruction order
  return *o;
}

// The phases a drawing laid over its backdrop keeps.
Variants& phases() {
  static auto* p = new Variants(8);  // painting may outlive static destruction order
  return *p;
}

}  // namespace

void drawOver(QPainter& p, const QString& key, const QRectF& reach, const std::function<void(QPainter&)>& draw) {
  QPaintDevice* dev = p.device();
  const QTransform t = p.deviceTransform();
  const double k = t.m11();
  if (!dev || dev->devType() != QInternal::Image || t.type() > QTransform::TxScale || k <= 0 || t.m22() != k ||
      p.opacity() != 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver || reach.isEmpty()) {
    draw(p);
    return;
  }
  const QRectF at = t.mapRect(reach);
  const QRect px(QPoint(int(std::floor(at.left())), int(std::floor(at.top()))),
                 QPoint(int(std::ceil(at.right())) - 1, int(std::ceil(at.bottom())) - 1));
  if (px.isEmpty() || qint64(px.width()) * px.height() > (1 << 22)) {
    draw(p);
    return;
  }
  const double fx = at.left() - px.left(), fy = at.top() - px.top();
  const int hints = int(p.renderHints());
  const bool keeping = g_keepRasters.load(std::memory_order_relaxed) && !key.isEmpty();
  OverKey ok{key, reach.size(), k, fx, fy, hints};
  const quint64 h = qHashMulti(1, key, k, fx, fy, reach.width(), reach.height(), hints);
  const double d = dev->devicePixelRatioF();
  QImage raster = keeping ? overs().find(h, ok) : QImage();
  if (raster.isNull() || raster.devicePixelRatio() != d) {
    // Drawn at the same phase whether kept or not, so a drawing looks the
    // same the first time and every time after.
    raster = QImage(px.size(), QImage::Format_ARGB32_Premultiplied);
    raster.fill(Qt::transparent);
    {
      QPainter rp(&raster);
      rp.setRenderHints(p.renderHints());
      rp.setTransform(QTransform(k, 0, 0, k, t.dx() - px.left(), t.dy() - px.top()));
      draw(rp);
    }
    raster.setDevicePixelRatio(d);
    if (keeping && overs().again(h))
      phases().add(qHashMulti(1, key, k, reach.width(), reach.height(), hints), overs().put(h, std::move(ok), raster, k));
  }
  p.save();
  p.setWorldTransform(QTransform());
  p.drawImage(QPointF(px.left() / d, px.top() / d), raster);
  p.restore();
}

void setKeepRasters(bool on) { g_keepRasters = on; }
bool keepRasters() { return g_keepRasters; }

namespace {

// A cut drawing: the caller's key, the shape and frame, the pixels it covers
// and where (its phase held to a thousandth of a device pixel: the same place
// in a row's image and in the frame differs in the last bits only) and hints.
struct CutKey {
  QString key;
  Shape shape;
  double w, h;
  qint64 phaseX, phaseY;
  QSize px;
  double scale;
  int hints;
  bool operator==(const CutKey& o) const {
    return key == o.key && w == o.w && h == o.h && phaseX == o.phaseX && phaseY == o.phaseY && px == o.px &&
           scale == o.scale && hints == o.hints && shape.sameAs(o.shape);
  }
};

KeptByKey<CutKey>& cuts() {
  static auto* c = new KeptByKey<CutKey>;  // painting may outlive static destruction order
  return *c;
}

}  // namespace

void drawCut(QPainter& p, const QString& key, const Shape& shape, Size size, const std::function<void(QPainter&)>& draw) {
  // Cut where a clip layer would be: whole device pixels from the one the
  // frame starts in, the shape's edge pixels multiplied by its coverage.
  const QTransform& t = p.worldTransform();
  const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const bool plainMove = t.type() <= QTransform::TxTranslate;
  const double k = plainMove ? dpr : dpr * std::sqrt(std::abs(t.determinant()));
  QRectF area(0, 0, size.w, size.h);
  if (plainMove) {
    const double x0 = std::floor(t.dx() * k), y0 = std::floor(t.dy() * k);
    const double x1 = std::ceil((size.w + t.dx()) * k), y1 = std::ceil((size.h + t.dy()) * k);
    area = QRectF(x0 / k - t.dx(), y0 / k - t.dy(), (x1 - x0) / k, (y1 - y0) / k);
  }
  const QSize px(std::max(1, int(std::ceil(area.width() * k))), std::max(1, int(std::ceil(area.height() * k))));
  const int hints = int(p.renderHints());
  CutKey ck{key, shape, size.w, size.h, std::llround(-area.left() * k * 1000), std::llround(-area.top() * k * 1000), px, k,
            hints};
  const bool keeping = g_keepRasters.load(std::memory_order_relaxed) && !key.isEmpty();
  const quint64 h = qHashMulti(0, key, size.w, size.h, ck.phaseX, ck.phaseY, px.width(), px.height(), k, hints);
  QImage cut = keeping ? cuts().find(h, ck) : QImage();
  if (cut.isNull()) {
    cut = QImage(px, QImage::Format_ARGB32_Premultiplied);
    cut.setDevicePixelRatio(k);
    cut.fill(Qt::transparent);
    {
      QPainter lp(&cut);
      lp.setRenderHints(QPainter::RenderHints(hints));
      lp.translate(-area.topLeft());
      draw(lp);
    }
    keepInside(cut, maskOf(shape, shape.path(QRectF(0, 0, size.w, size.h)), size, px, k, area));
    // Kept from its second asking, as drawings laid over are: a playing
    // video's frames are each cut once and would only push kept ones out.
    if (keeping && cuts().again(h)) cuts().put(h, std::move(ck), cut, k);
  }
  p.drawImage(area.topLeft(), cut);
}

// ---- Letting go of the layers of a part of the tree ------------------------------

namespace {

// Lets go of the kept layers `drop` picks, under the bound's lock: their
// pixels go, and the bound counts them no more. Says how many went and how
// many bytes.
template <class Pick>
std::pair<int, qint64> letGoKept(LayerBound& b, Pick drop) {
  int gone = 0;
  qint64 freed = 0;
  std::vector<std::weak_ptr<KeptLayer>> live;
  live.reserve(b.kept.size());
  for (auto& w : b.kept) {
    auto s = w.lock();
    if (!s || !s->sig) continue;
    if (drop(*s)) {
      freed += s->bytes();
      *s = KeptLayer{};
      ++gone;
      continue;
    }
    live.push_back(std::move(w));
  }
  b.kept = std::move(live);
  b.bytes = std::max<qint64>(0, b.bytes - freed);
  return {gone, freed};
}

}  // namespace

namespace {

// The rasters kept by what they show that no paint used after `mark` (none
// given: the last sweep's), with the spare memory of layers.
qint64 letGoKeptUnusedSince(std::optional<quint64> mark) {
  qint64 freed = 0;
  {
    LayerBound& b = layerBound();
    std::lock_guard lock(b.mu);
    const quint64 since = mark.value_or(b.lastSweep);
    const auto [gone, bytes] = letGoKept(b, [since](const KeptLayer& s) { return s.byKey && s.used <= since; });
    // The maps drop their entries of the rasters let go when next used.
    if (gone) g_letGo.fetch_add(1, std::memory_order_relaxed);
    if (!mark) b.lastSweep = b.tick;
    freed = bytes;
  }
  return freed + letGoSpareLayerMemory();
}

}  // namespace

qint64 letGoUnusedRasters() { return letGoKeptUnusedSince(std::nullopt); }

quint64 rasterUseMark() {
  LayerBound& b = layerBound();
  std::lock_guard lock(b.mu);
  return b.tick;
}

qint64 letGoRastersUnusedSince(quint64 mark) { return letGoKeptUnusedSince(mark); }

qint64 letGoLayers(const std::unordered_set<const void*>& owners) {
  if (owners.empty()) return 0;
  LayerBound& b = layerBound();
  std::lock_guard lock(b.mu);
  const auto [gone, freed] = letGoKept(b, [&owners](const KeptLayer& s) { return owners.count(&s) > 0; });
  g_letGo.fetch_add(quint64(gone), std::memory_order_relaxed);
  return freed;
}

}  // namespace ui
