// Rows of lazy lists kept as images while they paint the same.
//
// A row is painted into an image of its own whose pixels start as what lies
// under the row in the frame (the list's background: one colour on every
// device line, a plain colour or a gradient running down the window), and
// the image is then copied into the frame; as long as the row, the colours
// under its lines and its place within a device pixel stay the same, the
// next frame copies the image again instead of painting the row.
//
// An image pays only for a row that shows again. On a plain colour a row of
// a list that stays where it is, or moves by less than the row's way out of
// view (a poll, a wheel step), goes into an image the first time it paints
// as it is; a row of a list's first paint, or one the list's next step (as
// far as its last) takes out of view, is painted straight into the frame and
// goes into an image only when it paints the same again. Painted straight,
// it paints through an image over the frame's own pixels that starts where
// its kept image would start, unclipped, so it is exactly what its image
// will hold. (Painted into the frame as other nodes are, it could differ in
// the last bit of a few edge pixels: Qt's rasteriser works in absolute
// device coordinates and cuts lines at the clip's edges.) On a gradient a
// row that moves lands on other colours and is painted again anyway, so a
// row goes into an image only when it paints as it did the frame before (it
// stayed where it was); its image then holds the row as painted on those
// very colours. (A row painted once on transparent and laid over whatever
// colours it moves onto would be cheaper, but its soft edges round
// differently from a row painted on the gradient: up to 44 levels on a few
// thousand pixels of a conversation's screen.) Rows that paint beyond their
// frame, that move or turn, or whose background is not one colour on each
// line are painted directly.
#include <algorithm>
#include <QPaintDevice>
#include <QPainter>
#include <atomic>
#include <optional>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "ui/Animate.h"
#include "ui/Frame.h"
#include "ui/Impl.h"

