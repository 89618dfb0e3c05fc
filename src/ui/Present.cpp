// Sheets, covers, alerts and menus: the layers over the root view; the tab
// view and the toggle.
#include "ui/Present.h"

#include <QFontMetricsF>
#include <cmath>

#include "ui/Animate.h"
#include "ui/Edit.h"
#include "ui/Impl.h"
#include "ui/Keys.h"
#include "ui/Release.h"

namespace ui {

// In a window 844 points high, Medium gives 422 and Large 834; a fixed height is cut to the
// window's.
double Detent::in(double windowH) const {
  switch (kind) {
    case Medium: return std::round(windowH / 2);
    case Large: return std::max(0.0, windowH - 10);
    case Height: return std::min(height, windowH);
  }
  return windowH;
}

namespace {

// The node that shows one presented layer, with the presenter's environment.
class HostElem final : public Elem {
 public:
  HostElem(quint64 i, bool a, bool c) : id(i), above(a), covered(c) {}
  const char* name() const override { return "Presented"; }
  // Neither the layer's content nor its environment is compared, since the host holds only the id.
  // That is why PresentElem and AboveElem mark an existing host dirty after presenting again. The
  // cast is unchecked: o must be a HostElem.
  bool sameAs(const Elem& o) const override {
    const auto& h = static_cast<const HostElem&>(o);
    return h.id == id && h.covered == covered;
  }
  // Looks the presentation up by id at every build, so it takes whatever present() stored last. A
  // layer above all is made here, from the cover flag, and takes no hits. When the id is no longer
  // listed the host is left without children.
  void build(Node& n) const override {
    for (auto& p : n.tree->presented())
      if (p.id == id) {
        // Set before the child is reconciled, so that the child is built with the presenter's
        // environment and not the root's.
        n.kidEnv = p.env;
        n.extra = std::make_shared<quint64>(id);
        n.tree->reconcileOne(n, p.above ? p.above(covered).allowsHitTesting(false) : p.layer);
        return;
      }
    n.tree->reconcile(n, {});
  }
  Size measure(Node& n, Proposal p) const override { return p.orElse({0, 0}); }
  quint64 id;
  bool above;    // a layer above all (View::aboveAll)
  bool covered;  // a full-screen cover is shown (what an above-all layer is built from)
};

// Searches the root's direct children, where RootElem puts the hosts. The result is null for a
// layer just presented whose host is not built yet, so callers must check it. The tree's root must
// exist.
Node* hostOf(Tree& t, quint64 id) {
  Node* root = t.root();
  for (auto& k : root->kids)
    if (auto* h = dynamic_cast<const HostElem*>(k->elem.get()); h && h->id == id) return k.get();
  return nullptr;
}

// The sheet's panel: its height follows the detent, a vertical drag moves it
// down (closing it past a third of its height or on a fling) or between detents.
struct SheetModel {
  Node* node = nullptr;
  // How far the finger has moved the panel, negative upwards; back to 0 on release.
  double dy = 0;
  // Index into o.detents. It outlives rebuilds of the sheet, and SheetElem::model() keeps it in
  // range.
  std::size_t detent = 0;
  SheetOpts o;
  std::function<void()> dismiss;
};

struct SheetDrag final : DragSink {
  // Shared with the sheet's node: a drag still held after the sheet is unmounted finds node null
  // in the model and leaves the tree alone.
  std::shared_ptr<SheetModel> m;
  double h0 = 0;
  explicit SheetDrag(std::shared_ptr<SheetModel> mm) : m(std::move(mm)) {}
  bool accepts(QPointF d) const override { return std::abs(d.y()) > std::abs(d.x()); }
  void relayout() {
    if (!m->node) return;
    // A full invalidate, not just a new placement, because a change of detent changes the measured
    // height as well.
    m->node->invalidate();
  }
  void changed(const DragValue& v) override {
    // The panel can be pulled up, by 400 points at most, only while a further detent follows the
    // current one; at the last detent upward movement counts as 0.
    m->dy = std::max(v.translation().y(), m->detent + 1 < m->o.detents.size() ? -400.0 : 0.0);
    // Without interactive dismissal the panel does not follow a downward drag at all, so only a
    // fling can still step it back a detent.
    if (!m->o.interactiveDismiss) m->dy = std::min(m->dy, 0.0);
    relayout();
  }
  void ended(const DragValue& v) override {
    if (!m->node) return;
    double winH = m->node->tree->size().h;
    double h = m->o.detents[m->detent].in(winH);
    double dy = m->dy;
    m->dy = 0;
    // Take the detents Medium and Large in a window 844 high. At Medium, more than 40 points up
    // moves to Large. At Large (834 high), more than 278 down goes back to Medium; from there,
    // more than about 141 down closes the sheet. A downward fling does the same at any distance.
    if (dy < -40 && m->detent + 1 < m->o.detents.size()) {
      ++m->detent;
    } else if (dy > h / 3 || v.velocity.y() > 1000) {
      if (m->detent > 0) {
        --m->detent;
      } else if (m->o.interactiveDismiss && m->dismiss) {
        // Called through a copy, as closing may replace or release the model's own function while
        // it runs. Nothing of the model is used after the call.
        auto fn = m->dismiss;
        relayout();
        fn();
        return;
      }
    }
    relayout();
  }
};

class SheetElem final : public WrapElem {
 public:
  SheetElem(View c, SheetOpts so, std::function<void()> d) : WrapElem(std::move(c)), o(std::move(so)), dismiss(std::move(d)) {}
  const char* name() const override { return "Sheet"; }
  // Makes the model on first use and refreshes it from the element on later calls, keeping the
  // detent and any drag under way. An empty list gets Large before the index is clamped, because
  // size() - 1 would wrap round on an empty list.
  std::shared_ptr<SheetModel> model(Node& n) const {
    auto m = std::static_pointer_cast<SheetModel>(n.extra);
    if (!m) {
      m = std::make_shared<SheetModel>();
      n.extra = m;
    }
    m->node = &n;
    m->o = o;
    if (m->o.detents.empty()) m->o.detents.push_back(Detent::large());
    m->detent = std::min(m->detent, m->o.detents.size() - 1);
    m->dismiss = dismiss;
    return m;
  }
  void build(Node& n) const override {
    model(n);
    n.tree->reconcileOne(n, child);
  }
  void unmount(Node& n) const override {
    if (auto m = std::static_pointer_cast<SheetModel>(n.extra)) m->node = nullptr;
  }
  // Relies on build() having put the model into n.extra, as arrange() and dragSink() do. The
  // height comes from the detent alone; measure() ignores the proposed one.
  double height(Node& n) const {
    auto m = std::static_pointer_cast<SheetModel>(n.extra);
    double winH = n.tree->size().h;
    return m->o.detents[m->detent].in(winH);
  }
  Size measure(Node& n, Proposal p) const override { return {p.w.value_or(n.tree->size().w), height(n)}; }
  void arrange(Node& n, Size s, Proposal) const override {
    auto m = std::static_pointer_cast<SheetModel>(n.extra);
    // The panel reaches down to the window's edge, under the bottom safe area.
    const double below = std::max(0.0, n.tree->size().h - n.globalRect().bottom());
    // If the sheet ends at 810 in a window 844 high, the panel is proposed 34 points more. An
    // upward drag lifts it by no more than the sheet's own height.
    if (Node* k = n.kid(0)) k->place({0, std::max(m->dy, -s.h)}, Proposal::of({s.w, s.h + below}));
  }
  std::shared_ptr<DragSink> dragSink(Node& n) const override {
    return std::make_shared<SheetDrag>(std::static_pointer_cast<SheetModel>(n.extra));
  }
  SheetOpts o;
  std::function<void()> dismiss;
};

View sheetLayer(View content, const SheetOpts& o, std::function<void()> dismiss, const Theme& th) {
  View panel = ZStack(align::top, {
                                      content.frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::top}),
                                      when(o.dragIndicator, Capsule()
                                                                .fill(th.grabber)
                                                                .frame(36, 5)
                                                                .padding(Edge::Top, 6)
                                                                .allowsHitTesting(false)),
                                  })
                   .background(UnevenRoundedRectangle({12, 12, 0, 0}).fill(th.sheet))
                   .clipShape(UnevenRoundedRectangle({12, 12, 0, 0}));
  View scrim = Rectangle().fill(th.scrim).ignoresSafeArea();
  // Without interactive dismissal the scrim gets no tap handler, in line with the limits in
  // SheetDrag; the sheet then closes through its binding or the environment's dismiss.
  if (o.interactiveDismiss) scrim = scrim.onTap(dismiss).tabStop(false);
  return ZStack(align::bottom, {scrim, View(std::make_shared<SheetElem>(panel, o, dismiss)).ignoresSafeArea(Edge::Bottom)});
}

