#pragma once
// The small vocabulary of the gift screens: the labelled switch row and the
// cell's clipping shape, beside the app's shared tiers (core/Tiers.h),
// full-width button and chip (shell/Kit.h).
#include <QColor>
#include <QHash>
#include <QString>
#include <functional>

#include "core/Tiers.h"
#include "shell/Kit.h"
#include "ui/State.h"
#include "ui/View.h"

namespace gifts {

// The tiers and the full-width button and chip are the app's shared ones.
using core::tierColor;
using core::tierNames;
using shell::GBtn;
using shell::GiftChip;

// A label and a switch on a rounded card.
struct ToggleRow {
  QString label;
  ui::Binding<bool> on;
  ui::View body() const;
};

// The gift cell's clipping shape: continuous corners of radius 16.
ui::Shape RoundedCornerShape16();

}  // namespace gifts