namespace ui {

namespace {

std::atomic<bool> g_keepRows{true};
thread_local bool t_showsAgain = false;  // the row painted now shows again (rowShowsAgain)
std::atomic<quint64> g_epoch{1};  // images of an older epoch are let go
RowStats g_stats;

// How far a row may paint beyond its frame for the image to still hold all
// of it; rows that reach further are painted directly.
constexpr double kMaxOverhang = 12;

// Hashes what the pixels of n and everything under it depend on, and widens
// `reach` (row coordinates) by where they may paint; false when something
// under it moves or is transformed (its pixels then change from frame to
// frame, and it may paint anywhere around its frame). As for the frame's
// repaints, only leaves and effects paint something of their own; a leaf
// rebuilt into an equal element under an equal environment keeps its version.
bool rowSig(const Node& n, QPointF at, quint64& h, QRectF& reach, RowLayers::Leaves& leaves) {
  if (!n.elem) return true;
  const QRectF own = QRectF(at, n.size.q());
  if (detail::animating(n) || !n.elem->hitTransform(n).isIdentity()) {
    reach |= own.adjusted(-n.size.w, -n.size.h, n.size.w, n.size.h);
    return false;
  }
  h = qHashMulti(h, n.uid, at.x(), at.y(), n.size.w, n.size.h);
  const bool leaf = n.kids.empty();
  if (leaf || (n.elem->flags() & Elem::Stamped)) {
    h = qHashMulti(h, n.elem->paintStamp(n));
    if (leaf) {
      auto [it, fresh] = leaves.try_emplace(n.uid, RowLayers::Leaf{n.elem, n.env, 0});
      RowLayers::Leaf& lf = it->second;
      if (!fresh && (lf.elem != n.elem || lf.env != n.env)) {
        const bool same = (lf.elem == n.elem || (lf.elem->type() == n.elem->type() && n.elem->sameAs(*lf.elem))) &&
                          (lf.env == n.env || (lf.env && n.env && lay::samePaint(*lf.env, *n.env)));
        if (!same) ++lf.version;
        lf.elem = n.elem;
        lf.env = n.env;
      }
      h = qHashMulti(h, lf.version);
    }
  }
  reach |= own | n.elem->paintBounds(n).translated(at);
  bool still = true;
  for (const auto& k : n.kids) still = rowSig(*k, at + k->pos, h, reach, leaves) && still;
  return still;
}

using Backdrop = RowLayers::Backdrop;

// The colour of device line y under the rows (the ends held beyond).
quint32 colourAt(const Backdrop& b, int y) {
  return b.lines[std::size_t(std::clamp(y - b.top, 0, int(b.lines.size()) - 1))];
}

// Whether every pixel of line y in r is colour(y). A line of the colour of
// the line checked before it is compared with that one whole (memcmp reads
// a screen of pixels in a fraction of the time); any other, pixel by pixel.
template <class Colour>
bool linesAre(const QImage& img, const QRect& r, Colour colour) {
  const std::size_t bytes = std::size_t(r.width()) * 4;
  const quint32* prev = nullptr;
  quint32 prevC = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const quint32* line = reinterpret_cast<const quint32*>(img.constScanLine(y)) + r.left();
    const quint32 c = colour(y, line);
    if (prev && c == prevC) {
      if (std::memcmp(line, prev, bytes) != 0) return false;
    } else {
      quint32 diff = 0;
      for (int x = 0; x < r.width(); ++x) diff |= line[x] ^ c;
      if (diff) return false;
    }
    prev = line;
    prevC = c;
  }
  return true;
}

// The colours of the device lines of r, read at its left edge. Whether a
// line is that colour all along is checked where a row is kept on it.
std::optional<Backdrop> backdropOf(const QImage& img, const QRect& r) {
  if (r.isEmpty()) return std::nullopt;
  Backdrop b;
  b.top = r.top();
  b.lines.reserve(std::size_t(r.height()));
  for (int y = r.top(); y <= r.bottom(); ++y) b.lines.push_back(reinterpret_cast<const quint32*>(img.constScanLine(y))[r.left()]);
  b.flat = std::all_of(b.lines.begin(), b.lines.end(), [&](quint32 c) { return c == b.lines.front(); });
  return b;
}

// Whether the device pixels of r (in an image whose line 0 is the frame's
// line `top`) are the backdrop's.
bool onBackdrop(const QImage& img, const QRect& r, const Backdrop& b, int top = 0) {
  if (r.isEmpty()) return true;
  return linesAre(img, r, [&](int y, const quint32*) { return colourAt(b, y + top); });
}

// Whether every pixel of img (the frame's lines from `top` on) outside
// `inner` is still the backdrop's.
bool untouchedAround(const QImage& img, const QRect& inner, const Backdrop& b, int top) {
  const QRect all = img.rect();
  const QRect bands[] = {QRect(all.left(), all.top(), all.width(), inner.top() - all.top()),
                         QRect(all.left(), inner.bottom() + 1, all.width(), all.bottom() - inner.bottom()),
                         QRect(all.left(), inner.top(), inner.left() - all.left(), inner.height()),
                         QRect(inner.right() + 1, inner.top(), all.right() - inner.right(), inner.height())};
  for (const QRect& band : bands)
    if (!onBackdrop(img, band, b, top)) return false;
  return true;
}

// What the backdrop's lines from y0 to y1 are, as a hash.
quint64 backdropHash(const Backdrop& b, int y0, int y1) {
  if (b.flat) return qHash(b.lines.front());
  quint64 h = 0;
  for (int y = y0; y <= y1; ++y) h = qHashMulti(h, colourAt(b, y));
  return h;
}

// Fills img (the frame's lines from `top` on) with the backdrop.
void fillBackdrop(QImage& img, const Backdrop& b, int top) {
  if (b.flat) {
    img.fill(b.lines.front());
    return;
  }
  for (int y = 0; y < img.height(); ++y) {
    quint32* line = reinterpret_cast<quint32*>(img.scanLine(y));
    std::fill_n(line, img.width(), colourAt(b, y + top));
  }
}

void forget(RowLayers& L, std::unordered_map<quint64, RowLayers::Row>::iterator it) {
  L.bytes -= it->second.mem.sizeInBytes();
  g_stats.bytes -= it->second.mem.sizeInBytes();
  // Its memory serves the next row that fits in it: rows of a list are
  // mostly alike, and fresh memory costs a page fault every 4 KiB.
  if (!it->second.mem.isNull() && L.spare.size() < 16) L.spare.push_back(std::move(it->second.mem));
  L.rows.erase(it);
}

// An image of `size` and format f for a row, with the memory it lies in:
// a spare's when one is at least as wide and tall without being much larger
// (the smallest such), else fresh memory a little larger than asked, so that
// rows of other widths (a message's bubble, the margin of a row that paints
// beyond its frame) and heights find it later. The image views the top left
// of the memory; only its own pixels are filled and painted.
QImage canvasFor(RowLayers& L, QSize size, QImage::Format f, QImage& mem) {
  constexpr int kStep = 32;
  const qint64 need = qint64(size.width()) * size.height();
  auto best = L.spare.end();
  for (auto it = L.spare.begin(); it != L.spare.end(); ++it) {
    const qint64 area = qint64(it->width()) * it->height();
    if (it->width() >= size.width() && it->height() >= size.height() && it->format() == f &&
        area <= 2 * need + qint64(kStep) * (size.width() + size.height() + kStep) &&
        (best == L.spare.end() || area < qint64(best->width()) * best->height()))
      best = it;
  }
  if (best != L.spare.end()) {
    mem = std::move(*best);
    L.spare.erase(best);
  } else {
    mem = QImage((size.width() + kStep - 1) / kStep * kStep, (size.height() + kStep - 1) / kStep * kStep, f);
  }
  return QImage(mem.bits(), size.width(), size.height(), mem.bytesPerLine(), f);
}

// Whole device pixels covering r (window points, the painter's translation
// added), or those a clip on r takes (Qt rounds a clip rectangle).
QRect covering(const QRectF& r, double s) {
  return QRect(QPoint(int(std::floor(r.left() * s)), int(std::floor(r.top() * s))),
               QPoint(int(std::ceil(r.right() * s)) - 1, int(std::ceil(r.bottom() * s)) - 1));
}
QRect clipped(const QRectF& r, double s) {
  return QRect(QPoint(qRound(r.left() * s), qRound(r.top() * s)), QPoint(qRound(r.right() * s) - 1, qRound(r.bottom() * s) - 1));
}

// The device image a painter paints on, when rows can be kept there.
const QImage* keepable(const PaintCtx& c) {
  QPaintDevice* dev = c.p.device();
  if (!dev || dev->devType() != QInternal::Image) return nullptr;
  const QImage* dst = static_cast<const QImage*>(dev);
  if (dst->depth() != 32 || dst->devicePixelRatio() != c.scale ||
      c.p.compositionMode() != QPainter::CompositionMode_SourceOver ||
      c.p.worldTransform().type() > QTransform::TxTranslate)
    return nullptr;
  return dst;
}

struct RowLook {
  quint64 sig = 0;  // 0: the row cannot be kept as it is now
  QRectF reach;     // where it may paint, in its own coordinates
  double over = 0;  // how far beyond its frame
};

RowLook look(const Node& k, RowLayers::Leaves& leaves) {
  RowLook r;
  const QRectF local(0, 0, k.size.w, k.size.h);
  quint64 h = 0;
  const bool still = rowSig(k, QPointF(), h, r.reach, leaves);
  r.reach |= local;
  r.over = std::max({local.left() - r.reach.left(), local.top() - r.reach.top(), r.reach.right() - local.right(),
                     r.reach.bottom() - local.bottom(), 0.0});
  r.sig = still && r.over <= kMaxOverhang ? (h ? h : 1) : 0;
  return r;
}

// Paints row k (translated already in c) on img, whose pixel (0, 0) is the
// frame's device pixel big.topLeft(), with c's painter state.
void paintRowOn(QImage& img, Node& k, PaintCtx& c, const QRect& big, double s) {
  const QTransform& t = c.p.worldTransform();
  QPainter lp(&img);
  lp.setRenderHints(c.p.renderHints());
  lp.setOpacity(c.p.opacity());
  lp.setFont(c.p.font());
  lp.setPen(c.p.pen());
  lp.setBrush(c.p.brush());
  lp.translate(t.dx() - big.left() / s, t.dy() - big.top() / s);
  PaintCtx lc{lp, QRectF(0, 0, k.size.w, k.size.h), s};
  k.elem->paint(k, lc);
}

// Line y of the image a painter paints on, to write to: scanLine() would
// detach a shared image from under the painter.
uchar* lineOf(const QImage& img, int y) { return const_cast<uchar*>(img.constScanLine(y)); }

// Where the rows of a list paint this time.
struct Where {
  QRect clipPx;         // the painter's clip, in device pixels
  bool clipIsRect;      // and it is that one rectangle (or there is none)
  QRect all;            // the list's part that shows, in device pixels
  QRect paints;         // the frame's pixels painting may change
  std::optional<QPoint> step;  // how far the list moved since it last painted
  quint64 pass;                // the frame painted (framePass())
};

// Whether a row at device pixels px still shows after the list moves once
// more as it just did (none known: the list's first paint).
bool showsNext(const QRect& px, const Where& w) { return w.step && px.translated(*w.step).intersects(w.all); }

// Paints row k (translated already in c) straight into the frame dst, when
// its clip allows; false when it does not (the row is then painted as any
// node is). It paints through an image over the frame's own pixels that starts
// where its image would, so its pixels are those the image will hold
// (Qt rasterises in the device's coordinates: painted at another origin,
// a slanted line's edge could differ). It is not cut at the clip either,
// as its image would not be: the frame's pixels of it outside the clip
// (one rectangle) are put back afterwards. A row that paints beyond its
// frame is painted so every time, so that it looks alike every time.
bool paintStraight(Node& k, PaintCtx& c, const QImage& dst, const Where& w, const QRect& big) {
  if (!w.clipIsRect || !dst.rect().contains(big)) return false;
  const double s = c.scale;
  const QRect in = big.intersected(w.paints);
  const QRect outside[] = {QRect(big.left(), big.top(), big.width(), in.isEmpty() ? big.height() : in.top() - big.top()),
                           QRect(big.left(), in.bottom() + 1, big.width(), in.isEmpty() ? 0 : big.bottom() - in.bottom()),
                           QRect(big.left(), in.top(), in.isEmpty() ? 0 : in.left() - big.left(), in.height()),
                           QRect(in.right() + 1, in.top(), in.isEmpty() ? 0 : big.right() - in.right(), in.height())};
  QImage kept[4];
  for (int i = 0; i < 4; ++i)
    if (!outside[i].isEmpty()) kept[i] = dst.copy(outside[i]);
  QImage over(lineOf(dst, big.top()) + std::size_t(big.left()) * 4, big.width(), big.height(), dst.bytesPerLine(),
              dst.format());
  over.setDevicePixelRatio(s);
  paintRowOn(over, k, c, big, s);
  for (int i = 0; i < 4; ++i)
    if (!kept[i].isNull())
      for (int y = 0; y < outside[i].height(); ++y)
        std::memcpy(lineOf(dst, outside[i].top() + y) + std::size_t(outside[i].left()) * 4,
                    kept[i].constScanLine(y), std::size_t(outside[i].width()) * 4);
  return true;
}

// Paints row k (translated already) onto `base` from its kept image, or into
// a new one; false when the row must be painted directly.
bool paintKept(Node& k, PaintCtx& c, const QImage& dst, const Where& w, const Backdrop& base, const RowLook& lk,
               RowLayers::Leaves& leaves, RowLayers& L, qint64 budget) {
  const QRect& clipPx = w.clipPx;
  const double s = c.scale;
  const QTransform& t = c.p.worldTransform();
  const QRectF local(0, 0, k.size.w, k.size.h);
  const QRectF at = local.translated(t.dx(), t.dy());
  const QRect px = covering(at, s);
  if (!lk.sig || px.isEmpty() || qint64(px.width()) * px.height() * 4 > budget / 2) return false;
  // Where the row falls within a device pixel decides its pixels.
  const double fx = at.left() * s - px.left(), fy = at.top() * s - px.top();
  // Painted with a margin on the backdrop: a row that leaves the margin as
  // it was paints nothing beyond its frame, and its frame is all of it.
  // The margin stops at the frame's left and right edges (nothing shows beyond them), so that a row
  // as wide as the window may be painted straight into the frame; where the
  // image starts decides its pixels too, so it is part of what is kept. (At
  // the top and bottom it stays: a row scrolling in from beyond the frame's
  // edge would otherwise change as it comes in.)
  const int m = int(std::ceil(lk.over * s)) + 1;
  const QRect fr = dst.rect();
  const int ml = std::clamp(px.left() - fr.left(), 0, m), mr = std::clamp(fr.right() - px.right(), 0, m);
  const QRect big = px.adjusted(-ml, -m, mr, m);
  // A row built ahead of the list's edge that shows neither now nor after
  // the list's next step paints nothing.
  if (!px.adjusted(-m, -m, m, m).intersects(w.paints) && !showsNext(px, w)) return true;
  const quint64 h = qHashMulti(lk.sig, s, fx, fy, backdropHash(base, big.top(), big.bottom()), int(dst.format()),
                               int(c.p.renderHints()), c.p.opacity(), ml, mr) |
                    1;

  auto it = L.rows.find(k.uid);
  const bool again = it != L.rows.end() && it->second.sig == h;
  // The image replaces the pixels under the row: they must be what it was
  // painted on.
  const bool onto = again || base.flat;
  if (onto && !onBackdrop(dst, px.intersected(clipPx).intersected(dst.rect()), base)) return false;
  if (again && !it->second.img.isNull()) {
    it->second.used = L.tick;
    ++g_stats.copied;
  } else if (again && !it->second.direct) {
    it->second.used = L.tick;
    // It paints beyond its frame: as it was painted the first time.
    return base.flat && paintStraight(k, c, dst, w, big);
  } else if (!again && !base.flat) {
    // On a gradient a row that moves lands on other colours and must be
    // painted again: only a row that paints as it did last time (it stays
    // where it was) is worth an image.
    RowLayers::Leaves seen = std::move(leaves);  // may live in the entry about to go
    if (it != L.rows.end()) forget(L, it);
    L.rows.emplace(k.uid, RowLayers::Row{.sig = h, .used = L.tick, .leaves = std::move(seen), .direct = true});
    return false;
  } else if ((!again || (it->second.direct && !(w.pass && it->second.pass == w.pass))) && !showsNext(px, w) &&
             w.clipIsRect && dst.rect().contains(big)) {
    // A row painted anew that may not be seen again (a list's first frame,
    // or one moving so that its next step takes the row out of view: a
    // screen left after its first frame, a list flung past) is painted
    // straight into the frame, and into an image only when it paints the
    // same with the list staying or moving by less than the row's way out.
    // A row of such a list goes into an image at once, and so does one
    // painted straight already in another part of the same frame.
    RowLayers::Leaves seen = std::move(leaves);  // may live in the entry about to go
    if (it != L.rows.end()) forget(L, it);
    paintStraight(k, c, dst, w, big);
    ++g_stats.painted;
    L.rows.emplace(k.uid, RowLayers::Row{.sig = h, .used = L.tick, .leaves = std::move(seen), .direct = true, .pass = w.pass});
    return true;
  } else {
    RowLayers::Leaves seen = std::move(leaves);  // may live in the entry about to go
    if (it != L.rows.end()) forget(L, it);
    QImage mem;
    QImage img = canvasFor(L, big.size(), dst.format(), mem);
    img.setDevicePixelRatio(s);
    fillBackdrop(img, base, big.top());
    paintRowOn(img, k, c, big, s);
    ++g_stats.painted;
    const QRect inner(QPoint(ml, m), px.size());
    RowLayers::Row row{.sig = h, .used = L.tick, .leaves = std::move(seen)};
    if (untouchedAround(img, inner, base, big.top())) {
      row.img = std::move(img);
      row.mem = std::move(mem);
      row.inner = inner;
    }
    if (row.img.isNull()) {
      // Those pixels beyond belong to the frame: painted directly, and not
      // tried again while the row stays as it is.
      img = QImage();
      if (L.spare.size() < 16) L.spare.push_back(std::move(mem));
      L.rows.emplace(k.uid, std::move(row));
      return base.flat && paintStraight(k, c, dst, w, big);
    }
    L.bytes += row.mem.sizeInBytes();
    g_stats.bytes += row.mem.sizeInBytes();
    ++g_stats.kept;
    it = L.rows.emplace(k.uid, std::move(row)).first;
  }
  // The image already holds what lay under the row: it replaces those pixels,
  // line by line where the clip is one rectangle.
  const RowLayers::Row& kept = it->second;
  if (w.clipIsRect) {
    const QRect to = px.intersected(w.paints);
    const QPoint from = kept.inner.topLeft() - px.topLeft();
    for (int y = to.top(); y <= to.bottom(); ++y)
      std::memcpy(lineOf(dst, y) + std::size_t(to.left()) * 4,
                  kept.img.constScanLine(y + from.y()) + std::size_t(to.left() + from.x()) * 4, std::size_t(to.width()) * 4);
    return true;
  }
  c.p.save();
  c.p.setOpacity(1);
  c.p.setCompositionMode(QPainter::CompositionMode_Source);
  c.p.drawImage(QRectF(px.left() / s - t.dx(), px.top() / s - t.dy(), px.width() / s, px.height() / s), kept.img,
                QRectF(kept.inner));
  c.p.restore();
  return true;
}

}  // namespace

