#pragma once
// The small shared vocabulary of the gift, market and collectible screens:
// the five collectible tiers, the full-width action button, the tinted chip,
// the labelled switch row and the cell's clipping shape.
#include <QColor>
#include <QHash>
#include <QString>
#include <functional>

#include "ui/State.h"
#include "ui/View.h"

namespace gifts {

// "common", "rare", "epic", "legend", "myth" to their display names.
const QHash<QString, QString>& tierNames();
// A tier's colour; every other id (compared exactly) is the muted grey.
QColor tierColor(const QString& tier);

// The full-width action button. Kind 1: card grey; kind 2: red on red;
// anything else: blue, grey while disabled.
struct GBtn {
  QString text;
  int kind = 0;
  bool enabled = true;
  std::function<void()> action;
  ui::View body() const;
};

// A tinted capsule label, only as wide as its text.
struct GiftChip {
  QString text;
  QColor color;
  ui::View body() const;
  friend bool operator==(const GiftChip&, const GiftChip&) = default;
};

// A label and a switch on a rounded card.
struct ToggleRow {
  QString label;
  ui::Binding<bool> on;
  ui::View body() const;
};

// The gift cell's clipping shape: continuous corners of radius 16.
ui::Shape RoundedCornerShape16();

}  // namespace gifts
