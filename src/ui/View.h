#pragma once
// View: a type-erased, immutable description of a piece of screen. Built-in
// elements and modifiers make Views; a struct with body() becomes a View by
// conversion. Descriptions are cheap and rebuilt on every change; the
// persistent Node tree (Node.h) keeps identity, state and layout.
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "async/Task.h"
#include "ui/Env.h"
#include "ui/Geometry.h"
#include "ui/Paint.h"
#include "ui/Shape.h"

namespace ui {

class Node;
class Tree;
class View;
struct DragSink;
struct Focusable;
struct Animation;
struct Transition;
template <class T>
class Binding;

struct PaintCtx {
  QPainter& p;
  QRectF visible;  // in the current node's coordinates; children outside it are skipped
  double scale = 1;  // device pixels per point, for offscreen layers
};

// The behaviour of one kind of element. Layout follows the proposal model:
// measure() answers the size chosen for a proposal, arrange() places the
// children inside the chosen size. Single-child wrappers inherit the
// pass-through defaults.
class Elem {
 public:
  enum Flags : unsigned {
    Transparent = 1,  // stacks see through it to its child (layout priority, spacers)
    IsSpacer = 2,
    IsGroup = 4,  // its children splice into the parent's list (ForEach)
    Stateful = 8,
    KeepsLayoutOnRebuild = 16,  // its size never depends on its children (GeometryReader)
    Body = 32,  // a user view whose body runs on build
    DrawsOutside = 64,  // may paint beyond its frame (shadows, blur, transforms, canvases)
    ClipsHits = 128,  // points outside its frame never reach its children (clips, scroll views)
    Stamped = 256,  // an effect or input whose paintStamp() tells when its painting changed
    TextBaseline = 512,  // has baselines of its own text (icons and shapes only have a bottom)
    // A Stamped element whose stamp reads more than the element and its
    // animations (a model changed by input, the focus): the frame looks at
    // it every time rather than trust that nothing changed under a still node.
    LiveStamp = 1024,
  };
  virtual ~Elem() = default;
  virtual const char* name() const = 0;
  // Two elements of one type share identity; by default one type per name.
  virtual const void* type() const { return name(); }
  virtual unsigned flags() const { return 0; }

  // Reconciles the node's children with this element's children.
  virtual void build(Node& n) const;
  // Whether this element describes exactly what `old` described (so the
  // node may keep its subtree and its measurements).
  virtual bool sameAs(const Elem& old) const { return false; }

