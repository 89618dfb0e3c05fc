#pragma once
// Rasters the effects keep: the layers kept on their nodes (bounded together)
// and the rasters kept by what they show (glows, clip masks, drawings put
// back by drawKept). Not for screens.
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <memory>
#include <unordered_set>

#include "ui/Geometry.h"
#include "ui/Shape.h"

namespace ui {

// The memory a kept layer's image lies in, when it was taken from the spare
// memory of layers let go (spareLayerMemory): given back there when the
// layer is let go or its node goes, unless something else still holds it.
class LayerMemory {
 public:
  LayerMemory() = default;
  explicit LayerMemory(QImage mem) : mem_(std::move(mem)) {}
  LayerMemory(const LayerMemory&) = default;
  LayerMemory(LayerMemory&&) noexcept = default;
  LayerMemory& operator=(LayerMemory o) noexcept {
    release();
    mem_ = std::move(o.mem_);
    return *this;
  }
  ~LayerMemory() { release(); }
  bool isNull() const { return mem_.isNull(); }
  qint64 bytes() const { return mem_.sizeInBytes(); }

 private:
  void release();
  QImage mem_;
};

// The layers effects keep on their nodes (a photo clipped to its circle, a
// blurred glow). In a long scroll view that builds all its rows each row
// keeps its own, so together they are bounded: over the bound, the layers
// shown longest ago are let go and made again when next shown.
struct KeptLayer {
  quint64 sig = 0;  // 0: let go
  QRectF area;
  QImage img, shadow;
  quint64 used = 0;
  bool byKey = false;  // kept by what it shows (a glow, a mask), not by a node
  LayerMemory mem = {};  // what img lies in, when it views spare memory
  qint64 bytes() const { return (mem.isNull() ? img.sizeInBytes() : mem.bytes()) + shadow.sizeInBytes(); }
};

// A transparent-to-be image of `px` device pixels (premultiplied ARGB, not
// cleared) for a layer that will be kept, lying in memory taken from the
// spare memory of layers let go when some fits (at least as wide and tall,
// not much larger), else in fresh memory a little larger than asked; `mem`
// receives that memory, to keep with the image (KeptLayer::mem). Rows of a
// list are mostly alike: a list scrolled a screen per frame lets go of the
// layers of the rows that left as it keeps those of the rows that came, and
// fresh memory costs a page fault every 4 KiB.
QImage spareLayerMemory(QSize px, QImage& mem);
// Lets go of the spare memory of layers (the next layers take fresh memory);
// returns the bytes it held. Called when the window has been still for a while.
qint64 letGoSpareLayerMemory();
// The bytes of spare layer memory held now.
qint64 spareLayerMemoryBytes();


// The bound on kept layers unless setLayerBound() says otherwise: six
// screens' worth of device pixels (390 × 844 points at scale 2). A long list
// scrolled to its end and back finds the layers of the last few screens (a
// 200-post channel feed keeps about 29 MiB of them), while a long session's
// pile of layers stays half what it was.
inline constexpr qint64 kLayerBound = 32ll << 20;

// Marks a kept layer as just shown.
void touch(KeptLayer& k);
// Counts a layer just kept, letting older ones go while over the bound.
void keep(const std::shared_ptr<KeptLayer>& k);
// Lets go of the kept layers among `owners` (the layers' own addresses, as
// the nodes holding them keep them): they are made again when next painted.
// Returns the bytes they held.
qint64 letGoLayers(const std::unordered_set<const void*>& owners);

// Lets go of the rasters kept by what they show (glows, masks, drawings put
// back) that no paint has used since the last call: what the screens shown
// since then need stays, what only earlier screens used goes and is made
// again if one of them comes back; the spare memory of layers goes too.
// Called when the window has been still for a while; returns the bytes let go.
qint64 letGoUnusedRasters();
// A mark of the rasters kept by what they show as used so far; with
// letGoRastersUnusedSince(mark), those no paint has used after it go, with
// the spare memory of layers. A screen let go passes them on to the screen
// shown next, which takes what it shares; the rest only the screen let go
// used. Returns the bytes let go.
quint64 rasterUseMark();
qint64 letGoRastersUnusedSince(quint64 mark);

// The glow of `content` in `color`, blurred by sigma device pixels; with
// `pad`, of the content inside a transparent margin of pad device pixels.
QImage glowOf(const QImage& content, QColor color, double sigma, int pad = 0);
// The glow of `content`, a layer over `area` of what a clip to `shape` laid
// in a frame of `size` left (as glowOf): where the content covers the
// shape opaquely, so its alpha is the shape's mask, the glow is found by the
// shape, the frame, the area, the colour and the blur instead of by the
// content's pixels, and cards showing different things share it.
QImage glowOfClipped(const Shape& shape, Size size, const QRectF& area, const QImage& content, QColor color,
                     double sigma, int pad);
// The mask of a clip: transparent outside `clip` (the shape laid in a node
// of `size`), seen through `area` at px pixels and `scale`. A built-in
// shape's is kept from the second time it is asked for.
QImage maskOf(const Shape& shape, const QPainterPath& clip, Size size, QSize px, double scale, const QRectF& area);

}  // namespace ui
