#pragma once
// Tabs whose parts of the app are not built yet: the music and the market.
// Each shows its heading over an empty page until its part puts the real
// screen into the app's registry; then its placeholder here goes.
#include <QString>

#include "ui/Ui.h"

namespace app {

// The music's tab: the heading over an empty page.
struct TabPlaceholder {
  QString title;
  ui::View body() const;
};

// The market, as a tab page with its heading or embedded in its cover
// (the cover's own header names it).
struct MarketPlaceholder {
  bool embedded = false;
  ui::View body() const;
};

}  // namespace app
