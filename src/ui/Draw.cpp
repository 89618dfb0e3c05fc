// Drawing elements: shapes (filled or stroked), images and canvases.
#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/SlicedFill.h"
#include "ui/Animate.h"
#include "ui/Frame.h"
#include "ui/RasterCache.h"
#include "ui/Impl.h"

namespace ui {

namespace {

// Whether the shape is the plain rectangle of its frame.
bool plainRectangle(const Shape& s) {
  static const Shape rectangle = Rectangle();
  return s.sameAs(rectangle);
}

QRectF localRect(const Node& n) { return QRectF(0, 0, n.size.w, n.size.h); }

// What the fill of `shape` in r (local coordinates) with `brush` depends
// on, hashed; 0 when it is not kept: a gradient the brush moves, one of a
// shape other than a rounded rectangle, or a fill larger than a bubble or
// card. (Of one colour, the outline's coverage is what costs: a disc, a
// capsule or a translucent card takes several times as long to fill as to
// copy.)
quint64 fillSig(const Shape& shape, const QRectF& r, const QBrush& brush) {
  constexpr double kMostPoints = 600.0 * 450.0;  // (1200 x 900 device pixels at scale 2)
  if (r.width() * r.height() > kMostPoints) return 0;
  if (brush.style() == Qt::SolidPattern)
    return qHashMulti(0, shape.keyText(), r.left(), r.top(), r.width(), r.height(), quint64(brush.color().rgba64())) | 1;
  const QGradient* g = brush.gradient();
  if (!g || !brush.transform().isIdentity()) return 0;
  const auto reach = shape.cornerReach(r);
  if (!reach) return 0;
  quint64 h = qHashMulti(0, shape.name(), (*reach)[0], (*reach)[1], (*reach)[2], (*reach)[3], r.left(), r.top(),
                         r.width(), r.height());
  h = qHashMulti(h, int(g->type()), int(g->spread()), int(g->coordinateMode()), int(g->interpolationMode()));
  switch (g->type()) {
    case QGradient::LinearGradient: {
      const auto* l = static_cast<const QLinearGradient*>(g);
      h = qHashMulti(h, l->start().x(), l->start().y(), l->finalStop().x(), l->finalStop().y());
      break;
    }
    case QGradient::RadialGradient: {
      const auto* rg = static_cast<const QRadialGradient*>(g);
      h = qHashMulti(h, rg->center().x(), rg->center().y(), rg->centerRadius(), rg->focalPoint().x(), rg->focalPoint().y(),
                     rg->focalRadius());
      break;
    }
    case QGradient::ConicalGradient: {
      const auto* cg = static_cast<const QConicalGradient*>(g);
      h = qHashMulti(h, cg->center().x(), cg->center().y(), cg->angle());
      break;
    }
    default:
      return 0;
  }
  for (const auto& [at, colour] : g->stops()) h = qHashMulti(h, at, quint64(colour.rgba64()));
  return h | 1;
}

// Paints the fill of `shape` in r with `brush` (`fill` hashes both) from the
// raster kept on the node, or makes that raster when the node painted the
// same fill at the same place within a device pixel the time before, or its
// row shows again so (lay::rowShowsAgain); false when the fill is to be
// painted directly (a first paint: a fill shown once, as in a list flung
// past, costs no raster; or a painter that scales unevenly, turns, has an
// opacity or another composition mode). Laid over what is under it, the
// raster leaves the pixels the fill leaves: each is one blend of the
// brush's colour, times its coverage, over them.
bool keptFill(Node& n, PaintCtx& c, quint64 fill, const QRectF& r, const Shape& shape, const QBrush& brush) {
  QPaintDevice* dev = c.p.device();
  const QTransform t = c.p.deviceTransform();
  const double k = t.m11();
  if (!keepRasters() || !dev || dev->devType() != QInternal::Image || t.type() > QTransform::TxScale || k <= 0 ||
      t.m22() != k || c.p.opacity() != 1 || c.p.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  const QRectF at = t.mapRect(r);
  const QRect px(QPoint(int(std::floor(at.left())), int(std::floor(at.top()))),
                 QPoint(int(std::ceil(at.right())) - 1, int(std::ceil(at.bottom())) - 1));
  if (px.isEmpty()) return false;
  // Where the fill falls within a device pixel decides its pixels.
  const quint64 sig =
      qHashMulti(fill, k, lay::pixelPhase(at.left()), lay::pixelPhase(at.top()), int(c.p.renderHints())) | 1;
  auto kept = std::static_pointer_cast<KeptLayer>(n.extra);
  const double d = dev->devicePixelRatioF();
  if ((!kept || kept->sig != sig) && !lay::rowShowsAgain()) {
    n.extra = std::make_shared<KeptLayer>(KeptLayer{sig, QRectF(), QImage(), QImage()});
    return false;
  }
  if (!kept || kept->sig != sig || kept->img.isNull()) {
    QImage raster(px.size(), QImage::Format_ARGB32_Premultiplied);
    raster.fill(Qt::transparent);
    {
      QPainter rp(&raster);
      rp.setRenderHints(c.p.renderHints());
      rp.setTransform(QTransform(k, 0, 0, k, t.dx() - px.left(), t.dy() - px.top()));
      rp.fillPath(shape.path(r), brush);
    }
    raster.setDevicePixelRatio(d);
    kept = std::make_shared<KeptLayer>(KeptLayer{sig, QRectF(), std::move(raster), QImage()});
    keep(kept);
    n.extra = kept;
  } else {
    touch(*kept);
  }
  c.p.save();
  c.p.setWorldTransform(QTransform());
  c.p.drawImage(QPointF(px.left() / d, px.top() / d), kept->img);
  c.p.restore();
  return true;
}

// Whether drawSliced lays the very pixels of a whole fill on this painter's
// device: at one or two device pixels a point.
bool slicedFillsExactly(const QPainter& p) {
  const double k = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  return k == 1.0 || k == 2.0;
}

class ShapeElem final : public Elem {
 public:
  enum Mode { Fill, Stroke, StrokeBorder };
  ShapeElem(Shape s, Mode m, Style st, StrokeStyle sk, QColor Theme::* r = nullptr)
      : shape(std::move(s)), mode(m), style(std::move(st)), stroke(std::move(sk)), role(r) {}
  const char* name() const override { return "Shape"; }
  const Shape* filledShape() const override { return mode == Fill ? &shape : nullptr; }
  bool sameAs(const Elem& o) const override {
    auto& e = static_cast<const ShapeElem&>(o);
    return e.shape.sameAs(shape) && e.mode == mode && e.style == style && e.stroke == stroke && e.role == role;
  }
  Size measure(Node&, Proposal p) const override { return p.orElse({10, 10}); }
  QRectF paintBounds(const Node& n) const override {
    const double m = mode == Stroke ? stroke.width / 2 + 1 : 0;
    return localRect(n).adjusted(-m, -m, m, m);
  }
  void build(Node& n) const override {
    // A plain colour animates from the previous one.
    if (role || style.isColor()) {
      QColor k = role ? n.env->theme.*role : style.color();
      detail::animate(n, 10, k.redF(), -1);
      detail::animate(n, 11, k.greenF(), -1);
      detail::animate(n, 12, k.blueF(), -1);
      detail::animate(n, 13, k.alphaF(), -1);
    }
  }
  Style shownStyle(const Node& n) const { return role ? tweened(n, n.env->theme.*role) : tweened(n, style); }
  static Style tweened(const Node& n, const Style& style) {
    if (!style.isColor() || !n.tweens) return style;
    QColor k = style.color();
    auto ch = [&](int slot, double v) { return float(std::clamp(detail::animated(n, slot, v), 0.0, 1.0)); };
    return QColor::fromRgbF(ch(10, k.redF()), ch(11, k.greenF()), ch(12, k.blueF()), ch(13, k.alphaF()));
  }
  void paint(Node& n, PaintCtx& c) const override {
    Style shown = shownStyle(n);
    const Style& st = shown.isSet() ? shown : n.env->foreground;
    if (st.invisible()) return;
    QRectF r = localRect(n);
    if (mode == Fill) {
      const QBrush brush = st.brush(r);
      // A rectangle on whole device pixels (a screen's or a row's ground, of
      // one colour or a gradient): the same pixels as its path filled with
      // edges, as a plain fill of its spans without the outline's coverage
      // worked out line by line.
      if ((brush.style() == Qt::SolidPattern || brush.gradient()) && plainRectangle(shape)) {
        const QTransform t = c.p.deviceTransform();
        if (t.type() <= QTransform::TxScale) {
          const QRectF d = t.mapRect(r);
          auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
          if (whole(d.left()) && whole(d.top()) && whole(d.right()) && whole(d.bottom())) {
            if (brush.style() == Qt::SolidPattern) {
              c.p.fillRect(r, brush.color());
              return;
            }
            auto exact = [](double v) { return v == std::round(v); };
            if (exact(d.left()) && exact(d.top()) && exact(d.right()) && exact(d.bottom())) {
              c.p.fillRect(r, brush);
              return;
            }
          }
        }
      }
      // A rounded rectangle of one opaque colour: its corners' coverage is
      // worked out on a small box and the rest are plain fills (the same
      // pixels at scales 1 and 2; elsewhere an edge pixel may round the
      // other way, so there it is filled whole).
      if (brush.style() == Qt::SolidPattern && brush.color().alpha() == 255 && slicedFillsExactly(c.p))
        if (const auto reach = shape.cornerReach(r)) {
          const double corner = std::max({(*reach)[0], (*reach)[1], (*reach)[2], (*reach)[3]});
          if (corner > 0) {
            const QString key = QStringLiteral("fill:%1:%2").arg(shape.keyText()).arg(brush.color().rgba(), 8, 16);
            c.p.save();
            c.p.translate(r.topLeft());
            drawSliced(c.p, key, Size{r.width(), r.height()}, corner, [&](QPainter& g, Size z) {
              g.fillPath(shape.path(QRectF(0, 0, z.w, z.h)), brush);
            });
            c.p.restore();
            return;
          }
        }
      // A gradient works out the colour of every pixel it covers, which
      // for a bubble takes some thirty times as long as copying a raster of
      // it: the fill is kept as one from the second time it paints the same.
      // (Of one colour only at one or two device pixels a point: elsewhere
      // an edge pixel of the raster may round the other way.)
      if (const quint64 fill = brush.style() != Qt::SolidPattern || slicedFillsExactly(c.p) ? fillSig(shape, r, brush) : 0;
          fill && keptFill(n, c, fill, r, shape, brush))
        return;
      c.p.fillPath(shape.path(r), brush);
      return;
    }
    QPainterPath path = mode == StrokeBorder ? shape.inset(stroke.width / 2).path(r) : shape.path(r);
    QPen pen(st.brush(r), stroke.width, Qt::SolidLine, stroke.cap, stroke.join);
    if (!stroke.dash.isEmpty() && stroke.width > 0) {
      QList<qreal> d;
      for (double v : stroke.dash) d.push_back(std::max(0.001, v / stroke.width));
      if (d.size() % 2) d.append(d);
      pen.setDashPattern(d);
      pen.setDashOffset(stroke.dashPhase / stroke.width);
    }
    c.p.strokePath(path, pen);
  }
  void describe(const Node& n, QString& out) const override {
    static const char* const modes[] = {"fill", "stroke", "strokeBorder"};
    out += ' ' + shape.name() + ' ' + modes[mode];
    Style shown = shownStyle(n);
    const Style& st = shown.isSet() ? shown : n.env->foreground;
    out += ' ' + st.describe();
    if (mode != Fill) out += " w=" + fmtNum(stroke.width);
  }
  Shape shape;
  Mode mode;
  Style style;
  StrokeStyle stroke;
  QColor Theme::* role;  // set: fills with this colour of the environment's theme instead of `style`
};

class ImageElem final : public Elem {
 public:
  ImageElem(QImage i, bool r) : img(std::move(i)), resizable(r) {}
  const char* name() const override { return "Image"; }
  bool sameAs(const Elem& o) const override {
    auto& e = static_cast<const ImageElem&>(o);
    return e.resizable == resizable && e.img.cacheKey() == img.cacheKey();
  }
  Size natural() const {
    double d = img.devicePixelRatio() > 0 ? img.devicePixelRatio() : 1;
    return {img.width() / d, img.height() / d};
  }
  Size measure(Node&, Proposal p) const override { return resizable ? p.orElse(natural()) : natural(); }
  void paint(Node& n, PaintCtx& c) const override {
    if (img.isNull()) return;
    c.p.drawImage(localRect(n), img);
  }
  void describe(const Node&, QString& out) const override {
    out += QString(" %1x%2").arg(img.width()).arg(img.height());
    if (resizable) out += " resizable";
  }
  QImage img;
  bool resizable;
};

class CanvasElem final : public Elem {
 public:
  CanvasElem(std::function<void(QPainter&, Size)> f, QString k, std::optional<Shape> w = std::nullopt,
             std::optional<double> r = std::nullopt)
      : fn(std::move(f)), key(std::move(k)), within(std::move(w)), reach(r) {}
  const char* name() const override { return "Canvas"; }
  bool sameAs(const Elem& o) const override {
    auto& e = static_cast<const CanvasElem&>(o);
    return !key.isEmpty() && e.key == key && e.within.has_value() == within.has_value() &&
           (!within || e.within->sameAs(*within)) && e.reach == reach;
  }
  unsigned flags() const override { return within || reach ? 0 : DrawsOutside; }
  const Shape* filledShape() const override { return within ? &*within : nullptr; }
  QRectF paintBounds(const Node& n) const override {
    if (within) return localRect(n);
    if (reach) return localRect(n).adjusted(-*reach, -*reach, *reach, *reach);
    // What it draws is its own business; a margin for strokes on its edge.
    const double m = 4 + std::max(n.size.w, n.size.h) / 4;
    return localRect(n).adjusted(-m, -m, m, m);
  }
  Size measure(Node&, Proposal p) const override { return p.orElse({10, 10}); }
  void paint(Node& n, PaintCtx& c) const override {
    c.p.save();
    fn(c.p, n.size);
    c.p.restore();
  }
  std::function<void(QPainter&, Size)> fn;
  QString key;  // canvases with the same key draw the same (empty: never assumed)
  std::optional<Shape> within;  // set: paints only inside this shape in its frame
  std::optional<double> reach;  // set: paints only within this many points around its frame
};

}  // namespace

View Shape::fill(Style s) const {
  return View(std::make_shared<ShapeElem>(*this, ShapeElem::Fill, std::move(s), StrokeStyle{}));
}
View Shape::stroke(Style s, StrokeStyle st) const {
  return View(std::make_shared<ShapeElem>(*this, ShapeElem::Stroke, std::move(s), std::move(st)));
}
View Shape::strokeBorder(Style s, StrokeStyle st) const {
  return View(std::make_shared<ShapeElem>(*this, ShapeElem::StrokeBorder, std::move(s), std::move(st)));
}
Shape::operator View() const { return fill(); }
View Shape::stroke(Style s, double width) const { return stroke(std::move(s), StrokeStyle{.width = width}); }
View Shape::strokeBorder(Style s, double width) const { return strokeBorder(std::move(s), StrokeStyle{.width = width}); }
View themedFill(const Shape& s, QColor Theme::* role) {
  return View(std::make_shared<ShapeElem>(s, ShapeElem::Fill, Style(), StrokeStyle{}, role));
}

Img::Img(QImage img, bool resizable) : View(std::make_shared<ImageElem>(img, resizable)), img_(std::move(img)) {}
Img Image(QImage img) { return Img(std::move(img), false); }

View Canvas(std::function<void(QPainter&, Size)> draw) { return View(std::make_shared<CanvasElem>(std::move(draw), QString())); }
View Canvas(QString key, std::function<void(QPainter&, Size)> draw) {
  return View(std::make_shared<CanvasElem>(std::move(draw), std::move(key)));
}
View Canvas(QString key, std::function<void(QPainter&, Size)> draw, Shape within) {
  return View(std::make_shared<CanvasElem>(std::move(draw), std::move(key), std::move(within)));
}
View Canvas(QString key, std::function<void(QPainter&, Size)> draw, double reach) {
  return View(std::make_shared<CanvasElem>(std::move(draw), std::move(key), std::nullopt, std::max(0.0, reach)));
}

bool drawsNothing(const Node& n) {
  // A shape filled with a clear colour (a placeholder while a picture loads).
  const auto* s = dynamic_cast<const ShapeElem*>(n.elem.get());
  if (!s || !n.kids.empty() || detail::animating(n)) return false;
  const Style shown = s->shownStyle(n);
  const Style& st = shown.isSet() ? shown : n.env->foreground;
  return st.invisible();
}

bool fillsOpaqueRect(const Node& n) {
  // A rectangle filled with one opaque colour, not changing colour now: it
  // covers every pixel inside its frame.
  const auto* s = dynamic_cast<const ShapeElem*>(n.elem.get());
  if (!s || s->mode != ShapeElem::Fill || !n.kids.empty() || detail::animating(n)) return false;
  const Style shown = s->shownStyle(n);
  const Style& st = shown.isSet() ? shown : n.env->foreground;
  return st.isColor() && st.color().alpha() == 255 && plainRectangle(s->shape);
}

bool fillsOpaqueShape(const Node& n, const Shape& shape) {
  // `shape` filled with one opaque colour, or a gradient of opaque colours
  // (an own message's bubble): every pixel wholly inside its outline is
  // covered, each pixel of its edge blended once.
  const auto* s = dynamic_cast<const ShapeElem*>(n.elem.get());
  if (!s || s->mode != ShapeElem::Fill || !n.kids.empty() || detail::animating(n) || !s->shape.sameAs(shape)) return false;
  const Style shown = s->shownStyle(n);
  const Style& st = shown.isSet() ? shown : n.env->foreground;
  const QBrush brush = st.brush(localRect(n));
  if (const QGradient* g = brush.gradient()) {
    const QGradientStops stops = g->stops();
    return std::all_of(stops.begin(), stops.end(), [](const QGradientStop& s) { return s.second.alpha() == 255; });
  }
  return brush.style() == Qt::SolidPattern && brush.color().alpha() == 255;
}

}  // namespace ui
