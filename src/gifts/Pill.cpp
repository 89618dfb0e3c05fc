/*
 * Picks the single status label of a gift tile and draws it as a small capsule.
 */
#include "gifts/Pill.h"

#include "core/Fmt.h"
#include "core/Palette.h"
#include "ui/Ui.h"

namespace gifts {

using namespace ui;
namespace P = core::P;

// The order of the tests is the priority: a worn gift priced at 50 still reads as worn, and a sale
// of 0 falls through to the later rules.
std::optional<TilePill> tilePill(const HeldGift& x) {
  if (x.worn) return TilePill{QStringLiteral("надет"), P::green()};
  if (x.sale >= 1) return TilePill{core::Fmt::n(x.sale) + QStringLiteral(" ЦЮ"), P::warn()};
  if (x.canUp) return TilePill{QStringLiteral("улучшить"), P::blue()};
  if (!x.upgraded && x.limited) return TilePill{QStringLiteral("лимит"), P::muted()};
  return std::nullopt;
}

View PillView::body() const {
  return Text(pill.text)
      .font(Font::system(10, Weight::Bold))
      .foreground(QColor(Qt::white))
      .lineLimit(1)
      .padding(Horizontal, 6)
      .padding(Vertical, 1)
      .background(Capsule().fill(withAlpha(pill.color, 0.85)))
      .fixedSize();
}

}  // namespace gifts
