#include "shell/SvgDraw.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QPainterPathStroker>
#include <algorithm>
#include <optional>
#include <cmath>

#include "ui/Font.h"

namespace shell::SVGDraw {

namespace {

// A shape's numeric attribute: every "px" removed, then read as a number;
// missing or unreadable gives 0.
double shapeNum(const SVGNode& n, QStringView key, double dflt = 0) {
  auto v = n.find(key);
  if (!v) return dflt;
  return readNumber(QString(*v).remove(QStringLiteral("px"))).value_or(dflt);
}

std::optional<double> radius(const SVGNode& n, QStringView key) {
  auto v = n.find(key);
  if (!v) return std::nullopt;
  auto x = readNumber(QString(*v).remove(QStringLiteral("px")));
  if (!x || *x < 0) return std::nullopt;
  return x;
}

// A rounded rectangle with continuous (smooth) corners: each corner's curve
// starts further along the edge than a circular arc would and eases in, so the
// straight edge flows into the bend without a visible seam.
QPainterPath smoothRect(const QRectF& r0, double rx, double ry) {
  const QRectF r = r0.normalized();
  const double ax = std::min(rx * 1.28, r.width() / 2);
  const double ay = std::min(ry * 1.28, r.height() / 2);
  constexpr double k = 0.64;  // how far the handles reach toward the corner
  const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  QPainterPath p;
  p.moveTo(l + ax, t);
  p.lineTo(rt - ax, t);
  p.cubicTo(rt - ax * (1 - k), t, rt, t + ay * (1 - k), rt, t + ay);
  p.lineTo(rt, b - ay);
  p.cubicTo(rt, b - ay * (1 - k), rt - ax * (1 - k), b, rt - ax, b);
  p.lineTo(l + ax, b);
  p.cubicTo(l + ax * (1 - k), b, l, b - ay * (1 - k), l, b - ay);
  p.lineTo(l, t + ay);
  p.cubicTo(l, t + ay * (1 - k), l + ax * (1 - k), t, l + ax, t);
  p.closeSubpath();
  return p;
}

// A gradient position: "50%" is 0.5 (0 when the number is unreadable), a
// plain number is itself, anything else or missing the default.
double gradPos(const SVGGrad& g, QStringView key, double dflt) {
  auto v = g.attr(key);
  if (!v) return dflt;
  if (v->endsWith(u'%')) return readNumber(QStringView(*v).chopped(1)).value_or(0) / 100.0;
  return readNumber(*v).value_or(dflt);
}

Qt::PenCapStyle capOf(Cap c) {
  return c == Cap::Round ? Qt::RoundCap : c == Cap::Square ? Qt::SquareCap : Qt::FlatCap;
}
Qt::PenJoinStyle joinOf(Join j) {
  return j == Join::Round ? Qt::RoundJoin : j == Join::Bevel ? Qt::BevelJoin : Qt::MiterJoin;
}

bool finiteTransform(const QTransform& t) {
  return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) &&
         std::isfinite(t.m22()) && std::isfinite(t.dx()) && std::isfinite(t.dy()) &&
         std::isfinite(t.m13()) && std::isfinite(t.m23()) && std::isfinite(t.m33());
}

// Shapes reaching this far beyond the canvas (in device pixels) come from
// broken input; the rasteriser would spend its time on nothing visible (or
// give up), so they are skipped.
bool sane(const QRectF& r) {
  constexpr double kLimit = 1e7;
  return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.width()) &&
         std::isfinite(r.height()) && std::fabs(r.left()) < kLimit && std::fabs(r.top()) < kLimit &&
         std::fabs(r.right()) < kLimit && std::fabs(r.bottom()) < kLimit;
}

