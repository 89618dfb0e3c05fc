#pragma once
// A rating level drawn the same everywhere: its gradient by level, the badge
// beside a name or on the rating card, the progress bar of the rating views,
// and the rating card and sheet that show the server's rating document.
#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "core/Json.h"
#include "ui/Ui.h"

namespace economy {

// Start and end of a level's gradient.
std::pair<QColor, QColor> lvlColors(qint64 n);
// The digits' colour on that gradient: white up to 10, dark brown on gold.
QColor lvlDigits(qint64 n);

// Nothing below level 1; a circle for one digit, a pill for more.
struct LvlPill {
  qint64 n = 0;
  double size = 22;
  std::function<void()> onTap;
  ui::View body() const;
};

struct LvlBar {
  double pct = 0;
  double h = 5;
  ui::View body() const;
  // The fill's width in a bar `w` wide: never narrower than the bar is tall.
  static double fillWidth(double pct, double h, double w);
};

// The compact card on the wallet screen; hidden until the rating loads, and
// for staff without a level.
struct RatingCard {
  std::function<void()> onOpen;
  struct State {
    std::optional<core::Rec> r;
    bool failed = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

struct RatingSheet {
  std::function<void()> onClose;
  struct State {
    std::optional<core::Rec> r;
    QString failed;  // what went wrong with the last load; empty while none did
    int attempt = 0;
  };
  ui::View body(ui::Ctx<State>& c) const;
  static ui::View levelBody(const core::Rec& r);
};

}  // namespace economy