// Only the fill ignores the safe area; the content is laid out as large as it may be without that.
View coverLayer(View content, const Theme& th) {
  return ZStack({Rectangle().fill(th.cover).ignoresSafeArea(),
                 content.frame({.maxWidth = inf, .maxHeight = inf})});
}

View alertLayer(const QString& title, const QString& message, const std::vector<AlertButton>& buttons,
                const Binding<QString>* field, const QString& hint, std::function<void()> dismiss, const Theme& th) {
  std::vector<View> rows;
  rows.push_back(Text(title).font(Font::system(17, Weight::Semibold)).multilineTextAlignment(HGuide::Center));
  if (!message.isEmpty())
    rows.push_back(
        Text(message).font(Font::system(13)).multilineTextAlignment(HGuide::Center).foreground(th.secondary));
  if (field)
    rows.push_back(TextField(*field, {.hint = hint, .focused = Binding<bool>::constant(true)})
                       .padding(Insets{6, 8, 6, 8})
                       .background(RoundedRectangle(8).fill(th.field)));
  std::vector<View> btns;
  // With no buttons given, a single OK stands in. The list is therefore never empty, which
  // all.back() below depends on.
  auto all = buttons.empty() ? std::vector<AlertButton>{{.title = "OK", .role = AlertButton::Cancel}} : buttons;
  for (const auto& b : all) {
    QColor c = b.role == AlertButton::Destructive ? th.destructive : th.tint;
    auto fn = b.action;
    btns.push_back(Text(b.title)
                       .font(Font::system(17, b.role == AlertButton::Cancel ? Weight::Semibold : Weight::Regular))
                       .foreground(c)
                       .frame({.maxWidth = inf, .height = 44})
                       .contentShape(Rectangle())
                       .onTap([fn, dismiss] {
                         // Closing comes before the action, so an action that presents the same
                         // alert again is not undone by the dismissal. The Return handler below
                         // keeps the same order.
                         dismiss();
                         if (fn) fn();
                       }));
  }
  // Exactly two buttons share a row; one, or three and more, are stacked.
  View buttonsView = all.size() == 2 ? HStack({.spacing = 0}, btns) : VStack({.spacing = 0}, btns);
  // The empty tap handler lets the card itself take taps that miss its buttons, and tabStop(false)
  // keeps that handler from making the card a stop for Tab.
  View card = VStack({.spacing = 0}, {VStack({.spacing = 8}, rows).padding(16), buttonsView})
                  .frame({.width = 270})
                  .fixedSize(false, true)
                  .background(RoundedRectangle(14).fill(th.alert))
                  .contentShape(RoundedRectangle(14))
                  .onTap([] {})
                  .tabStop(false);
  // Return is the main button: the last that does not cancel (the only
  // one when all cancel). A button Tab is on takes Return for itself first.
  AlertButton main = all.back();
  for (const auto& b : all)
    if (b.role != AlertButton::Cancel) main = b;
  return onKeyFirst(ZStack({Rectangle().fill(th.scrim).ignoresSafeArea(), card}),
                    [fn = main.action, dismiss](int key, Qt::KeyboardModifiers mods) {
                      // The keypad's Enter arrives with KeypadModifier set, so that one is masked
                      // out. With any other modifier held the key is left unhandled.
                      if ((key != Qt::Key_Return && key != Qt::Key_Enter) || (mods & ~Qt::KeypadModifier)) return false;
                      dismiss();
                      if (fn) fn();
                      return true;
                    });
}