// Qt's rasteriser walks an outline cell by cell also where it lies off the
// canvas: a path looping a million pixels away takes seconds to fill or
// stroke. Such a path is cut to a generous rectangle around the canvas first
// (a rectangle cut costs one pass over the path); others are left as they are.
std::optional<QRectF> farOff(const QPainterPath& path, const QPainter& p) {
  const QPaintDevice* dev = p.device();
  if (!dev) return std::nullopt;
  const QRectF canvas(0, 0, dev->width(), dev->height());
  const double margin = std::max({canvas.width(), canvas.height(), 256.0});
  const QRectF keep = canvas.adjusted(-margin, -margin, margin, margin);
  const QTransform& t = p.deviceTransform();
  if (keep.contains(t.mapRect(path.controlPointRect()))) return std::nullopt;
  bool invertible = false;
  const QTransform back = t.inverted(&invertible);
  if (!invertible) return std::nullopt;
  return back.mapRect(keep);
}

QPainterPath cut(const QPainterPath& path, const QRectF& keep) {
  QPainterPath r;
  r.addRect(keep);
  QPainterPath out = path.intersected(r);
  out.setFillRule(path.fillRule());
  return out;
}

// A gradient's geometry gets the check shapes get: a centre, radius or end
// point far off the canvas makes the raster fill compute with numbers out of
// its range (and crash), so such a paint is not used.
bool saneBrush(const QBrush& b, const QTransform& device) {
  const QGradient* g = b.gradient();
  if (!g) return true;
  QRectF geo;
  if (g->type() == QGradient::RadialGradient) {
    const auto* r = static_cast<const QRadialGradient*>(g);
    const double rad = r->radius();
    if (!std::isfinite(rad)) return false;
    geo = QRectF(r->center() - QPointF(rad, rad), QSizeF(2 * rad, 2 * rad));
    geo |= QRectF(r->focalPoint(), QSizeF(0, 0));
  } else if (g->type() == QGradient::LinearGradient) {
    const auto* l = static_cast<const QLinearGradient*>(g);
    geo = QRectF(l->start(), l->finalStop()).normalized();
  }
  return sane(geo) && sane(device.mapRect(geo));
}

}  // namespace

