#include "shell/SvgView.h"

#include "shell/Registry.h"
#include "shell/SvgDraw.h"
#include "ui/Elements.h"
#include "ui/Frame.h"

namespace shell {

ui::View SVGView::body() const {
  // Asked on every build: the cache makes a repeat one lookup.
  SVGDocRef doc = SVGStore::doc(svg);
  // Keyed by its source, so an unchanged icon is neither redrawn nor repainted.
  return ui::Canvas(svg, [doc, svg = svg](QPainter& p, ui::Size s) {
           if (!doc) return;
           // A document drawn again at the same place over the same pixels
           // leaves the same pixels: an icon is drawn once, then put back.
           const double m = 2 + std::max(s.w, s.h) / 8;
           ui::drawKept(p, svg, QRectF(-m, -m, s.w + 2 * m, s.h + 2 * m),
                        [&] { SVGDraw::draw(*doc, p, QRectF(0, 0, s.w, s.h)); });
         })
      .frame(size, height.value_or(size));
}

ui::View Ico::body(ui::Ctx<>& c) const {
  const QString text = registry(c).assets.iconSvg(name, color);
  if (text.isEmpty()) return ui::Canvas(QStringLiteral("no icon"), [](QPainter&, ui::Size) {}).frame(size, size);
  return SVGView{.svg = text, .size = size};
}

}  // namespace shell
