#include "shell/SvgView.h"

#include <algorithm>

#include "shell/Registry.h"
#include "shell/SvgDraw.h"
#include "ui/Elements.h"
#include "ui/Frame.h"

namespace shell {

ui::View SVGView::body() const {
  // Asked on every build: the cache makes a repeat one lookup.
  SVGDocRef doc = SVGStore::doc(svg);
  // Keyed by its source, so an unchanged icon is neither redrawn nor
  // repainted. Its strokes may stand out of its box by a little: within that
  // margin it is drawn once into a clear raster at its sub-pixel place and
  // then laid over whatever is under it (a bubble's gradient, a list moving
  // under a bar) as one copy.
  const double m = 2 + std::max(size, height.value_or(size)) / 8;
  return ui::Canvas(
             svg,
             [doc, svg = svg, m](QPainter& p, ui::Size s) {
               if (!doc) return;
               ui::drawOver(p, svg, QRectF(-m, -m, s.w + 2 * m, s.h + 2 * m),
                            [&](QPainter& q) { SVGDraw::draw(*doc, q, QRectF(0, 0, s.w, s.h)); });
             },
             m)
      .frame(size, height.value_or(size));
}

ui::View Ico::body(ui::Ctx<>& c) const {
  const QString text = registry(c).assets.iconSvg(name, color);
  if (text.isEmpty()) return ui::Canvas(QStringLiteral("no icon"), [](QPainter&, ui::Size) {}).frame(size, size);
  return SVGView{.svg = text, .size = size};
}

}  // namespace shell