  virtual Size measure(Node& n, Proposal p) const;
  virtual void arrange(Node& n, Size s, Proposal p) const;
  virtual double guide(Node& n, VGuide g, Size s, Proposal p) const;
  virtual double priority(Node& n) const;
  virtual void paint(Node& n, PaintCtx& c) const;
  // Where it paints, in its own coordinates: its frame unless it draws
  // outside (shadows, blur, strokes); the frame repaints there when it changes.
  virtual QRectF paintBounds(const Node& n) const;
  // For Stamped elements: changes whenever what it paints changes, other
  // than its frame and its children (effect parameters, a scroll offset, a
  // caret); the frame then repaints it with its children.
  virtual quint64 paintStamp(const Node&) const { return 0; }
  // Extra text for dumps: properties that matter when reading a layout.
  virtual void describe(const Node& n, QString& out) const {}
  virtual QString text() const { return {}; }
  // The shape this element fills, if it is a plain shape fill (or a canvas
  // that paints only inside it).
  virtual const Shape* filledShape() const { return nullptr; }
  // How it transforms its children for hit testing (scale and rotation effects).
  virtual QTransform hitTransform(const Node& n) const { return {}; }
  // The children [first, last) a point (in its own coordinates) may land
  // on: all of them unless it knows where they reach (lazy lists).
  virtual std::pair<std::size_t, std::size_t> hitKids(Node& n, QPointF local) const;
  // Called once when the node leaves the tree (drop registrations).
  virtual void unmount(Node& n) const {}
  // The drag this element handles itself (scroll views, pagers, sheets).
  virtual std::shared_ptr<DragSink> dragSink(Node& n) const { return nullptr; }
  // The key handler of a focusable element (text inputs).
  virtual std::shared_ptr<Focusable> focusable(Node& n) const { return nullptr; }
};

using ElemPtr = std::shared_ptr<const Elem>;

// A drag in progress, in window points.
struct DragValue {
  QPointF start, location;
  QPointF translation() const { return location - start; }
  // The dragged view's top-left corner in window points when the press
  // began: location - origin is the finger in the view's own coordinates.
  QPointF origin;
  QPointF local() const { return location - origin; }
  QPointF velocity;  // points per second
  qint64 startMs = 0;
};

// How a gesture competes with the gestures of the views around it: the
// innermost view wins (Normal), an outer High gesture wins over the views
// inside it, a Simultaneous one runs beside whichever wins.
enum class GesturePriority { Normal, High, Simultaneous };

// Something that follows a drag once the press has travelled far enough.
struct DragSink {
  virtual ~DragSink() = default;
  double minDistance = 10;
  GesturePriority priority = GesturePriority::Normal;
  // Whether this sink takes a drag that moved by `d` so far (a vertical
  // scroll view refuses a sideways drag).
  virtual bool accepts(QPointF d) const { return true; }
  virtual void changed(const DragValue& v) = 0;
  virtual void ended(const DragValue& v) = 0;
  virtual void cancelled() {}
  // A wheel or touchpad scroll of d points; false when it does not scroll this way.
  virtual bool wheel(QPointF d) { return false; }
  // Pull-to-refresh or an F5 press; false when there is nothing to refresh.
  virtual bool refresh() { return false; }
  // An arrow key: one page on (dir 1) or back (-1); false when it cannot.
  virtual bool step(int dir) { return false; }
  // The same for a vertical pager (up and down arrows, Page Up and Page Down).
  virtual bool stepV(int dir) { return false; }
};

// A view that takes keys while focused (text inputs).
struct Focusable {
  virtual ~Focusable() = default;
  // `repeat`: the key's auto-repeat while it is held (a held Return may add
  // lines, never submit again).
  virtual bool key(int key, Qt::KeyboardModifiers mods, const QString& text, bool repeat) = 0;
  virtual void inputMethod(const QString& commit, const QString& preedit) = 0;
  virtual void focusChanged(bool in) {}
  // A press (click count 1..3) or a drag with the button down, in the view's coordinates.
  virtual void pointer(QPointF local, int clicks, bool dragging, bool shift) {}
  // Where the caret is, in the view's coordinates (for input-method popups).
  virtual QRectF caretRect() const { return {}; }
};

struct TapInfo {
  QPointF local;   // in the tapped view's own coordinates
  QPointF window;  // in window points
  Tree* tree = nullptr;
};

struct LongPressOpts {
  qint64 minDuration = 500;  // ms the finger (or button) stays down
  double maxDistance = 10;   // travel that cancels it
};

struct DragOpts {
  double minDistance = 10;
  std::function<void(const DragValue&)> changed;
  std::function<void(const DragValue&)> ended;
  GesturePriority priority = GesturePriority::Normal;
};

struct MenuItem {
  QString title;
  std::function<void()> action;
  bool destructive = false;
  QString icon;  // an icon name, for whoever draws the menu with icons
};

// Heights a sheet may take: a fixed height, half the window, or nearly all of it.
struct Detent {
  enum Kind { Medium, Large, Height } kind = Large;
  double height = 0;
  static Detent medium() { return {Medium}; }
  static Detent large() { return {Large}; }
  static Detent fixed(double h) { return {Height, h}; }
  double in(double windowH) const;
};

struct SheetOpts {
  std::vector<Detent> detents{Detent::large()};  // the first is where it opens
  bool dragIndicator = true;
  bool interactiveDismiss = true;  // a swipe down or a tap on the dimmed area closes it
};

struct AlertButton {
  QString title;
  std::function<void()> action;
  enum Role { Normal, Cancel, Destructive } role = Normal;
};

// Arguments of frame(): a fixed width/height, or min/ideal/max bounds, per
// axis; write only what you need: .frame({.maxWidth = inf, .height = 52}).
struct Frame {
  std::optional<double> width, minWidth, idealWidth, maxWidth;
  std::optional<double> height, minHeight, idealHeight, maxHeight;
  Alignment alignment = align::center;
};

enum class ContentMode { Fit, Fill };

// The views that are structs with body(): see State.h.
template <class T>
concept UserView = requires { &T::body; } && !std::is_base_of_v<View, T>;

template <class T>
ElemPtr makeComposite(T v);

class View {
 public:
  View() = default;  // the empty view: takes no space, no spacing, no identity slot of its own
  explicit View(ElemPtr e) : e_(std::move(e)) {}
  template <UserView T>
  View(T v) : e_(makeComposite(std::move(v))) {}  // NOLINT: a user struct is a view

