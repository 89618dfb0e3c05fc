#pragma once
// The persistent tree. A Node lives as long as its identity (structural
// position and element type, or an explicit key); it keeps the element last
// built into it, its state and tasks, its measurements and its frame.
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "async/Signal.h"
#include "ui/Env.h"
#include "ui/View.h"

namespace ui {

class Tree;
class Hover;
struct Life;  // state box, subscriptions, tasks (State.h)

class Node {
 public:
  Node(Tree* t, Node* parent);
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  ElemPtr elem;
  Key key;  // identity among siblings (group path and key)
  Key id;   // the key given with .id(), as given
  int ordinal = 0;  // position among unkeyed siblings
  Node* parent = nullptr;
  Tree* tree = nullptr;
  std::vector<std::unique_ptr<Node>> kids;
  EnvPtr env;
  EnvPtr kidEnv;  // set by environment modifiers for their child
  std::unique_ptr<Life> life;
  std::shared_ptr<void> extra;  // element-specific data (text layout, reader size)
  std::shared_ptr<struct Tweens> tweens;  // running animations of its properties (Animate.cpp)
  std::shared_ptr<const struct Animation> anim;  // the animation of the write that dirtied it
  bool leaving = false;  // removed, shown until its leaving transition ends
  int depth = 0;
  const quint64 uid;  // unique for the whole run (a freed node's address may be reused)
  unsigned gen = 0;  // bumped whenever a new element is built into the node
  Axis stackAxis = Axis::V;
  bool inStack = false;
  bool dirty = false;    // its body must run again
  bool stale = true;     // its measurements are out of date
  bool unplaced = true;  // its children must be placed again

  // Layout results, relative to the parent node's origin.
  QPointF pos;
  Size size;
  Proposal placedWith;
  bool placed = false;
  unsigned placeGen = 0;  // bumped whenever its children are placed again

  // How far the node and everything under it paint, in its parent's
  // coordinates, as a frame's damage walk found it; good for the
  // paint of that frame and of later ones while the node is unchanged
  // (reachPass, see lay::reachKnown()).
  mutable QRectF paintReach;
  mutable quint64 reachPass = 0;

  // The change mark: the tree's change count (Tree::changes) when this
  // node or something under it last changed in a way that may change what
  // is painted: built again, placed elsewhere or at another size, its
  // children changed, a transition made to leave. Its ancestors carry the
  // mark too, so a node not marked since a frame's damage walk holds the
  // same subtree that walk found, and the next walk may take its records
  // over in one step.
  quint64 marked = 0;
  void markChanged();
  // Where the damage walk last left this node's record (a hint, checked).
  mutable std::uint32_t recordAt = 0;

  // Measurement with a per-proposal cache that lives until the subtree changes.
  Size measure(Proposal p);
  // Sets the position (in the parent's coordinates) and the size chosen for p,
  // then places the children.
  void place(QPointF at, Proposal p);
  double guide(VGuide g, Proposal p);
  double priority() { return elem ? elem->priority(*this) : 0; }
  bool isSpacer() const;

  Node* kid(std::size_t i) const { return i < kids.size() ? kids[i].get() : nullptr; }
  QRectF rect() const { return {pos, size.q()}; }
  QRectF globalRect() const;
  QString name() const { return elem ? QString::fromLatin1(elem->name()) : QString(); }
  const Env& environment() const { return *env; }

  // Marks this node's measurements and those of its ancestors out of date.
  void invalidate();
  // Forgets this node's own measurements only (its container decides).
  void forgetMeasures() {
    clearMeasures();
    stale = unplaced = true;
  }

 private:
  struct Entry {
    Proposal p;
    Size s;
  };
  void clearMeasures() {
    hasFirst_ = false;
    more_.clear();
  }
  // The oldest measurement is held in the node itself: most nodes are
  // measured at one proposal only, and a fresh screen's thousands of nodes
  // then allocate nothing for it. The others follow, oldest first.
  bool hasFirst_ = false;
  Entry first_;
  std::vector<Entry> more_;
};

// The root of a mounted view: rebuilds, lays out and paints it. Writes to
// state and store notifications mark nodes dirty; the rebuild runs once on
// the next turn of the event loop however many writes came before it.
class Tree {
 public:
  explicit Tree(View root, Env env = {});
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  void setSize(Size s);
  Size size() const { return size_; }
  void setSafeArea(Insets in);
  const Insets& safeArea() const { return safe_; }
  void setRoot(View root);

  // Rebuilds what is dirty, lays out when needed and runs the actions that
  // wait for a commit (appear, tasks, changes). Idempotent.
  void update();
  bool needsUpdate() const { return needsBuild_ || needsLayout_; }
  void paint(QPainter& p, QRectF area, double scale);
  QImage render(double scale);

