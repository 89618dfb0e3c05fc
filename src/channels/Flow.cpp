/*
 * Arranges children in wrapping rows and supplies the emoji list for posts. Measuring and placing
 * are separate passes over the same children, and both must break rows at the same points, or the
 * reserved height won't match what is drawn.
 */
#include "channels/Flow.h"

#include <limits>

namespace channels {

using namespace ui;

Size FlowLayout::sizeThatFits(Proposal p, Subviews& s) const {
  // Without a proposed width the limit is infinite and everything stays on one row.
  const double W = p.w.value_or(std::numeric_limits<double>::infinity());
  double x = 0, y = 0, h = 0, w = 0;
  for (auto& k : s) {
    const Size c = k.sizeThatFits(Proposal::unspecified());
    // For width 100 and spacing 6, a child of 60 leaves x at 66; a next child of 40 would reach
    // 106, so it wraps.
    if (x > 0 && x + c.w > W) {
      y += h + spacing;
      x = 0;
      h = 0;
    }
    x += c.w + spacing;
    // x already includes the gap after this child, which isn't part of the row's width.
    w = std::max(w, x - spacing);
    h = std::max(h, c.h);
  }
  return {w, y + h};
}

void FlowLayout::placeSubviews(QRectF b, Proposal, Subviews& s) const {
  double x = 0, y = 0, h = 0;
  for (auto& k : s) {
    const Size c = k.sizeThatFits(Proposal::unspecified());
    // The same test as in sizeThatFits; change both together.
    if (x > 0 && b.width() < x + c.w) {
      y += spacing + h;
      x = 0;
      h = 0;
    }
    k.place(QPointF(b.left() + x, b.top() + y), Proposal{c.w, c.h});
    x += c.w + spacing;
    h = std::max(h, c.h);
  }
}

View flow(double spacing, std::vector<View> kids) { return layout(FlowLayout{spacing}, std::move(kids), "FlowLayout"); }

namespace RxGlyph {
const QStringList& channel() {
  static const QStringList list = {
      QStringLiteral("👍"), QStringLiteral("👎"), QStringLiteral("❤️"), QStringLiteral("🔥"), QStringLiteral("😂"),
      QStringLiteral("😁"), QStringLiteral("😍"), QStringLiteral("🤔"), QStringLiteral("🤯"), QStringLiteral("😱"),
      QStringLiteral("😢"), QStringLiteral("😡"), QStringLiteral("👏"), QStringLiteral("🙏"), QStringLiteral("🎉"),
      QStringLiteral("👌"), QStringLiteral("🤡"), QStringLiteral("💩"), QStringLiteral("👀"), QStringLiteral("💯"),
      QStringLiteral("⚡"), QStringLiteral("🤝"), QStringLiteral("🏆"), QStringLiteral("💔"),
  };
  return list;
}
}  // namespace RxGlyph

}  // namespace channels