struct PresentState {
  quint64 id = 0;
};

// Builds its child as usual and, beside it, keeps a layer registered with the tree while the
// binding is true. The layer is not a child of this node: present() stores it in the tree's list,
// RootElem makes a HostElem for each entry, and the host builds the content under the root. The id
// in n.extra ties the two ends together.
class PresentElem final : public WrapElem {
 public:
  // Only Cover makes a difference to build(): it sets the flag from which layers above all learn
  // that a cover is shown.
  enum Kind { Sheet, Cover, Alert };
  PresentElem(View c, Kind k, Binding<bool> s, std::function<View(std::function<void()>, const Theme&)> l)
      : WrapElem(std::move(c)), kind(k), shown(std::move(s)), layer(std::move(l)) {}
  const char* name() const override { return "Present"; }
  unsigned flags() const override { return Transparent; }
  void build(Node& n) const override {
    n.tree->reconcileOne(n, child);
    auto st = std::static_pointer_cast<PresentState>(n.extra);
    if (!st) {
      st = std::make_shared<PresentState>();
      // Taken once per node and kept across rebuilds, so that presenting again replaces the layer
      // instead of adding another.
      st->id = n.tree->newPresentId();
      n.extra = st;
    }
    Tree* t = n.tree;
    if (!shown.get()) {
      t->unpresent(st->id);
      return;
    }
    auto b = shown;
    // Only writes the binding. The layer itself goes when this element is built again and finds
    // the binding false.
    std::function<void()> dismiss = [b] { b.set(false); };
    // A copy, so that the new dismiss reaches the layer and not the presenter's own children.
    auto env = std::make_shared<Env>(*n.env);
    env->dismiss = dismiss;
    // Must be found out before present(), after which the id would be listed either way. A layer
    // already shown needs its host marked dirty, since the host compares equal.
    bool existed = false;
    for (auto& p : t->presented()) existed = existed || p.id == st->id;
    t->present({st->id, layer(dismiss, env->theme), env, dismiss, kind == Cover, {}});
    if (existed)
      if (Node* h = hostOf(*t, st->id)) t->markDirty(h);
  }
  // Takes the layer down with its presenter; otherwise it would stay in the tree's list with
  // nobody left to withdraw it.
  void unmount(Node& n) const override {
    if (auto st = std::static_pointer_cast<PresentState>(n.extra)) n.tree->unpresent(st->id);
  }
  Kind kind;
  Binding<bool> shown;
  std::function<View(std::function<void()>, const Theme&)> layer;
};

