#pragma once
// Element classes shared by the layer's own source files. Not for screens.
#include <QImage>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ui/Elements.h"
#include "ui/Node.h"
#include "ui/View.h"

namespace ui {

class GroupElem final : public Elem {
 public:
  explicit GroupElem(std::vector<View> k) : kids(std::move(k)) {}
  const char* name() const override { return "Group"; }
  unsigned flags() const override { return IsGroup; }
  std::vector<View> kids;
};

// A wrapper around one child that changes nothing of its layout.
class WrapElem : public Elem {
 public:
  explicit WrapElem(View c) : child(std::move(c)) {}
  void build(Node& n) const override { n.tree->reconcileOne(n, child); }
  View child;
};

// The element above the root view: takes the whole window, centres the view.
class RootElem final : public WrapElem {
 public:
  using WrapElem::WrapElem;
  const char* name() const override { return "Root"; }
  void build(Node& n) const override;  // the root view, then the presented layers (Present.cpp)
  Size measure(Node& n, Proposal p) const override { return p.orElse({0, 0}); }
  void arrange(Node& n, Size s, Proposal p) const override;
  // What lies under a full-screen cover on its own opaque ground is not
  // painted: only the cover and what is presented over it (Frame.cpp).
  void paint(Node& n, PaintCtx& c) const override;
};

// The layer that takes keys, focus and Esc: the topmost sheet, cover, alert
// or menu, else the root view (Present.cpp).
Node* topLayer(Tree& t);

// The part of the top layer that takes every key (Tab, Return, Space,
// typing, Esc): the last dialog drawn in it that keeps the keys inside
// (View::focusScope), else the whole layer. What lies under such a dialog
// takes none, the text input focused there included (Focus.cpp).
Node* keyRoot(Tree& t);
// Whether n is shown, takes input and lies in the key root.
bool takesKeys(Tree& t, const Node* n);

// Whether n is a single tap (or a tap at a point) that the keyboard may
// stop at, and taps it as Space or Return does: at its centre (Gesture.cpp).
bool takesTap(const Node& n);
bool tapFromKeys(Node& n);
// The stops of the Tab chain of the top layer (or of the last dialog drawn
// in it), in the order they are drawn (Focus.cpp).
std::vector<Node*> focusChain(Tree& t);
// Whether the keyboard may stop at n now: a stop of that chain.
bool inFocusChain(Tree& t, Node* n);
// Scrolls the scroll views around n until it shows whole, where it can.
void reveal(Node& n);
// A stop of the Tab chain unless it lies in another (a switch in a row that
// flips it when tapped anywhere).
View tabStopUnlessInOne(View v);
// Taps the main button (View::defaultAction) of where Tab moves now; false
// when there is none.
bool tapDefaultAction(Tree& t);

// The images a lazy list keeps of its rows (KeptRows.cpp), by row node.
struct RowLayers {
  // A node of a row that paints something of its own, with the element and
  // environment it was last seen with and a version that changes whenever
  // they would paint differently (a rebuilt row keeps its versions).
  struct Leaf {
    ElemPtr elem;
    EnvPtr env;
    quint32 version = 0;
  };
  using Leaves = std::unordered_map<quint64, Leaf>;
  struct Row {
    quint64 sig = 0;  // what the image was painted from
    QImage img;       // null: the row paints beyond its frame, painted directly
    QRect inner;      // the row within img (the rest is a margin)
    quint64 used = 0;
    Leaves leaves;
    bool direct = false;  // painted straight into the frame once, as it is now
    quint64 pass = 0;     // the frame that did (framePass())
    QImage mem;           // the memory img lies in (img views its top left)
  };
  std::unordered_map<quint64, Row> rows;
  std::vector<QImage> spare;  // memory of rows let go, to paint the next ones in
  double scale = 0;
  quint64 epoch = 0;
  // What lies under the rows, when each device line of it is one colour (a
  // plain background, or a gradient running down the list): line y's colour
  // is lines[y - top], the ends held beyond.
  struct Backdrop {
    int top = 0;
    std::vector<quint32> lines;
    bool flat = false;  // all lines alike
  };
  std::optional<Backdrop> base;
  std::optional<QPoint> origin;  // the list's origin on the device when it last painted
  std::optional<QPoint> step;    // how far it had moved then
  // A row that showed when the list last painted, and its place on the
  // device then (unrounded): how far it moved tells how far the rows did
  // (the list's own origin shifts as the rows' estimated heights give way
  // to measured ones).
  quint64 anchor = 0;
  QPointF anchorAt;
  std::optional<QPoint> rowStep;  // how far the rows moved then, when by whole device pixels
  quint64 pass = 0;              // in which frame
  quint64 tick = 0;
  qint64 bytes = 0;
  RowLayers() = default;
  // Drops every row image and spare memory and what was known of the list's
  // place: the next paint starts as the list's first. Returns the bytes held.
  qint64 letGo();
  RowLayers(const RowLayers&) = delete;
  RowLayers& operator=(const RowLayers&) = delete;
  ~RowLayers();
};

// Helpers of the layout code.
namespace lay {
// Offset of the child's alignment point within a box of `box` along x.
double alignX(HGuide g, double box, double child);
// Paints n's children (with culling against c.visible).
void paintKids(Node& n, PaintCtx& c);
// The children, clipped to r (and skipped outside it).
void paintKidsClipped(Node& n, PaintCtx& c, const QRectF& r);
void paintNode(Node& n, PaintCtx& c);
// What of the environment reaches the pixels of a leaf is the same in both.
bool samePaint(const Env& a, const Env& b);
// The children of a lazy list, each copied from its kept image where it
// paints as when the image was made; at most `budget` bytes of images.
// `shown` is the part of the list its scroll view shows (its coordinates).
void paintRows(Node& n, PaintCtx& c, RowLayers& kept, const QRectF& shown, qint64 budget);
// The frame the calling thread paints now, its parts (the rectangles of what
// changed) painted one by one; 0 outside a frame (a whole paint of a tree).
quint64 framePass();
// Whether the row of a lazy list painted now on this thread shows again,
// in the same place within a device pixel, after the list's next step if
// it goes on moving as it just did (by whole device pixels): what is made
// of it to be copied then pays already.
bool rowShowsAgain();
// Sets what rowShowsAgain answers on this thread, returning what it did (a
// layer kept of a row's part is painted as not shown again: it is copied).
bool showsAgainFromHere(bool again);
// Nonzero in the paint of a frame a damage walk went before: where the
// walk found how far a node paints (Node::paintReach), and nothing under it
// changed since, reachKnown() tells; 0 in a paint no damage walk went before.
quint64 reachPass();
inline bool reachKnown(const Node& k) { return k.reachPass && k.reachPass >= k.marked; }
// Whether child k of a node may paint into `visible` (the node's
// coordinates): by its reach where it is known, else by its frame with a
// margin for shadows and small overflows.
inline bool mayShow(const Node& k, const QRectF& visible, quint64 pass) {
  // Edges count: a child with no height whose content hangs out of it is
  // still painted.
  if (pass && reachKnown(k)) {
    const QRectF& r = k.paintReach;
    return !(r.right() < visible.left() || r.left() > visible.right() || r.bottom() < visible.top() || r.top() > visible.bottom());
  }
  const QRectF r = k.rect();
  return !(r.right() < visible.left() - 64 || r.left() > visible.right() + 64 || r.bottom() < visible.top() - 64 ||
           r.top() > visible.bottom() + 64);
}
// Whether n or a view inside it shows text (and so has text baselines).
bool hasText(const Node& n);
// Starts a new generation of the laid-out texts (Text.cpp): a layout not
// used again before the next call is forgotten then, and shaped afresh at its
// next use. Main thread only.
void ageTextLayouts();
// The part of r (a node's rectangle) an offscreen layer covers to show what
// of it is visible.
QRectF layerArea(const QRectF& r, const QRectF& visible);
// What a layer of n's children drawn now depends on (0: something under it
// moves, keep nothing).
quint64 layerSignature(const Node& n, const PaintCtx& c);
// Where device coordinate v falls within its pixel, taken to a 4096th of a
// pixel: far finer than the rasteriser's steps, and a thing moved by whole
// pixels keeps its place though the sum of its offsets differs in the last bits.
double pixelPhase(double v);
}  // namespace lay

QString fmtNum(double v);

// What DestinationIn with `mask` (an image of img's size) leaves of img, to
// the same rounding, made in place: pixels under the mask's opaque ones are
// left as they are (Effects.cpp).
void keepInside(QImage& img, const QImage& mask);

// Whether n paints nothing at all: a shape filled with a clear style (Draw.cpp).
bool drawsNothing(const Node& n);
// Whether n fills its whole frame with one opaque colour (Draw.cpp).
bool fillsOpaqueRect(const Node& n);
// Whether n fills `shape` in its frame with one opaque colour (Draw.cpp).
bool fillsOpaqueShape(const Node& n, const Shape& shape);
// The shape filled with one colour of the environment's theme (Draw.cpp).
View themedFill(const Shape& s, QColor Theme::* role);
// The shape a view takes touches in, when it was given one (Effects.cpp).
const Shape* contentShapeOf(const Node& n);

}  // namespace ui
