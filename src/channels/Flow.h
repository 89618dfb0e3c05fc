#pragma once
// The wrapping row the reaction chips sit in, and the reaction glyphs a
// channel post offers and shows.
#include <QString>
#include <QStringList>
#include <vector>

#include "shell/Assets.h"
#include "ui/Elements.h"
#include "ui/View.h"

namespace channels {

// Children left to right at their ideal sizes, wrapping onto a new row when
// the next one would end beyond the width; `spacing` between neighbours and
// between rows. The first child of a row stays there even when too wide.
struct FlowLayout {
  double spacing = 6;
  ui::Size sizeThatFits(ui::Proposal p, ui::Subviews& s) const;
  void placeSubviews(QRectF b, ui::Proposal p, ui::Subviews& s) const;
};

ui::View flow(double spacing, std::vector<ui::View> kids);

namespace RxGlyph {
// The named reactions of older clients: the conversation screen shows them
// with the same table.
using shell::RxGlyph::glyph;
using shell::RxGlyph::legacy;
// The 24 emoji a reader may put on a post, in the picker's order.
const QStringList& channel();
}  // namespace RxGlyph

}  // namespace channels
