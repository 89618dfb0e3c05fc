#pragma once
// Frames of a tree, painted into an image the window presents.
//
// Qt's raster engine splits every large blend (antialiased fills, gradients,
// image draws) across the global thread pool and waits for the pieces, unless
// it already runs on a thread of that pool. For our frames, made of many small
// fills, the hand-offs cost more than the fills; so a whole frame is painted
// on one thread of the pool, one hand-off per frame, while the main thread
// waits for it: always the same thread while frames keep coming, which alone
// keeps its font engines and glyphs (Frame.cpp, PaintLoop). (A painting thread of our own outside the pool would have
// every large fill handed out again, and frames take twice as long.) The tree is neither built nor laid out while it waits, so
// the painting reads a tree that holds still.
//
// Qt keeps font engines and FreeType faces per thread, and a pool thread may
// end whenever the pool likes (over its limit, on waitForDone), closing its
// faces. So painting never lays text out into, nor draws, a text layout the
// main thread keeps: a layout drawn on a thread takes up that thread's
// engines. Texts draw the glyph runs the main thread took from their layouts
// (Text.cpp); what painting lays out itself (an input's text, a hint) it
// lets go before the frame ends.
#include <QColor>
#include <QPainter>
#include <QImage>
#include <QRegion>
#include <functional>
#include <memory>

#include "ui/Geometry.h"

class QObject;

namespace ui {

class Tree;
class Shape;
class Node;

// Where frames are painted: on a thread of the global pool (the default),
// or on the calling thread (the old path, kept for benchmarks).
enum class PaintOn { Pool, Caller };
void setPaintOn(PaintOn where);
PaintOn paintOn();

// Whether lazy lists keep their rows as images while they paint the same
// (on by default; off paints every row each frame, the old path).
void setKeepRows(bool on);
bool keepRows();
// Lets every kept row image go (the next frame paints the rows afresh).
void forgetKeptRows();
// What the kept rows did since the counters were last reset, and the bytes
// of row images kept now (for tests and benchmarks).
struct RowStats {
  qint64 copied = 0, painted = 0, bytes = 0;
  qint64 kept = 0;  // of those painted, the ones painted into an image
};
RowStats& rowStats();

// The layers effects keep on their nodes (clipped photos, blurred glows) are
// bounded together: over `bytes` (kLayerBound, 32 MiB, unless set), those shown longest ago
// are let go. keptLayerBytes() is what they hold now.
void setLayerBound(qint64 bytes);
qint64 keptLayerBytes();

// Rasters kept by what they show rather than by the node that made them: a
// name's blurred glow is made once for every row showing the same name. On
// by default; off makes each afresh (the old path, for tests and benchmarks),
// and clips a rounded rectangle with a mask of all of it rather than of its
// edges and corners alone. They count in the layer bound above and all go
// when the scale changes.
void setKeepRasters(bool on);
bool keepRasters();
// Runs draw (which paints with p within `reach`, in p's coordinates) or,
// when the same drawing already left its pixels on the same pixels under
// the same sub-pixel phase and scale, puts those back. `key` names what
// draw paints (empty: never kept); all it draws must lie within `reach` (one
// seen drawing across its edge is not kept). Kept drawings count in the layer
// bound.
void drawKept(QPainter& p, const QString& key, const QRectF& reach, const std::function<void()>& draw);
// Draws `draw` (which paints with the painter it is given, in p's
// coordinates, within `reach`) into a clear raster at the same scale and
// sub-pixel phase as p's, and lays that raster over what is under it. The
// raster is kept by `key` (naming all the drawing depends on), the scale, the
// phase, the reach and the painter's hints, so a drawing over a backdrop that
// changes (an icon over a gradient, over a list moving under a bar) is put
// down again as one copy instead of its vectors. Where p scales unevenly,
// rotates, has an opacity or another composition mode it draws directly.
// Kept rasters count in the layer bound.
void drawOver(QPainter& p, const QString& key, const QRectF& reach, const std::function<void(QPainter&)>& draw);
// Draws `draw` (a drawing of a frame of `size` at p's origin, on its own
// painter) cut to `shape` laid in that frame, pixel for pixel as a clip to
// the shape would cut it. The cut raster is kept by `key` (naming all the
// drawing depends on), the shape, the scale, where the frame falls within a
// device pixel and the painter's hints, and counts in the layer bound. A
// drawing put down this way in a clip to the same shape needs no layer.
void drawCut(QPainter& p, const QString& key, const Shape& shape, Size size, const std::function<void(QPainter&)>& draw);
// How many clip layers (content drawn offscreen, then cut to its shape) were
// made since the program started: content found to lie inside its clip
// needs none.
quint64 clipLayersMade();
// Gaussian blur approximated by three box blurs, sigma in device pixels.
void blurImage(QImage& img, double sigma);

// Frames painted so far by every FrameBuffer (one that changed nothing
// does not count).
quint64 framesPainted();

// When to give freed memory back to the system. Frames, decoding and
// network replies free memory on several threads, and the allocator keeps
// what they freed for later instead of returning it: after a screen goes or
// a long list scrolled, most of it stays resident though nothing uses it.
// Trimming walks the whole heap under its locks, so it waits for a quiet
// spell: frames were painted since the last trim and none for `quietMs`.
class IdleTrim {
 public:
  explicit IdleTrim(qint64 quietMs = 2000) : quiet_(quietMs) {}
  // Called now and then with framesPainted() and the time; true when it is
  // time to trim.
  bool due(quint64 frames, qint64 nowMs);