// Keeps a layer above all presented while the node is mounted; its content
// is rebuilt with the presenter (and when a cover comes or goes).
class AboveElem final : public WrapElem {
 public:
  AboveElem(View c, std::function<View(bool)> l) : WrapElem(std::move(c)), layer(std::move(l)) {}
  const char* name() const override { return "AboveAll"; }
  unsigned flags() const override { return Transparent; }
  void build(Node& n) const override {
    n.tree->reconcileOne(n, child);
    auto st = std::static_pointer_cast<PresentState>(n.extra);
    Tree* t = n.tree;
    // The state is there from the second build on, and each build presents, so its presence tells
    // that the layer is already listed.
    const bool existed = bool(st);
    if (!st) {
      st = std::make_shared<PresentState>();
      st->id = t->newPresentId();
      n.extra = st;
    }
    // The layer view stays empty and there is no dismiss: HostElem::build() calls the stored
    // function with the cover flag to get the content.
    t->present({st->id, View(), std::make_shared<Env>(*n.env), {}, false, layer});
    if (existed)
      if (Node* h = hostOf(*t, st->id)) t->markDirty(h);
  }
  void unmount(Node& n) const override {
    if (auto st = std::static_pointer_cast<PresentState>(n.extra)) n.tree->unpresent(st->id);
  }
  std::function<View(bool)> layer;
};

}  // namespace

