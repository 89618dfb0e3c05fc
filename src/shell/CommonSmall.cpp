// The small views many screens share: round icon button, toast, logo,
// sticker and list separator.
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/SvgDoc.h"
#include "shell/SvgDraw.h"
#include "shell/SvgView.h"
#include "ui/Elements.h"
#include "ui/Present.h"

namespace shell {

using namespace ui;
namespace P = core::P;

View RoundBtn::body() const {
  // The icon keeps its 22 points whatever the button's size, on the outlined
  // pill ground (the icon keeps clear of its outline).
  return PlainButton(pillBG(View(Ico{.name = icon, .size = 22, .color = tint}).frame(size, size), Capsule()), action);
}

View Toast::body() const {
  return Text(text)
      .font(Font::system(15, Weight::Semibold))
      .foreground(QColor(Qt::white))
      .padding(Edge::Horizontal, 18)
      .padding(Edge::Vertical, 11)
      .background(Capsule().fill(P::card2()))
      .shadow(withAlpha(Qt::black, 0.4), 10, 0, 4);
}

const QString& LogoMark::svg() {
  // The monogram is one open stroke: the stem, then up the arm, back down it
  // to where the leg starts, and out along the leg.
  static const QString text = QStringLiteral(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 96 96">)"
      R"(<path fill="#1A1A22" stroke="#A9ADC2" stroke-width="1.5" )"
      R"(d="M48,10C27,10 10,25 10,44c0,10 4.6,19 12,25.2L19,84l15.6,-8.2C38.6,77 43.2,78 48,78c21,0 38,-15 38,-34S69,10 48,10z"/>)"
      R"(<path fill="none" stroke="#F2F4FA" stroke-width="6.6" stroke-linecap="round" stroke-linejoin="round" )"
      R"(d="M39,31L39,57L39,45.5L58,31L46.5,39.8L59,57"/>)"
      R"(<path fill="#FFFFFF" d="M69,22.5Q69,26.5 73,26.5Q69,26.5 69,30.5Q69,26.5 65,26.5Q69,26.5 69,22.5Z"/>)"
      R"(</svg>)");
  return text;
}

View LogoMark::body() const {
  SVGDocRef doc = SVGStore::doc(svg());
  return Canvas(svg(), [doc](QPainter& p, Size s) {
           if (doc) SVGDraw::draw(*doc, p, QRectF(0, 0, s.w, s.h));
         })
      .frame(size, size);
}

View StickerView::body() const { return SVGView{.svg = svg, .size = size}; }

View Sep::body() const {
  return Rectangle()
      .fill(withAlpha(Qt::white, 0.08))
      .frame({.maxWidth = inf, .height = 0.5})
      .padding(Edge::Leading, inset);
}

}  // namespace shell
