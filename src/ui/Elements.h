#pragma once
// The built-in elements: stacks, spacers, text, images, canvases, groups,
// custom layouts and the geometry reader.
#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "ui/Node.h"
#include "ui/View.h"

namespace ui {

// Stacks. A spacing left unset is the default gap (8 points).
constexpr double kDefaultSpacing = 8;

struct VOpts {
  std::optional<double> spacing;
  HGuide align = HGuide::Center;
};
struct HOpts {
  std::optional<double> spacing;
  VGuide align = VGuide::Center;
};

View VStack(VOpts o, std::vector<View> kids);
View HStack(HOpts o, std::vector<View> kids);
View ZStack(Alignment a, std::vector<View> kids);
inline View VStack(std::vector<View> kids) { return VStack(VOpts{}, std::move(kids)); }
inline View HStack(std::vector<View> kids) { return HStack(HOpts{}, std::move(kids)); }
inline View ZStack(std::vector<View> kids) { return ZStack(align::center, std::move(kids)); }

// Flexible space along the axis of the enclosing stack, at least minLength
// (the default gap when unset).
View Spacer(std::optional<double> minLength = std::nullopt);

// Children that splice into the enclosing container, keeping their own keys.
View Group(std::vector<View> kids);

// One child per item, identified by id(item); state follows the id, not the
// position.
template <class R, class IdFn, class RowFn>
View ForEach(const R& items, IdFn id, RowFn row) {
  std::vector<View> kids;
  for (const auto& it : items) kids.push_back(View(row(it)).id(Key(id(it))));
  return Group(std::move(kids));
}

// Distinct identities for the two branches: flipping cond resets the state of
// what was shown.
View If(bool cond, View then, View otherwise = View());

// ---- Text ----------------------------------------------------------------

enum class Decoration { None = 0, Underline = 1, Strike = 2 };

struct TextRun {
  QString text;
  std::optional<Weight> weight;
  std::optional<bool> italic;
  std::optional<Font> font;
  Style fill;  // unset: the text's own or the environment's foreground
  QColor background;  // invalid: none
  bool underline = false, strike = false;
  QString link;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct TextDesc {
  std::vector<TextRun> runs;
  std::optional<Font> font;
  std::optional<Weight> weight;
  std::optional<bool> italic;
  bool monoDigits = false;
  Style fill;
  double kerning = 0;
  std::optional<int> lineLimit;
  std::optional<double> lineSpacing;
  std::optional<HGuide> align;
  std::optional<double> minScale;
  friend bool operator==(const TextDesc&, const TextDesc&) = default;
  QString plain() const;
};

class Txt : public View {
 public:
  explicit Txt(TextDesc s);
  Txt operator+(const Txt& o) const;  // runs of both, each keeping its own style

  Txt font(Font f) const;
  Txt weight(Weight w) const;
  Txt bold() const { return weight(Weight::Bold); }
  Txt italic() const;
  Txt monospacedDigit() const;
  Txt foreground(Style s) const;
  Txt kerning(double k) const;
  Txt tracking(double k) const { return kerning(k); }
  Txt underline(bool on = true) const;
  Txt strikethrough(bool on = true) const;
  Txt highlight(QColor bg) const;  // background of the runs
  Txt link(QString url) const;
  Txt lineLimit(int n) const;
  Txt lineSpacing(double v) const;
  Txt multilineTextAlignment(HGuide a) const;
  Txt minimumScaleFactor(double k) const;

  const TextDesc& desc() const { return s_; }

 private:
  Txt with(const std::function<void(TextDesc&)>& f) const;
  TextDesc s_;
};

Txt Text(const QString& s);
inline Txt Text(const char* s) { return Text(QString::fromUtf8(s)); }

// ---- Images and drawing -------------------------------------------------

class Img : public View {
 public:
  Img(QImage img, bool resizable);
  Img resizable() const { return Img(img_, true); }

 private:
  QImage img_;
};

// An image at its own size (pixels over its device pixel ratio) until made
// resizable; then it stretches to the frame it is given.
Img Image(QImage img);

// A drawing callback over the whole offered space.
View Canvas(std::function<void(QPainter&, Size)> draw);
// A canvas that draws the same whenever its key is the same (an icon by its
// source and size): rebuilt with an unchanged key, it is neither drawn again
// nor repainted.
View Canvas(QString key, std::function<void(QPainter&, Size)> draw);
// A keyed canvas that paints only inside `within` laid in its frame, its
// edge pixels as a clip to that shape would leave them: it reaches no
// further than its frame, and a clip to the same shape around it needs no
// layer.
View Canvas(QString key, std::function<void(QPainter&, Size)> draw, Shape within);
// A keyed canvas that paints only within `reach` points around its frame (an
// icon whose strokes may stand out of its box a little): a clip around it
// needs no layer where that margin stays inside the clip's shape.
View Canvas(QString key, std::function<void(QPainter&, Size)> draw, double reach);

// Builds its content from the size it is given (it takes all that is offered).
View GeometryReader(std::function<View(Size)> content);

// ---- Custom layouts ------------------------------------------------------

class Subview {
 public:
  explicit Subview(Node* n) : n_(n) {}
  Size sizeThatFits(Proposal p) const { return n_->measure(p); }
  double priority() const { return n_->priority(); }
  double guide(VGuide g, Proposal p) const { return n_->guide(g, p); }
  // Places the child so that its anchor point lies at `at` (in the bounds'
  // coordinates), with the size it chooses for p.
  void place(QPointF at, UnitPoint anchor, Proposal p) const;
  void place(QPointF topLeading, Proposal p) const { place(topLeading, UnitPoint::topLeading(), p); }
  Node* node() const { return n_; }

 private:
  Node* n_;
};
using Subviews = std::vector<Subview>;

// A layout: sizeThatFits(p, subviews) answers the container's size,
// placeSubviews(bounds, p, subviews) places each child (bounds start at 0,0).
template <class L>
concept Layout = requires(const L& l, Proposal p, Subviews& s, QRectF r) {
  { l.sizeThatFits(p, s) } -> std::convertible_to<Size>;
  l.placeSubviews(r, p, s);
};

struct LayoutFns {
  const char* name;
  std::function<Size(Proposal, Subviews&)> size;
  std::function<void(QRectF, Proposal, Subviews&)> place;
};
View customLayout(LayoutFns fns, std::vector<View> kids);

template <Layout L>
View layout(L l, std::vector<View> kids, const char* name = "Layout") {
  auto sp = std::make_shared<L>(std::move(l));
  return customLayout(LayoutFns{name, [sp](Proposal p, Subviews& s) { return sp->sizeThatFits(p, s); },
                                [sp](QRectF r, Proposal p, Subviews& s) { sp->placeSubviews(r, p, s); }},
                      std::move(kids));
}

}  // namespace ui