// The root view comes first and the layers follow in the order they were presented, so later ones
// lie on top. Keys made from the ids keep each host's node, and the state under it, when a layer
// below is removed.
void RootElem::build(Node& n) const {
  std::vector<View> v{child};
  const auto& all = n.tree->presented();
  const bool covered = std::any_of(all.begin(), all.end(), [](const Tree::Presented& p) { return p.cover; });
  // The cover flag is passed on to above-all layers only. When a cover comes or goes, their hosts
  // alone compare different; ordinary layers are not disturbed.
  for (auto& p : all)
    v.push_back(View(std::make_shared<HostElem>(p.id, bool(p.above), p.above && covered)).id(Key("present-" + QString::number(p.id))));
  n.tree->reconcile(n, v);
}

// Walks down from the topmost child, passing over layers above all. The root view has no HostElem,
// so it is the answer when no ordinary layer is shown; null is left for a tree with nothing built.
Node* topLayer(Tree& t) {
  Node* root = t.root();
  if (!root) return nullptr;
  for (auto it = root->kids.rbegin(); it != root->kids.rend(); ++it) {
    auto* h = dynamic_cast<const HostElem*>((*it)->elem.get());
    if (!h || !h->above) return it->get();
  }
  return nullptr;
}

View View::sheet(const Binding<bool>& shown, std::function<View()> content, SheetOpts o) const {
  // The content function is kept, not called, here. PresentElem::build() runs it each time it
  // builds with the binding true, so a closed sheet costs no content.
  auto layer = [content, o](std::function<void()> d, const Theme& th) {
    return sheetLayer(content(), o, std::move(d), th);
  };
  return View(std::make_shared<PresentElem>(*this, PresentElem::Sheet, shown, layer));
}

View View::fullScreenCover(const Binding<bool>& shown, std::function<View()> content) const {
  auto layer = [content](std::function<void()>, const Theme& th) { return coverLayer(content(), th); };
  return View(std::make_shared<PresentElem>(*this, PresentElem::Cover, shown, layer));
}

View View::alert(const Binding<bool>& shown, QString title, QString message, std::vector<AlertButton> buttons,
                 const Binding<QString>* field, QString hint) const {
  // The pointer need only be valid during this call: the binding is copied, because the layer is
  // built later, perhaps many times.
  std::optional<Binding<QString>> f;
  if (field) f = *field;
  auto layer = [title, message, buttons, f, hint](std::function<void()> d, const Theme& th) {
    return alertLayer(title, message, buttons, f ? &*f : nullptr, hint, d, th);
  };
  return View(std::make_shared<PresentElem>(*this, PresentElem::Alert, shown, layer));
}

View View::aboveAll(std::function<View(bool covered)> content) const {
  return View(std::make_shared<AboveElem>(*this, std::move(content)));
}