  bool empty() const { return !e_; }
  const ElemPtr& elem() const { return e_; }
  const Key& key() const { return key_; }

  // Layout.
  View padding(double v = 16) const { return padding(Insets::all(v)); }
  View padding(unsigned edges, double v) const { return padding(Insets::edges(edges, v)); }
  View padding(Insets in) const;
  View frame(Frame f) const;
  View frame(double w, double h, Alignment a = align::center) const { return frame(Frame{.width = w, .height = h, .alignment = a}); }
  View fixedSize(bool horizontal = true, bool vertical = true) const;
  View aspectRatio(std::optional<double> ratio, ContentMode m = ContentMode::Fit) const;
  View scaledToFit() const { return aspectRatio(std::nullopt, ContentMode::Fit); }
  View scaledToFill() const { return aspectRatio(std::nullopt, ContentMode::Fill); }
  View offset(double x, double y) const;
  View layoutPriority(double p) const;
  View ignoresSafeArea(unsigned edges = Edge::All) const;
  View alignmentGuide(VGuide g, std::function<double(Size)> fn) const;

  // Layers and drawing.
  View background(View v, Alignment a = align::center) const;
  View background(Style s) const;
  View background(const Shape& sh, Style s) const;
  View overlay(View v, Alignment a = align::center) const;
  View clipShape(const Shape& sh) const;
  View clipped() const;
  View cornerRadius(double r) const { return clipShape(RoundedRectangle(r)); }
  View contentShape(const Shape& sh) const;
  View opacity(double a) const;
  View compositingGroup() const;
  View shadow(QColor c, double radius, double x = 0, double y = 0) const;
  View blur(double radius) const;
  View scaleEffect(double s, UnitPoint anchor = UnitPoint::center()) const { return scaleEffect(s, s, anchor); }
  View scaleEffect(double sx, double sy, UnitPoint anchor = UnitPoint::center()) const;
  View rotationEffect(double degrees, UnitPoint anchor = UnitPoint::center()) const;
  View mask(View m, Alignment a = align::center) const;
  // The card background of grouped content: a continuous rounded rectangle
  // of radius r filled with the card colour behind, and the same shape clipping.
  View cardBG(double r) const;

  // Environment.
  View font(Font f) const;
  View foreground(Style s) const;
  View lineLimit(int n) const;
  View lineSpacing(double v) const;
  View multilineTextAlignment(HGuide a) const;
  View minimumScaleFactor(double k) const;
  View disabled(bool d = true) const;
  View openURL(std::function<void(const QUrl&)> fn) const;
  template <class T>
  View environmentObject(T* obj) const;
  View environment(std::function<void(Env&)> fn) const;
  // An environment change that compares equal to the previous build's
  // (same tag) keeps the environment object, so views below need not rebuild.
  View envWith(std::function<void(Env&)> fn, AnyValue tag) const;