 private:
  qint64 quiet_;
  quint64 frames_ = 0;
  qint64 since_ = 0;
  bool dirty_ = false;
};
// Checks every second while `owner` lives, and trims when due (off the
// calling thread, one trim at a time). `work`, when given, counts other
// work that leaves freed memory behind without painting (large answers
// read): it makes a quiet spell after it due too.
void trimWhenIdle(QObject* owner, qint64 quietMs = 2000, std::function<quint64()> work = {});
// Gives the memory the allocator holds free back to the system now, on a
// pool thread; false when a trim is still running.
bool trimMemory();

// Whether a window maps in the memory of a new frame and backing store
// beside the layout (PageWarmer, FrameBuffer::prepare). On by default; off
// lets the painting fault it in (the old path, for benchmarks).
void setMapFramesAhead(bool on);
bool mapFramesAhead();

// Maps in the memory of [data, data + bytes) on a pool thread while the
// caller goes on with other work: the first write to each page of fresh
// memory (a new window's backing store, a new frame) faults, and a fault
// costs far more than the write. The kernel maps the range in where it
// can, then each page gets its first byte written back as it was, so the
// memory shows the same. finish() (or the destructor)
// returns once nothing is written there any more; a job still waiting for a
// thread by then does nothing.
class PageWarmer {
 public:
  PageWarmer(uchar* data, qsizetype bytes);
  ~PageWarmer();
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;
  void finish();
  // Pages written back so far (for tests).
  qsizetype pagesWarmed() const;

 private:
  struct State;
  std::shared_ptr<State> s_;
};

// Runs fn where frames are painted and returns when it is done. `meanwhile`,
// if given, runs on the calling thread while fn runs elsewhere (after it
// where fn runs on the calling thread): main-thread work that must not touch
// what fn paints.
void runPaintJob(const std::function<void()>& fn, const std::function<void()>& meanwhile = {});

// Frames are painted by one task that holds a thread of the global pool
// while frames keep coming: QThreadPool::waitForDone() alone would wait for
// it. This lets that thread go (the next frame takes one again), then waits
// for the rest of the pool's work.
void settleThreadPool();

// While one lives, the paint jobs of the thread that made it run on that
// thread rather than on the pool: a window's first frame, whose memory the
// main thread has at hand (see Window::renderFrame).
class PaintHere {
 public:
  PaintHere();
  ~PaintHere();
  PaintHere(const PaintHere&) = delete;
  PaintHere& operator=(const PaintHere&) = delete;

 private:
  bool was_;
};

// Paints `area` (window points) of an updated tree into img (at img's pixel
// ratio) on the paint thread. What lies under the area is replaced by
// `background` first.
void paintArea(Tree& t, QImage& img, const QRegion& area, const QColor& background);

// A retained frame of one tree: each call of paint() brings it up to date,
// painting only what changed since the frame before.
class FrameBuffer {
 public:
  FrameBuffer();
  ~FrameBuffer();
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  // The format of the image (the window picks the one of its backing store,
  // so that presenting is a plain copy).
  void setFormat(QImage::Format f);
  // Brings the frame up to date with the tree, which must be updated (laid
  // out); returns what was painted, in window points (empty: nothing changed).
  QRegion paint(Tree& t, double scale, const QColor& background);
  // The same into an image the caller keeps between frames (a window's
  // backing store) instead of one of this frame's own. `open` is told the
  // area about to be painted (window points; not called when nothing is) and returns the
  // image to paint it into, at `scale`: it holds the frame painted there
  // last, unless invalidate() was called since. One of another size, format
  // or pixel ratio is painted whole; a null one is not painted (the next
  // frame paints all).
  using Target = std::function<QImage(const QRegion& area)>;
  QRegion paint(Tree& t, double scale, const QColor& background, const Target& open);
  // The next paint repaints everything.
  void invalidate();
  const QImage& image() const { return img_; }
  // What the last paint() found changed, before its pieces were merged and
  // before a new tree made it the whole window.
  QRegion changed() const;
  // How many nodes the last frame's damage walk went through one by one
  // (still subtrees it took over whole count nothing), for tests.
  std::size_t nodesWalked() const;

 private:
  struct Damage;
  // What the area of a frame about to be painted grows to (a new tree, too
  // many pieces).
  QRegion plan(Tree& t, Size s);
  QImage img_;
  // The size, format and pixel ratio of the image last painted through a
  // Target (none yet: the next one is painted whole).
  QSize targetPx_;
  QImage::Format targetFormat_ = QImage::Format_Invalid;
  double targetScale_ = 0;
  QImage::Format format_ = QImage::Format_ARGB32_Premultiplied;
  quint64 root_ = 0;  // the root node the frame shows (a new tree repaints all)
  std::unique_ptr<Damage> damage_;
};

}  // namespace ui