  Node* root() const { return root_.get(); }
  // Fires when the tree wants to be updated and painted again.
  async::Signal<> invalidated;

  // The count change marks take (Node::marked); each damage walk of a
  // frame moves it on, so that marks made after it are told from those
  // it saw.
  quint64 changes = 1;

  // Counters for tests and benchmarks.
  int builds = 0;   // body runs
  int updates = 0;  // update passes that rebuilt anything

  // Keyboard focus: the text input that takes keys (nullptr: none).
  Node* focused() const { return focused_; }
  void setFocus(Node* n);
  async::Signal<> focusChanged;
  // The control Tab brought the keyboard to: a view that takes taps, which
  // Space and Return then tap (Focus.cpp). At most one of it and focused()
  // is set; setting one clears the other.
  Node* controlFocus() const { return control_; }
  void setControlFocus(Node* n);
  // The ring drawn around that control, as last laid out: none while the
  // control lies under another layer or dialog. Painted over the whole tree.
  struct Ring {
    QRectF rect;   // where the outline runs (window points)
    Shape shape = Rectangle();
    QRectF clip;   // what of the window the control shows through
    QColor color;
    // A line just inside a ring that lies inside its control (none when
    // invalid): the ring shows also on a control filled with its colour.
    QColor inner;
    QRectF bounds() const { return rect.adjusted(-2, -2, 2, 2).intersected(clip); }
    bool operator==(const Ring& o) const {
      return rect == o.rect && clip == o.clip && color == o.color && inner == o.inner && shape.sameAs(o.shape);
    }
  };
  const std::optional<Ring>& ring() const { return ring_; }
  // Dialogs laid over a screen as ordinary views (View::focusScope), mounted
  // now; Tab keeps to the last one of the top layer.
  std::vector<Node*> focusScopes;

  // The views under a resting mouse pointer (Hover.h), made on first use.
  Hover& hover();

  // Sheets, covers, alerts and menus shown over the root view, bottom to top.
  struct Presented {
    quint64 id = 0;
    View layer;  // the whole layer (scrim and panel)
    EnvPtr env;  // the presenter's environment, dismiss included
    std::function<void()> dismiss;
    bool cover = false;
    // Set for a layer above all the others (View::aboveAll): built from
    // whether a cover is shown; never the top layer for input, never closed.
    std::function<View(bool covered)> above;
  };
  const std::vector<Presented>& presented() const { return presented_; }
  void present(Presented p);  // adds or replaces the one with p.id
  void unpresent(quint64 id);
  // Closes the top presentation (layers above all aside); false when none is shown.
  bool dismissTop();
  quint64 newPresentId() { return ++presentSeq_; }

  // While set, lazy stacks build only the rows that show, not the rows half
  // a screen beyond them that scrolling would reach first. The window's
  // first frame is laid out so; the rows beyond are built in the next one.
  bool onlyWhatShows = false;

  // Internals used by elements and state.
  Node* invalidateStop = nullptr;  // invalidate() goes no higher than this node
  std::shared_ptr<const struct Animation> txn;  // the animation of the rebuild running now
  // Counts update() calls: an implicit animation holds for the update whose
  // build changed its value, not for later rebuilds of the views under it.
  quint64 pass = 0;
  void markDirty(Node* n);
  void reconcile(Node& n, const std::vector<View>& views);
  void reconcileOne(Node& n, const View& v);
  void buildNode(Node& n);
  void afterCommit(std::function<void()> fn) { commit_.push_back(std::move(fn)); }
  void forgetDirty(Node* n);
  void needLayout();

 private:
  void schedule();
  void unmount(Node& n);

  EnvPtr env_;
  View rootView_;
  std::unique_ptr<Node> root_;
  Size size_{390, 844};
  Insets safe_;
  std::vector<Node*> dirty_;
  std::vector<Node*>* processing_ = nullptr;  // the dirty batch being rebuilt
  std::vector<std::function<void()>> commit_;
  bool needsBuild_ = true;
  bool needsLayout_ = true;
  bool scheduled_ = false;
  bool updating_ = false;
  bool inLayout_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Node* focused_ = nullptr;
  Node* control_ = nullptr;
  std::optional<Ring> ring_;
  // Where the keyboard was on each layer or dialog that another one came
  // over, bottom first: it goes back there once what lay over it closes
  // (Focus.cpp). Views unmounted are taken out.
  struct KeptFocus {
    Node* root;
    Node* focused;
    Node* control;
  };
  std::vector<KeptFocus> keptFocus_;
  Node* keyRootWas_ = nullptr;  // the key root at the last update
  void followKeyRoot();
  // Lays the ring out again after a layout (Focus.cpp); true when it changed.
  bool refreshRing();
  std::vector<Presented> presented_;
  quint64 presentSeq_ = 0;
  std::unique_ptr<Hover> hover_;
};

}  // namespace ui
