// The views that show a person: avatars, the styled name, the role label
// and the name line.
#include <cmath>
#include <numbers>

#include "core/Color.h"
#include "core/Graphemes.h"
#include "core/Palette.h"
#include "core/Pct.h"
#include "core/Trim.h"
#include "shell/Common.h"
#include "shell/Registry.h"
#include "shell/RemoteImage.h"
#include "shell/SvgView.h"
#include "ui/Elements.h"
#include "ui/Frame.h"

namespace shell {

using namespace ui;
namespace P = core::P;

// ---- Avatar --------------------------------------------------------------------

View keptOutline(const QColor& colour, double width, double size) {
  // The key names the colour, width and diameter, since the raster is shared by key: an outline
  // that differs in one of them must not pick up another's pixels.
  const QString key = QStringLiteral("avatar-outline|%1|%2|%3").arg(quint64(colour.rgba64()), 0, 16).arg(width).arg(size);
  // Half the line lies outside the circle, and one more unit leaves room for softened edge pixels:
  // a width of 2 gives a margin of 2, a width of 1 gives 1.5.
  const double m = width / 2 + 1;
  return Canvas(
      key,
      [key, colour, width, m](QPainter& p, Size s) {
        const QRectF r(0, 0, s.w, s.h);
        const QPen pen(QBrush(colour), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        // A line of one device pixel or less is drawn as a thin line whose
        // pieces overlap where they meet: blended onto a clear raster, those
        // pixels would round otherwise than onto what lies under them. Such
        // a line is cheap to draw anyway.
        if (p.deviceTransform().type() <= QTransform::TxTranslate && width <= 1) {
          p.strokePath(Circle().path(r), pen);
          return;
        }
        // The kept area is grown by the margin on each side; with the bare frame the outer half of
        // the line would be cut off where the circle touches it.
        drawOver(p, key, r.adjusted(-m, -m, m, m), [&](QPainter& q) { q.strokePath(Circle().path(r), pen); });
      },
      m);
}

// The drawing function copies the shape and style instead of holding this value, because painting
// can happen after the view value is gone.
View KeptFill::body() const {
  const QString kept = QStringLiteral("fill|") + key;
  return Canvas(
      kept,
      [shape = shape, style = style, kept](QPainter& p, Size s) {
        const QRectF r(0, 0, s.w, s.h);
        // Put back with the pixels it was drawn over, not blended over
        // them again: its partly covered edge pixels are exactly those a
        // fill leaves there.
        drawKept(p, kept, r, [&] { p.fillPath(shape.path(r), style.brush(r)); });
      },
      shape);
}

// Here the key is made from the shape's own key text and the colour as eight hex digits, opaque
// red being ffff0000. The frame size is known only when painting, so it joins the key there, and
// each size gets its own raster.
View keptFillOver(const Shape& shape, const QColor& colour) {
  const QString key = QStringLiteral("fill-over|%1|%2").arg(shape.keyText()).arg(colour.rgba(), 8, 16);
  return Canvas(
      key,
      [key, shape, colour](QPainter& p, Size s) {
        // Over a clear raster at the painter's phase, then laid down, the
        // fill leaves the same pixels as when drawn straight.
        drawOver(p, key + QStringLiteral("|%1x%2").arg(s.w).arg(s.h), QRectF(0, 0, s.w, s.h),
                 [&](QPainter& g) { g.fillPath(shape.path(QRectF(0, 0, s.w, s.h)), QBrush(colour)); });
      },
      shape);
}

QString Avatar::photoPath(const QString& pub, const QString& ver) {
  const QString part = core::pathPart(pub);
  if (part.isEmpty() || ver.isEmpty()) return {};
  return QStringLiteral("/api/mod/avatar/") + part + QStringLiteral("?v=") + core::pct(ver);
}

QString Avatar::initial(const QString& name) {
  // Spaces and tabs only: a line break is kept (and then is the "letter").
  const QString rest = core::trimSpaceTab(name);
  // A name of only spaces and tabs gives "?", while one that starts with a space, such as " anna",
  // gives "A".
  if (rest.isEmpty()) return QStringLiteral("?");
  // One user-perceived character: an emoji with its joiners, a letter with
  // its combining marks, a flag.
  return core::firstGraphemes(rest, 1).toUpper();
}

// Layers from back to front: the gradient disc, the initial, the photo, the outline and the online
// dot. The initial is built even when there is a photo path, so it shows until the photo covers
// it.
View Avatar::body() const {
  const QString path = photoPath(pub, ver);
  // One gradient serves every avatar, which is what makes the constant key "avatar disc" valid. If
  // the colours came to depend on the person, the key would have to carry them too.
  static const Style ground = LinearGradient{{{0, core::colorArgb(0xFF1A5FD0)}, {1, core::colorArgb(0xFF282828)}},
                                            UnitPoint::topLeading(), UnitPoint::bottomTrailing()};
  View disc = ZStack({
                         KeptFill{Circle(), ground, QStringLiteral("avatar disc")},
                         Text(initial(name)).font(Font::system(size * 0.38, Weight::Heavy)).foreground(QColor(Qt::white)),
                         when(!path.isEmpty(),
                              View(RemoteImage{.path = path,
                                               .fit = false,
                                               .maxPx = photoPx(size),
                                               .kind = core::Net::Download::Avatar})
                                  .frame(size, size)
                                  .clipShape(Circle())),
                     })
                  .frame(size, size)
                  .overlay(keptOutline(P::line2(), 1, size));
  // The dot scales with the avatar: a diameter of 40 gives 10.8. Its black ring is 2 wide and
  // centred on the dot's edge, so it reaches 1 beyond it and parts the dot from the photo.
  const double dot = size * 0.27;
  return ZStack(align::bottomTrailing,
                {
                    disc,
                    when(online, View(KeptFill{Circle(), P::green(), QStringLiteral("online dot")})
                                     .frame(dot, dot)
                                     .overlay(keptOutline(QColor(Qt::black), 2, dot))),
                })
      .frame(size, size);
}

// ---- GlyphAvatar ---------------------------------------------------------------

View GlyphAvatar::body() const {
  // Both gradient colours belong in the key, because the filled disc is kept under it; with one
  // left out, two avatars sharing the other colour could show the same disc.
  const QString key = QStringLiteral("glyph avatar|%1|%2").arg(quint64(a.rgba64()), 0, 16).arg(quint64(b.rgba64()), 0, 16);
  return View(KeptFill{Circle(), LinearGradient{{{0, a}, {1, b}}, UnitPoint::topLeading(), UnitPoint::bottomTrailing()}, key})
      .frame(size, size)
      .overlay(Ico{.name = icon, .size = size * 0.5, .color = Qt::white});
}

// ---- NickShape / NickText ------------------------------------------------------

namespace {

using Pts = std::initializer_list<QPointF>;

// Points are fractions of the width w, moved by the corner o. With w = 24 and o = (10, 0), the
// point (0.5, 1) lands at (22, 24); the rectangle's height plays no part.
QPainterPath polygon(Pts pts, double w, QPointF o) {
  QPainterPath p;
  bool first = true;
  for (const QPointF& pt : pts) {
    const QPointF at = o + pt * w;
    if (first)
      p.moveTo(at);
    else
      p.lineTo(at);
    first = false;
  }
  p.closeSubpath();
  return p;
}

}  // namespace

QPainterPath NickShape::path(const QRectF& r) const {
  const double w = r.width();
  const QPointF o = r.topLeft();
  auto at = [&](double x, double y) { return o + QPointF(x * w, y * w); };
  if (icon == u"star") {
    QPainterPath p;
    for (int k = 0; k < 10; ++k) {
      // Ten corners, 36 degrees apart, alternate between radius 0.5 and 0.2 to make five points.
      // Since y grows downwards, -90 degrees is straight up: corner 0 lies at (0.5, 0.02), and the
      // lowest tips, corners 4 and 6, at y = 0.92.
      const double a = (-90.0 + 36.0 * k) * std::numbers::pi / 180.0;
      const double rad = k % 2 == 0 ? 0.5 : 0.2;
      const QPointF pt = at(0.5 + rad * std::cos(a), 0.52 + rad * std::sin(a));
      if (k == 0)
        p.moveTo(pt);
      else
        p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
  }
  if (icon == u"crown") return polygon({{0, 0.85}, {0, 0.25}, {0.25, 0.5}, {0.5, 0.1}, {0.75, 0.5}, {1, 0.25}, {1, 0.85}}, w, o);
  if (icon == u"shield") return polygon({{0.5, 0}, {0.95, 0.15}, {0.9, 0.55}, {0.5, 1}, {0.1, 0.55}, {0.05, 0.15}}, w, o);
  if (icon == u"bolt") return polygon({{0.6, 0}, {0.2, 0.55}, {0.48, 0.55}, {0.38, 1}, {0.8, 0.4}, {0.52, 0.4}}, w, o);
  if (icon == u"gem") return polygon({{0.2, 0.2}, {0.8, 0.2}, {1, 0.42}, {0.5, 0.95}, {0, 0.42}}, w, o);
  if (icon == u"rocket") return polygon({{0.5, 0}, {0.75, 0.4}, {0.75, 0.75}, {0.5, 0.95}, {0.25, 0.75}, {0.25, 0.4}}, w, o);
  if (icon == u"heart") {
    QPainterPath p;
    // Starts at the bottom tip, climbs the left side over its lobe into the dip at (0.5, 0.28),
    // then returns by the right side. The right curves mirror the left ones around x = 0.5, so a
    // change to one side needs the same on the other.
    p.moveTo(at(0.5, 0.9));
    p.cubicTo(at(0.1, 0.6), at(0, 0.3), at(0.25, 0.15));
    p.cubicTo(at(0.4, 0.05), at(0.5, 0.2), at(0.5, 0.28));
    p.cubicTo(at(0.5, 0.2), at(0.6, 0.05), at(0.75, 0.15));
    p.cubicTo(at(1, 0.3), at(0.9, 0.6), at(0.5, 0.9));
    p.closeSubpath();
    return p;
  }
  if (icon == u"flame") {
    QPainterPath p;
    // Runs from the tip at the top down the right side, around the base and up the left side. The
    // two sides use different control points, so the flame is deliberately uneven and is not a
    // mirrored shape like the heart.
    p.moveTo(at(0.5, 0));
    p.cubicTo(at(0.9, 0.35), at(0.95, 0.6), at(0.8, 0.8));
    p.cubicTo(at(0.7, 0.95), at(0.3, 0.95), at(0.2, 0.8));
    p.cubicTo(at(0.05, 0.6), at(0.3, 0.45), at(0.5, 0));
    p.closeSubpath();
    return p;
  }
  return {};
}

Shape NickShape::shape() const {
  return Path([s = *this](const QRectF& r) { return s.path(r); }, QStringLiteral("NickShape"));
}

QColor NickText::nameColor(const std::optional<core::Fx>& fx, const QColor& color) {
  // An effect may carry only a glow or an icon; without a colour text of its own the name keeps
  // the caller's colour.
  if (fx && !fx->c.isEmpty()) return core::colorHex(fx->c, color);
  return color;
}

View NickText::body() const {
  const QColor col = nameColor(fx, color);
  // The glow takes the effect's own colour, so an effect that asks for glow but names no colour
  // casts none.
  const bool glow = fx && fx->glow && !fx->c.isEmpty();
  // The icon's shape is built as an argument whether or not it is shown, so the code below must
  // test fx again before reading the name from it.
  const bool icon = fx && !fx->ic.isEmpty();
  return HStack({.spacing = 4},
                {
                    View(Text(name).font(Font::system(size, weight)).foreground(col).lineLimit(1))
                        .shadow(glow ? withAlpha(col, 0.9) : QColor(Qt::transparent), 8, 0, 0),
                    when(icon, NickShape{fx ? fx->ic : QString()}.shape().fill(col).frame(size * 0.95, size * 0.95)),
                });
}

// ---- VerifiedBadge / RoleTag -------------------------------------------------

View VerifiedBadge::body() const {
  // One key does for every size, because everything drawn is worked out from the frame's width.
  return Canvas(QStringLiteral("verified badge"), [](QPainter& p, Size sz) {
           const double s = sz.w;
           const double c = s / 2;
           QPainterPath rosette;
           for (int i = 0; i < 32; ++i) {
             const double a = (-90.0 + 11.25 * i) * std::numbers::pi / 180.0;
             // The 32 corners alternate between 0.98 and 0.84 of the half width, giving 16 points
             // around the edge. At size 15 the half width is 7.5 and the radii are 7.35 and 6.3.
             const double r = c * (i % 2 == 0 ? 0.98 : 0.84);
             const QPointF pt(c + r * std::cos(a), c + r * std::sin(a));
             if (i == 0)
               rosette.moveTo(pt);
             else
               rosette.lineTo(pt);
           }
           rosette.closeSubpath();
           p.setRenderHint(QPainter::Antialiasing);
           p.fillPath(rosette, core::colorArgb(0xFF3F9DFB));
           // The tick is stroked after the rosette is filled so that it lies on top; its line
           // scales too, 1.65 wide at size 15.
           QPainterPath check;
           check.moveTo(0.32 * s, 0.51 * s);
           check.lineTo(0.45 * s, 0.64 * s);
           check.lineTo(0.69 * s, 0.38 * s);
           p.strokePath(check, QPen(Qt::white, 0.11 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
         })
      .frame(size, size);
}

QString RoleTag::label(const core::Role& r) {
  // An admin shows the full label, or the default word, and short_ is ignored. Other roles prefer
  // short_ and fall back to label; with both empty the text is empty and body() leaves out the
  // pill.
  if (r.t == u"admin") return r.label.isEmpty() ? QStringLiteral("админ") : r.label;
  return r.short_.isEmpty() ? r.label : r.short_;
}

QColor RoleTag::color(const core::Role& r) {
  if (r.t == u"admin") return P::warn();
  if (r.t == u"bot") return core::colorArgb(0xFFB388FF);
  if (r.t == u"cof") return core::colorArgb(0xFFFFC95C);
  // Any type not matched above, an empty one included, takes this colour.
  return P::sky();
}

View RoleTag::body() const {
  // A role needs a type or a short text to show at all; a label or the verified flag alone draws
  // nothing.
  if (!role || (role->t.isEmpty() && role->short_.isEmpty())) return EmptyView();
  // An admin gets the badge whatever its verified flag says; other roles need the flag.
  const bool badge = role->t == u"admin" || role->verified;
  const QString text = label(*role);
  const QColor col = color(*role);
  return HStack({.spacing = 6},
                {
                    when(badge, VerifiedBadge{15}),
                    when(!text.isEmpty(), Text(text)
                                              .font(Font::system(10, Weight::Bold))
                                              .foreground(col)
                                              .lineLimit(1)
                                              .padding(Edge::Horizontal, 6)
                                              .padding(Edge::Vertical, 1)
                                              .background(RoundedRectangle(6).fill(withAlpha(col, 0.16)))),
                })
      .padding(Edge::Leading, 4);
}

// ---- WornIcon / NameRow --------------------------------------------------------

View WornIcon::body(Ctx<>& c) const {
  const auto& art = registry(c).screens.wornArt;
  View inner = art ? art(worn, size) : Rectangle().fill(QColor(Qt::transparent));
  // The frame is set on either result, so the name line keeps the same width whether or not a
  // renderer is installed.
  return inner.frame(size, size);
}

View NameRow::body() const {
  // The gift is drawn a little larger than the text, 20.4 for a size of 17. Its view is built even
  // when nothing is worn, so value_or supplies an empty gift where reading the optional directly
  // would be invalid.
  return HStack({.spacing = 4},
                {
                    NickText{.name = name, .fx = fx, .size = size, .color = P::text(), .weight = Weight::Semibold},
                    when(worn.has_value(), WornIcon{.worn = worn.value_or(core::Worn{}), .size = size * 1.2}),
                    RoleTag{role},
                });
}

}  // namespace shell
