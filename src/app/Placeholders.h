#pragma once
// The tab whose part of the app is not built yet: the market. It shows
// its heading over an empty page until its part puts the real screen into
// the app's registry; then its placeholder here goes.
#include <QString>

#include "ui/Ui.h"

namespace app {

// The market, as a tab page with its heading or embedded in its cover
// (the cover's own header names it).
struct MarketPlaceholder {
  bool embedded = false;
  ui::View body() const;
};

}  // namespace app