// Shows a menu at a window point; an empty list shows nothing. The tree must have a root. No node
// owns the menu, unlike a sheet, so it stays until dismissed. Its rows are built once, here, and
// keep the colours of the theme at opening.
void presentMenu(Tree& t, std::vector<MenuItem> items, QPointF at) {
  if (items.empty()) return;
  quint64 id = t.newPresentId();
  Tree* tp = &t;
  // Holds a plain pointer to the tree, so it must not be called once the tree is gone.
  std::function<void()> dismiss = [tp, id] { tp->unpresent(id); };
  const Theme& th = t.root()->environment().theme;
  std::vector<View> rows;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& it = items[i];
    auto fn = it.action;
    if (i) rows.push_back(Rectangle().fill(th.separator).frame({.maxWidth = inf, .height = 0.5}));
    rows.push_back(Text(it.title)
                       .lineLimit(1)
                       .foreground(it.destructive ? th.destructive : th.text)
                       .frame({.maxWidth = inf, .height = 44, .alignment = align::leading})
                       .padding(Edge::Horizontal, 16)
                       .contentShape(Rectangle())
                       .onTap([fn, dismiss] {
                         dismiss();
                         if (fn) fn();
                       }));
  }
  // 250 points wide, wider for a longer item (up to the window less its
  // margins), so that each item keeps to its one line.
  const Size win = t.size();
  double widest = 0;
  const QFontMetricsF fm(Font{}.qfont());
  for (const auto& it : items) widest = std::max(widest, fm.horizontalAdvance(it.title));
  // A longest title of 300 points gives 300 + 32 for the rows' padding + 2 = 334. The inner max
  // keeps the upper bound from falling below 250 in a narrow window, as clamp requires. Each row
  // counts 44 points and half a point for a separator.
  const double w = std::clamp(std::ceil(widest) + 2 * 16 + 2, 250.0, std::max(250.0, win.w - 16)), h = 44.5 * double(items.size());
  // In a window 390 wide, a 250 point menu asked for at 300 moves left to 132, leaving 8 points at
  // the edge.
  double x = std::clamp(at.x(), 8.0, std::max(8.0, win.w - w - 8));
  // A menu that would run past the bottom opens upwards: 133.5 high at 800 in a window of 844, it
  // starts at 666.5. It never starts above 8.
  double y = at.y() + h + 8 > win.h ? std::max(8.0, at.y() - h) : at.y();
  View card = VStack({.spacing = 0}, rows)
                  .frame(w, h)
                  .background(RoundedRectangle(12).fill(th.menu))
                  .clipShape(RoundedRectangle(12))
                  .offset(x, y);
  // The almost clear rectangle behind the card fills the layer, so a tap beside the menu closes
  // it.
  View layer = ZStack(align::topLeading, {Rectangle().fill(QColor(0, 0, 0, 1)).onTap(dismiss).tabStop(false), card})
                   .ignoresSafeArea()
                   .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::topLeading});
  auto env = std::make_shared<Env>(t.root()->environment());
  env->dismiss = dismiss;
  t.present({id, layer, env, dismiss, false, {}});
}

View Menu(View label, std::vector<MenuItem> items) {
  return label.contentShape(Rectangle()).onTapAt([items](TapInfo ti) {
    if (ti.tree) presentMenu(*ti.tree, items, ti.window);
  });
}

// ---- Tab view and toggle ---------------------------------------------------------