  // Identity and interaction.
  View id(Key k) const {
    View v = *this;
    v.key_ = std::move(k);
    return v;
  }
  View allowsHitTesting(bool b) const;
  // Gestures (Gesture.cpp). A double tap wins over a single tap of the same
  // view: the single one waits out the double-tap interval.
  View onTap(std::function<void()> fn) const { return onTapGesture(1, std::move(fn)); }
  View onTapGesture(int count, std::function<void()> fn, GesturePriority pr = GesturePriority::Normal) const;
  View onTapAt(std::function<void(TapInfo)> fn, GesturePriority pr = GesturePriority::Normal) const;
  View onLongPress(std::function<void()> fn, LongPressOpts o = {}, GesturePriority pr = GesturePriority::Normal) const;
  View onDrag(DragOpts o) const;
  // Pinch on a touchpad, Ctrl + wheel with a mouse: the factor since the gesture began.
  View onMagnify(std::function<void(double)> changed, std::function<void(double)> ended = {}) const;
  // A long press, or a right click, opens the items as a menu at the pointer.
  View contextMenu(std::vector<MenuItem> items) const;
  // Told true when a press that would tap this view begins, false when it
  // ends, moves away or turns into a drag.
  View onPressingChanged(std::function<void(bool)> fn) const;
  // The mouse pointer resting over this view (Hover.h): told true when it
  // comes over it, false when it goes. hoverFill lays the theme's hover
  // colour (or `s`) over the view's frame (or `shape`) meanwhile.
  View onHover(std::function<void(bool)> fn) const;
  View hoverFill() const;
  View hoverFill(const Shape& shape) const;
  View hoverFill(Style s) const;
  View hoverFill(Style s, const Shape& shape) const;
  // The desktop's way back (Esc, the mouse's back button): the handlers of
  // the visible views of the top layer (the topmost sheet, cover or alert,
  // else the root view) are asked deepest first, later siblings before
  // earlier ones, until one returns true (it went back a step); when none
  // does, the top layer closes. A dialog laid over a cover as an ordinary
  // view thus closes before the cover.
  View onBack(std::function<bool()> fn) const;
  // The keyboard (Focus.cpp): Tab and Shift+Tab go through the text inputs
  // and the views that take taps of the top layer, in the order they are
  // drawn, round the ends; a ring shows the view it is on, and Space or
  // Return taps it. focusScope() keeps Tab inside this view while it is the
  // last one drawn in the top layer (a dialog laid over a screen as an
  // ordinary view). tabStop(false): the taps of this view are no stop (a
  // dimmed area that closes a dialog, a card that only keeps taps from
  // what lies under it); views inside it still are.
  View focusScope() const;
  View tabStop(bool on) const;
  // The main button of a form or dialog: Return that no input with a
  // submit action and no control Tab is on takes taps it (the last one
  // drawn, enabled, where Tab moves now).
  View defaultAction() const;
  // Files dragged from the desktop and dropped here (Drop.cpp): `fn` gets
  // the local paths that `accepts` takes (all when unset). A drag whose
  // files none is taken shows that it cannot be dropped.
  View onDropFiles(std::function<void(QStringList)> fn, std::function<bool(const QString&)> accepts = {}) const;

  // Presentation (Present.cpp): shown while `shown` is true; closing (Esc,
  // a swipe down, the dimmed area, env().dismiss) sets it to false.
  View sheet(const Binding<bool>& shown, std::function<View()> content, SheetOpts o = {}) const;
  View fullScreenCover(const Binding<bool>& shown, std::function<View()> content) const;
  // The same bound to an optional item: shown while it holds a value.
  template <class T>
  View sheet(const Binding<std::optional<T>>& item, std::function<View(const T&)> content, SheetOpts o = {}) const;
  template <class T>
  View fullScreenCover(const Binding<std::optional<T>>& item, std::function<View(const T&)> content) const;
  // An alert card; `field` adds a text input bound to it.
  View alert(const Binding<bool>& shown, QString title, QString message, std::vector<AlertButton> buttons,
             const Binding<QString>* field = nullptr, QString fieldHint = {}) const;
  // Content laid over the whole window above every sheet, cover, alert and
  // menu, while this view is mounted (the toast). It takes no taps, keys or
  // Esc; `covered` tells whether a full-screen cover is shown under it.
  View aboveAll(std::function<View(bool covered)> content) const;

  // Animation (Animate.cpp): changes below animate when `value` changed in this build.
  template <class V>
  View animation(const Animation& a, const V& value) const {
    return animationWith(a, AnyValue::of(value));
  }
  View animationWith(const Animation& a, AnyValue value) const;
  View transition(const Transition& t) const;

  // Lifecycle: run when the view's node mounts, unmounts, or a value changes.
  View onAppear(std::function<void()> fn) const;
  View onDisappear(std::function<void()> fn) const;
  View task(std::function<async::Task<void>()> fn) const;
  View task(Key key, std::function<async::Task<void>()> fn) const;

 protected:
  ElemPtr e_;
  Key key_;
};

// A Text view that still takes text modifiers (weight, runs, kerning ...).
class Txt;
// An Image view that still takes resizable().
class Img;

View EmptyView();
inline View when(bool cond, View v) { return cond ? std::move(v) : View(); }

}  // namespace ui
