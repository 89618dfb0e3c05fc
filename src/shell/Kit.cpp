/*
 * Draws three small controls from the values in their structs and keeps no state of its own. Each
 * body() builds a fresh view from those values, so a changed text or colour shows once the struct
 * is built anew; only the button hands anything back, through its action.
 */
#include "shell/Kit.h"

#include "core/Color.h"
#include "core/Palette.h"
#include "ui/Ui.h"

namespace shell {

using namespace ui;
namespace P = core::P;

View GBtn::body() const {
  QColor bg, fg;
  switch (kind) {
    case 1: bg = P::card2(); fg = P::text(); break;
    // The leading byte 0x33 is the alpha: 51 of 255, or 20 %.
    case 2: bg = core::colorArgb(0x33FF453A); fg = P::red(); break;
    default:
      bg = enabled ? P::blue() : P::card2();
      fg = enabled ? QColor(Qt::white) : P::muted();
  }
  // The click handler takes copies, because the view that holds it can outlive this struct. It
  // tests both: a disabled button does nothing, and an empty action is not called.
  const bool on = enabled;
  auto act = action;
  return PlainButton(Text(text)
                         .font(Font::system(16, Weight::Bold))
                         .foreground(fg)
                         .lineLimit(1)
                         .minimumScaleFactor(0.8)
                         .padding(Edge::Horizontal, 12)
                         .frame({.maxWidth = inf})
                         .padding(Edge::Vertical, 14)
                         .background(RoundedRectangle(14).fill(bg))
                         .contentShape(RoundedRectangle(14)),
                     [on, act] {
                       if (on && act) act();
                     })
      .hoverFill(RoundedRectangle(14))
      .disabled(!enabled);
}

View GiftChip::body() const {
  return Text(text)
      .font(Font::system(11, Weight::Bold))
      .foreground(color)
      .lineLimit(1)
      .padding(Edge::Horizontal, 7)
      .padding(Edge::Vertical, 2)
      .background(Capsule().fill(withAlpha(color, 0.16)))
      .fixedSize();
}

View KV::body() const {
  return HStack({.align = VGuide::Center},
                {
                    Text(k).font(Font::system(15)).foreground(P::muted()).lineLimit(1),
                    Spacer(),
                    Text(v).font(Font::system(15, Weight::Semibold)).foreground(P::text()).lineLimit(1),
                })
      .padding(Edge::Horizontal, 14)
      .padding(Edge::Vertical, 12);
}

}  // namespace shell
