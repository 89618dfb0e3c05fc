// Level colours, the level badge and the progress bar.
#include <cmath>

#include "core/Color.h"
#include "core/Palette.h"
#include "economy/Levels.h"

namespace economy {

using namespace ui;
using core::colorArgb;

std::pair<QColor, QColor> lvlColors(qint64 n) {
  static const quint32 middle[4][2] = {
      {0xFF34D399, 0xFF16A37A},  // 3 and 4
      {0xFF4AA3FF, 0xFF2563EB},  // 5 and 6
      {0xFFB07CFF, 0xFF7C3AED},  // 7 and 8
      {0xFFFFB04A, 0xFFEF6C00},  // 9 and 10
  };
  // Takes in nought and negative levels too; with the next test it leaves only 3 to 10 for the
  // table.
  if (n <= 2) return {colorArgb(0xFF6B7A90), colorArgb(0xFF4D5A6E)};
  if (n > 10) return {colorArgb(0xFFFFE08A), colorArgb(0xFFE0A400)};
  // Integer division pairs the levels: 3 and 4 give row 0, 9 and 10 give row 3. Any other level
  // would index outside the table.
  const auto& row = middle[(n - 1) / 2 - 1];
  return {colorArgb(row[0]), colorArgb(row[1])};
}

QColor lvlDigits(qint64 n) { return n > 10 ? colorArgb(0xFF3B2A00) : QColor(Qt::white); }

namespace {
LinearGradient lvlGradient(qint64 n) {
  const auto [a, b] = lvlColors(n);
  return {.stops = {{0, a}, {1, b}}, .start = UnitPoint::topLeading(), .end = UnitPoint::bottomTrailing()};
}
}  // namespace

View LvlPill::body() const {
  if (n < 1) return EmptyView();
  // Calling an empty std::function throws, so a badge without a handler gets one that does
  // nothing.
  auto tap = onTap ? onTap : [] {};
  return Text(QString::number(n))
      .font(Font::system(size * 0.55, Weight::Heavy))
      .foreground(lvlDigits(n))
      .padding(Horizontal, size * 0.3)
      .frame({.minWidth = size, .minHeight = size})
      .background(lvlGradient(n))
      .clipShape(Capsule())
      .contentShape(Capsule())
      .onTap(tap);
}

double LvlBar::fillWidth(double pct, double h, double w) {
  // NaN would pass through std::clamp, as its comparisons are all false, so it is turned into
  // nought first.
  const double p = std::isnan(pct) ? 0 : std::clamp(pct, 0.0, 1.0);
  // In a bar 200 wide and 5 high, 0.5 fills 100, while 0.01 would fill 2 and is raised to 5, which
  // keeps the capsule's round ends.
  return std::max(h, w * p);
}

View LvlBar::body() const {
  const double p = pct, hh = h;
  // The width is known only at layout, so the fill is sized in here; the values are copied in so
  // that the closure does not refer to this LvlBar.
  return GeometryReader([p, hh](Size s) {
           return ZStack(align::leading,
                         {
                             Capsule().fill(core::P::card2()),
                             Capsule()
                                 .fill(LinearGradient{.stops = {{0, colorArgb(0xFF4AA3FF)}, {1, colorArgb(0xFF34D399)}},
                                                      .start = UnitPoint::leading(),
                                                      .end = UnitPoint::trailing()})
                                 .frame(fillWidth(p, hh, s.w), hh),
                         })
               .frame({.maxWidth = inf, .height = hh, .alignment = align::leading});
         })
      .frame({.maxWidth = inf, .height = h});
}

}  // namespace economy