QBrush shading(const QString& value, const QPainterPath& path, double opacity, const SVGDoc& doc) {
  if (!value.startsWith(u"url(")) {
    QColor c = hexColor(value, Qt::black);
    c.setAlphaF(std::clamp(c.alphaF() * opacity, 0.0, 1.0));
    return QBrush(c);
  }
  const qsizetype hash = value.indexOf(u'#');
  const qsizetype close = value.lastIndexOf(u')');
  if (hash < 0 || close < 0 || close < hash) return Qt::NoBrush;
  const QString id = value.mid(hash + 1, close - hash - 1);
  auto it = doc.grads.constFind(id);
  if (it == doc.grads.constEnd() || it->stops.isEmpty()) return Qt::NoBrush;
  const SVGGrad& g = *it;

  // Stops keep their written order: each colour stays with its own offset.
  // Qt wants them ascending, and a stable sort pairs them the same way.
  QGradientStops stops;
  for (const SVGStop& s : g.stops) {
    QColor c = hexColor(s.color, Qt::black);
    c.setAlphaF(std::clamp(c.alphaF() * opacity * s.opacity, 0.0, 1.0));
    stops.append({std::clamp(s.offset, 0.0, 1.0), c});
  }
  std::stable_sort(stops.begin(), stops.end(),
                   [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
  // Qt keeps one stop per position (a later one replaces an earlier one), but
  // two stops at one offset are a hard edge: move them apart by a hair.
  constexpr double kHair = 1e-6;
  for (qsizetype i = 1; i < stops.size(); ++i)
    if (stops[i].first <= stops[i - 1].first) stops[i].first = stops[i - 1].first + kHair;
  for (qsizetype i = stops.size() - 1; i >= 0; --i) {
    const double cap = i + 1 < stops.size() ? stops[i + 1].first - kHair : 1.0;
    stops[i].first = std::max(0.0, std::min(stops[i].first, cap));
  }

  const bool user = g.attr(u"gradientUnits") == u"userSpaceOnUse";
  const QRectF bb = path.boundingRect();
  QGradient grad;
  if (g.radial) {
    double cx = gradPos(g, u"cx", 0.5), cy = gradPos(g, u"cy", 0.5), r = gradPos(g, u"r", 0.5);
    if (!user) {
      cx = bb.left() + cx * bb.width();
      cy = bb.top() + cy * bb.height();
      r = r * (bb.width() + bb.height()) / 2;
    }
    grad = QRadialGradient(QPointF(cx, cy), r);
  } else {
    double x1 = gradPos(g, u"x1", 0), y1 = gradPos(g, u"y1", 0);
    double x2 = gradPos(g, u"x2", 1), y2 = gradPos(g, u"y2", 0);
    if (!user) {
      x1 = bb.left() + x1 * bb.width();
      x2 = bb.left() + x2 * bb.width();
      y1 = bb.top() + y1 * bb.height();
      y2 = bb.top() + y2 * bb.height();
    }
    grad = QLinearGradient(QPointF(x1, y1), QPointF(x2, y2));
  }
  grad.setSpread(QGradient::PadSpread);
  grad.setStops(stops);
  return QBrush(grad);
}

void drawText(const SVGNode& n, QPainter& p, const Style& style) {
  const double x = shapeNum(n, u"x"), y = shapeNum(n, u"y");
  const double size = shapeNum(n, u"font-size", 12);
  const QString text = n.text.trimmed();
  if (text.isEmpty() || !(size > 0) || size > 1e4) return;

  bool ok = false;
  const int w = n.find(u"font-weight").value_or(QStringLiteral("400")).toInt(&ok);
  const ui::Weight weight = !ok      ? ui::Weight::Regular
                            : w >= 800 ? ui::Weight::Heavy
                            : w >= 700 ? ui::Weight::Bold
                            : w >= 600 ? ui::Weight::Semibold
                            : w >= 500 ? ui::Weight::Medium
                                       : ui::Weight::Regular;
  const QColor color = style.fill.startsWith(u'#') ? hexColor(style.fill, Qt::white) : QColor(Qt::white);

  // The app's own system face, laid out at a fixed pixel size and scaled, so
  // the text keeps its size in user units whatever the device's resolution.
  constexpr double kRef = 64;
  const QFont font = ui::Font::system(kRef, weight).qfont();
  const QFontMetricsF fm(font);
  const double width = fm.horizontalAdvance(text);
  const QString anchor = n.attr(u"text-anchor");
  const double dx = anchor == u"middle" ? -width / 2 : anchor == u"end" ? -width : 0;

  p.save();
  p.translate(x, y - 0.34 * size);
  p.scale(size / kRef, size / kRef);
  // The middle of the text's line box sits on the point. The glyphs are
  // filled as outlines: the glyph cache of the font engine is not safe under
  // every transform a document can ask for (a sheared or huge one crashes it).
  const double baseline = (fm.ascent() - fm.descent()) / 2;
  QPainterPath outline;
  outline.addText(QPointF(dx, baseline), font, text);
  outline.setFillRule(Qt::WindingFill);
  if (sane(p.worldTransform().mapRect(outline.controlPointRect()))) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(outline, color);
  }
  p.restore();
}

void node(const SVGNode& n, QPainter& p, const Style& inherited, const SVGDoc& doc) {
  const QString& name = n.name;
  if (name == u"defs" || name == u"linearGradient" || name == u"radialGradient" || name == u"stop")
    return;
  Style style = inherited;
  style.apply(n);

  p.save();
  if (auto tr = n.find(u"transform")) {
    const QTransform t = parseTransform(*tr) * p.worldTransform();
    if (!finiteTransform(t)) {
      p.restore();
      return;
    }
    p.setWorldTransform(t);
  }
  if (auto op = n.find(u"opacity"))
    if (auto v = readNumber(*op)) p.setOpacity(p.opacity() * std::clamp(*v, 0.0, 1.0));

  QPainterPath path;
  bool shape = true;
  if (name == u"g" || name == u"svg") {
    for (const auto& c : n.children) node(*c, p, style, doc);
    shape = false;
  } else if (name == u"path") {
    path = n.path;
  } else if (name == u"circle") {
    const double cx = shapeNum(n, u"cx"), cy = shapeNum(n, u"cy"), r = shapeNum(n, u"r");
    path.addEllipse(QRectF(cx - r, cy - r, 2 * r, 2 * r));
  } else if (name == u"ellipse") {
    const double cx = shapeNum(n, u"cx"), cy = shapeNum(n, u"cy");
    const double rx = shapeNum(n, u"rx"), ry = shapeNum(n, u"ry");
    path.addEllipse(QRectF(cx - rx, cy - ry, 2 * rx, 2 * ry));
  } else if (name == u"rect") {
    const QRectF r(shapeNum(n, u"x"), shapeNum(n, u"y"), shapeNum(n, u"width"), shapeNum(n, u"height"));
    const auto rx = radius(n, u"rx"), ry = radius(n, u"ry");
    const double ex = rx ? *rx : ry ? *ry : 0;
    const double ey = ry ? *ry : rx ? *rx : 0;
    if (ex > 0 || ey > 0)
      path = smoothRect(r, ex, ey);
    else
      path.addRect(r);
  } else if (name == u"line") {
    path.moveTo(shapeNum(n, u"x1"), shapeNum(n, u"y1"));
    path.lineTo(shapeNum(n, u"x2"), shapeNum(n, u"y2"));
  } else if (name == u"polyline" || name == u"polygon") {
    QList<double> v;
    for (const QString& piece : splitList(n.attr(u"points")))
      if (auto x = readNumber(piece)) v.append(*x);
    if (v.size() >= 2) {
      path.moveTo(v[0], v[1]);
      for (qsizetype i = 2; i + 1 < v.size(); i += 2) path.lineTo(v[i], v[i + 1]);
      if (name == u"polygon") path.closeSubpath();
    }
  } else if (name == u"text") {
    drawText(n, p, style);
    shape = false;
  } else {
    shape = false;
  }

  if (shape && !path.isEmpty() && sane(p.worldTransform().mapRect(path.controlPointRect()))) {
    path.setFillRule(Qt::WindingFill);
    const std::optional<QRectF> keep = farOff(path, p);
    if (style.fill != u"none") {
      const QBrush b = shading(style.fill, path, style.fo, doc);
      if (b.style() != Qt::NoBrush && saneBrush(b, p.worldTransform())) p.fillPath(keep ? cut(path, *keep) : path, b);
    }
    if (style.stroke != u"none" && style.sw > 0) {
      const QBrush b = shading(style.stroke, path, style.so, doc);
      if (b.style() != Qt::NoBrush && saneBrush(b, p.worldTransform())) {
        QPen pen(b, style.sw, Qt::SolidLine, capOf(style.cap), joinOf(style.join));
        // SVG measures the miter limit against the whole stroke width, Qt
        // against half of it: a limit of 10 there is 5 here.
        pen.setMiterLimit(5);
        if (keep) {
          QPainterPathStroker stroker(pen);
          QPainterPath outline = stroker.createStroke(path);
          outline.setFillRule(Qt::WindingFill);
          p.fillPath(cut(outline, *keep), b);
        } else {
          p.strokePath(path, pen);
        }
      }
    }
  }
  p.restore();
}

void draw(const SVGDoc& doc, QPainter& p, QSizeF size) {
  if (!doc.root) return;
  const QRectF vb = doc.viewBox;
  if (!(vb.width() > 0) || !(vb.height() > 0)) return;
  const double sx = size.width() / vb.width(), sy = size.height() / vb.height();
  const double s = doc.slice ? std::max(sx, sy) : std::min(sx, sy);
  const double tx = (size.width() - s * vb.width()) / 2 - s * vb.x();
  const double ty = (size.height() - s * vb.height()) / 2 - s * vb.y();
  if (!std::isfinite(s) || !(s > 0) || !std::isfinite(tx) || !std::isfinite(ty)) return;

  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.translate(tx, ty);
  p.scale(s, s);
  if (doc.slice) p.setClipRect(vb, Qt::IntersectClip);
  Style style;
  style.apply(*doc.root);
  for (const auto& c : doc.root->children) node(*c, p, style, doc);
  p.restore();
}

void draw(const SVGDoc& doc, QPainter& p, const QRectF& target) {
  p.save();
  p.translate(target.topLeft());
  draw(doc, p, target.size());
  p.restore();
}

}  // namespace shell::SVGDraw
