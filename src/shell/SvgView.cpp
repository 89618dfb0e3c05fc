#include "shell/SvgView.h"

#include "shell/Assets.h"
#include "shell/SvgDraw.h"
#include "ui/Elements.h"

namespace shell {

ui::View SVGView::body() const {
  // Asked on every build: the cache makes a repeat one lookup.
  SVGDocRef doc = SVGStore::doc(svg);
  // Keyed by its source, so an unchanged icon is neither redrawn nor repainted.
  return ui::Canvas(svg, [doc](QPainter& p, ui::Size s) {
           if (doc) SVGDraw::draw(*doc, p, QRectF(0, 0, s.w, s.h));
         })
      .frame(size, height.value_or(size));
}

ui::View Ico::body() const {
  const QString text = iconSvg(name, color);
  if (text.isEmpty()) return ui::Canvas(QStringLiteral("no icon"), [](QPainter&, ui::Size) {}).frame(size, size);
  return SVGView{.svg = text, .size = size};
}

}  // namespace shell
