#pragma once
// The status label of a gift tile: the one state of the gift that matters
// most at a glance (worn, on sale, ready to upgrade, limited edition).
#include <QColor>
#include <QString>
#include <optional>

#include "gifts/Held.h"
#include "ui/View.h"

namespace gifts {

struct TilePill {
  QString text;
  QColor color;
  friend bool operator==(const TilePill&, const TilePill&) = default;
};

// The first rule that holds: worn, on sale (price at least 1), can be
// upgraded, limited and not yet upgraded; otherwise none.
std::optional<TilePill> tilePill(const HeldGift& x);

// The pill as the tile draws it: bold 10 white on a capsule of its colour.
struct PillView {
  TilePill pill;
  ui::View body() const;
  friend bool operator==(const PillView&, const PillView&) = default;
};

}  // namespace gifts
