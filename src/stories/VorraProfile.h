#pragma once
// One author of the short videos: the totals, the grid of their videos and,
// for the signed-in user's own profile, the 30-day analytics with a line per
// video. A tapped cell hands the whole list and that video's id back to the
// feed, which shows them in its place.
#include <functional>
#include <optional>

#include "stories/VorraModels.h"
#include "ui/Ui.h"

namespace stories {

struct VorraProfileCard {
  core::Rec j;
  std::function<void()> onTap;
  ui::View body() const;
};

struct VorraAnalyticsRow {
  core::Rec j;
  qint64 maxVw = 1;
  ui::View body() const;
  // The view bar's fill for a track of width w: never below a 3-point stub.
  static double barWidth(double w, qint64 vw, qint64 maxVw);
};

struct VorraProfileSheet {
  QString pub;
  std::function<void()> onClose;
  std::function<void(QList<core::Rec>, qint64)> onWatch;

  struct State {
    QList<core::Rec> vids;
    qint64 n = 0, vw = 0, lk = 0;
    std::optional<core::Rec> tot;
    QList<core::Rec> rows;
    bool loading = true;
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The scale of the analytics bars: the most views of a line, at least 1.
  static qint64 maxVw(const QList<core::Rec>& rows);
  // Tiles of (value, label) sharing the width.
  static ui::View statsRow(const std::vector<std::pair<QString, QString>>& tiles);
};

}  // namespace stories