namespace {

struct TabShell {
  Binding<int> sel;
  std::vector<TabItem> tabs;
  TabOpts o;
  struct State {
    // Tags of the tabs shown so far. Their pages stay mounted when hidden, which is what preserves
    // their state.
    std::vector<int> visited;
  };
  View body(Ctx<State>& c) const {
    const Theme& th = c.env().theme;
    const QColor& tint = orTheme(o.tint, th.tint);
    const QColor& idle = orTheme(o.idle, th.secondary);
    const QColor& bar = orTheme(o.bar, th.tabBar);
    int cur = sel.get();
    bool known = false;
    for (auto& t : tabs) known = known || t.tag == cur;
    // A selection that matches no tab falls back to the first one for display; the binding is not
    // corrected.
    if (!known && !tabs.empty()) cur = tabs.front().tag;
    std::vector<int> visited = c->visited;
    if (std::find(visited.begin(), visited.end(), cur) == visited.end()) {
      visited.push_back(cur);
      // This writes state from inside the body. It happens once per tag, as the next run finds the
      // tag in the list, so the rebuilds come to an end.
      c.update([cur](State& s) { s.visited.push_back(cur); });
    }
    std::vector<View> pages, buttons;
    for (const auto& t : tabs) {
      bool on = t.tag == cur;
      // A tab not visited yet gets a button but no page, and its content function is not called.
      // Pages are keyed by tag because a first visit can insert one between others: after tabs 0
      // and 2, opening 1 must not hand it the node of 2. Tags must be unique for this.
      if (on || std::find(visited.begin(), visited.end(), t.tag) != visited.end()) {
        View page = t.content ? t.content() : View();
        // A hidden tab keeps its state, not the images it painted with.
        pages.push_back(releasedWhenHidden(std::move(page), !on)
                            .frame({.maxWidth = inf, .maxHeight = inf})
                            .opacity(on ? 1 : 0)
                            .allowsHitTesting(on)
                            .id(t.tag));
      }
      QColor col = on ? tint : idle;
      View icon = t.icon.empty() ? View() : t.icon.foreground(col).frame(26, 26);
      if (!t.badge.isEmpty())
        icon = icon.overlay(Text(t.badge)
                                .font(Font::system(11, Weight::Bold))
                                .foreground(th.onDestructive)
                                .padding(Insets{1, 5, 1, 5})
                                .background(Capsule().fill(th.destructive))
                                .fixedSize()
                                .offset(12, -6),
                            align::topTrailing);
      auto b = sel;
      int tag = t.tag;
      buttons.push_back(VStack({.spacing = 2}, {icon, Text(t.title).font(Font::system(10, Weight::Medium)).foreground(col)})
                            .frame({.maxWidth = inf})
                            .padding(Edge::Vertical, 6)
                            .contentShape(Rectangle())
                            .onTap([b, tag] { b.set(tag); })
                            .id(t.tag));
    }
    return VStack({.spacing = 0}, {ZStack(pages).frame({.maxWidth = inf, .maxHeight = inf}),
                                   HStack({.spacing = 0}, buttons).background(Rectangle().fill(bar).ignoresSafeArea(Edge::Bottom))});
  }
};

struct ToggleView {
  Binding<bool> on;
  View label;
  QColor tint;
  View body(Ctx<>& c) const {
    bool v = on.get();
    bool enabled = c.env().enabled;
    const Theme& th = c.env().theme;
    // The knob moves by alignment alone: 27 points plus 2 of padding on each side fill the height
    // of 31 and leave 20 of the 51 points to travel.
    View sw = ZStack(v ? align::trailing : align::leading,
                     {Capsule().fill(v ? orTheme(tint, th.switchOn) : th.switchOff),
                      Circle().fill(th.knob).frame(27, 27).padding(2)})
                  .frame(51, 31)
                  .opacity(enabled ? 1 : 0.5);
    // The handler flips the value the binding has at the time of the tap, not the one this body
    // drew.
    auto b = on;
    View row = label.empty() ? sw : HStack({label, Spacer(), sw});
    // In a row that takes taps (and so flips it) Tab stops at the row only.
    return tabStopUnlessInOne(row.contentShape(Rectangle()).onTap([b] { b.set(!b.get()); }));
  }
};

}  // namespace

View TabView(Binding<int> selection, std::vector<TabItem> tabs, TabOpts o) {
  return TabShell{std::move(selection), std::move(tabs), o};
}

namespace {

struct Btn {
  View label;
  std::function<void()> action;
  // False for PlainButton, whose label keeps its full opacity when disabled. Where it is true, the
  // disabled look takes precedence over the pressed one.
  bool fadesDisabled = true;
  struct State {
    bool pressed = false;
  };
  View body(Ctx<State>& c) const {
    // Held, the label dims at once, as the platform's plain buttons do,
    // and fades back when let go.
    const double a = fadesDisabled && !c.env().enabled ? 0.4 : c->pressed ? kButtonPressedOpacity : 1;
    // The context is captured by value, since the handler runs after this body has returned.
    return label.opacity(a).contentShape(Rectangle()).onTap(action).onPressingChanged([c](bool on) {
      if (on) c.set(&State::pressed, true);
      else withAnimation(Animation::easeOut(200), [&] { c.set(&State::pressed, false); });
    });
  }
};

}  // namespace

View Button(View label, std::function<void()> action) { return Btn{std::move(label), std::move(action)}; }
View PlainButton(View label, std::function<void()> action) { return Btn{std::move(label), std::move(action), false}; }

View Toggle(Binding<bool> on, View label, QColor tint) { return ToggleView{std::move(on), std::move(label), tint}; }

}  // namespace ui