void setKeepRows(bool on) { g_keepRows = on; }
void forgetKeptRows() { ++g_epoch; }
bool keepRows() { return g_keepRows; }
RowStats& rowStats() { return g_stats; }

RowLayers::~RowLayers() { g_stats.bytes -= bytes; }

qint64 RowLayers::letGo() {
  const qint64 held = bytes;
  g_stats.bytes -= bytes;
  bytes = 0;
  rows.clear();
  std::vector<QImage>().swap(spare);
  base.reset();
  origin.reset();
  step.reset();
  anchor = 0;
  rowStep.reset();
  epoch = 0;
  return held;
}

namespace lay {

bool rowShowsAgain() { return t_showsAgain; }
bool showsAgainFromHere(bool again) { return std::exchange(t_showsAgain, again); }

void paintRows(Node& n, PaintCtx& c, RowLayers& L, const QRectF& shown, qint64 budget) {
  const QImage* dst = g_keepRows ? keepable(c) : nullptr;
  if (!dst) {
    paintKids(n, c);
    return;
  }
  ++L.tick;
  if (L.scale != c.scale || L.epoch != g_epoch) {
    L.letGo();
    L.epoch = g_epoch;
    L.scale = c.scale;
  }
  // Rows no longer built are gone for good (a row built again is a new node).
  if (!L.rows.empty()) {
    std::unordered_set<quint64> built;
    built.reserve(n.kids.size());
    for (const auto& k : n.kids) built.insert(k->uid);
    for (auto it = L.rows.begin(); it != L.rows.end();)
      if (!built.count(it->first)) {
        auto gone = it++;
        forget(L, gone);
      } else {
        ++it;
      }
  }
  // What lies under the rows must be one colour on each device line. Its
  // colours are read when all of the list that shows is painted, and kept
  // for paints of a part of it (a repaint of what changed); each row then
  // checks that what it covers is that, so both decide alike.
  const double s = c.scale;
  const QTransform& t = c.p.worldTransform();
  const QRectF clip = c.p.hasClipping() ? c.p.clipBoundingRect() : QRectF(shown);
  const QRect all = clipped(shown.translated(t.dx(), t.dy()), s).intersected(dst->rect());
  const QRect clipPx = clipped(clip.translated(t.dx(), t.dy()), s);
  const bool clipIsRect = !c.p.hasClipping() || c.p.clipRegion().rectCount() == 1;
  // How far the list moved since it last painted tells which rows will show
  // again next frame if it goes on so.
  const QPoint origin(qRound(t.dx() * s), qRound(t.dy() * s));
  // (The parts of one frame are painted one by one: all take the step of
  // the first.)
  Where w{clipPx, clipIsRect, all, c.p.hasClipping() ? clipPx.intersected(dst->rect()) : dst->rect(), std::nullopt,
          lay::framePass()};
  const quint64 pass = w.pass;
  if (pass && pass == L.pass && L.origin == origin) {
    w.step = L.step;
  } else {
    if (L.origin) w.step = origin - *L.origin;
    // How far a row that showed last time moved, and the row to tell it
    // next time: the one across the middle of what shows.
    L.rowStep.reset();
    const double middle = shown.center().y();
    quint64 next = 0;
    QPointF nextAt;
    for (const auto& k : n.kids) {
      const QPointF at((t.dx() + k->pos.x()) * s, (t.dy() + k->pos.y()) * s);
      if (L.anchor && k->uid == L.anchor) {
        const QPointF moved = at - L.anchorAt;
        auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
        if (whole(moved.x()) && whole(moved.y())) L.rowStep = moved.toPoint();
      }
      if (!next && k->pos.y() <= middle && k->pos.y() + k->size.h >= middle) {
        next = k->uid;
        nextAt = at;
      }
    }
    L.anchor = next;
    L.anchorAt = nextAt;
  }
  L.origin = origin;
  L.step = w.step;
  L.pass = pass;
  // Rows that show again after moving on as they just did, by whole pixels.
  Where onward = w;
  onward.step = L.rowStep && !L.rowStep->isNull() ? L.rowStep : std::nullopt;
  const Backdrop* base = nullptr;
  if (clipPx.contains(all)) L.base = backdropOf(*dst, all);
  if (L.base && !all.intersected(clipPx).isEmpty()) base = &*L.base;
  const QRectF vis = c.visible.adjusted(-64, -64, 64, 64);
  QRectF spill;  // where rows painted so far reach beyond their frames
  for (auto& k : n.kids) {
    QRectF r = k->rect();
    if (r.right() < vis.left() || r.left() > vis.right() || r.bottom() < vis.top() || r.top() > vis.bottom()) continue;
    if (!k->elem) continue;
    auto kept = L.rows.find(k->uid);
    RowLayers::Leaves fresh;
    RowLayers::Leaves& leaves = kept != L.rows.end() ? kept->second.leaves : fresh;
    const RowLook lk = look(*k, leaves);
    const bool under = base && !spill.intersects(r);
    if (lk.over > 0) spill |= lk.reach.translated(k->pos);
    const bool again = showsNext(covering(r.translated(t.dx(), t.dy()), s), onward);
    const QPointF o = k->pos;
    c.p.translate(o);
    const QRectF was = c.visible;
    c.visible = was.translated(-o);
    if (!under || !paintKept(*k, c, *dst, w, *base, lk, leaves, L, budget)) {
      // (a row inside this one starts afresh)
      const bool outer = std::exchange(t_showsAgain, again);
      k->elem->paint(*k, c);
      t_showsAgain = outer;
    }
    c.visible = was;
    c.p.translate(-o);
  }
  // Over the bound: the rows painted longest ago go first.
  while (L.bytes > budget) {
    auto oldest = L.rows.end();
    for (auto it = L.rows.begin(); it != L.rows.end(); ++it)
      if (!it->second.img.isNull() && (oldest == L.rows.end() || it->second.used < oldest->second.used)) oldest = it;
    if (oldest == L.rows.end()) break;
    forget(L, oldest);
  }
}

}  // namespace lay

}  // namespace ui
