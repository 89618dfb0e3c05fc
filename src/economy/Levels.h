#pragma once
// A rating level drawn the same everywhere: its gradient by level, the badge
// beside a name or on the rating card, the progress bar of the rating views,
// and the rating card and sheet that show the server's rating document.
#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "async/Task.h"
#include "core/Json.h"
#include "ui/Ui.h"

namespace core {
class AppVm;
}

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

// One line of what counts toward the rating.
struct RatingRule {
  bool plus = false;  // counts; else it does not
  QString h, d;       // the headline and what it means
};

// The server's rating document; missing or mistyped fields read as empty,
// zero or false.
struct Rating {
  qint64 lvl = 0;  // below 1: no level (staff)
  QString cur;     // "ЦЮ" when empty
  qint64 pts = 0, to = 0;
  double pct = 0;  // progress to the next level
  qint64 feeOff = 0, dayUp = 0;  // the level's bonuses, per cent
  QList<RatingRule> rules;
  static Rating parse(const core::Rec& r);
  // Without its level (and for a level, its points and bound) as numbers
  // the document cannot be drawn: a bar at nought of nought is no one's
  // rating.
  static bool readable(const core::Rec& r);
};

// The compact card on the wallet screen; hidden until the rating loads, and
// for staff without a level.
struct RatingCard {
  std::function<void()> onOpen;
  struct State {
    std::optional<Rating> r;
    bool failed = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

struct RatingSheet {
  std::function<void()> onClose;
  struct State {
    std::optional<Rating> r;
    QString failed;  // what went wrong with the last load; empty while none did
    int attempt = 0;
  };
  ui::View body(ui::Ctx<State>& c) const;
  static ui::View levelBody(const Rating& r);
};

// Loading the rating (RatingActions.cpp). The card simply stays away when
// it fails; the sheet says so and offers another try.
struct RatingActions {
  static async::Task<void> loadCard(ui::Ctx<RatingCard::State> c, core::AppVm* vm);
  static async::Task<void> loadSheet(ui::Ctx<RatingSheet::State> c, core::AppVm* vm);
  static void retry(const ui::Ctx<RatingSheet::State>& c);
};

}  // namespace economy
