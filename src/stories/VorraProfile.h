#pragma once
// One author of the short videos: the totals, the grid of their videos and,
// for the signed-in user's own profile, the 30-day analytics with a line per
// video. A tapped cell hands the whole list and that video's id back to the
// feed, which shows them in its place.
#include <functional>
#include <optional>

#include "async/Task.h"
#include "stories/VorraModels.h"
#include "ui/Ui.h"

namespace core {
class AppVm;
}

namespace stories {

// A video as an author's grid and analytics show it; the record as told is
// kept for the feed it opens. Missing or mistyped fields read as empty or 0.
struct VorraClip {
  core::Rec rec;
  qint64 id = 0;
  QString poster, cap;
  qint64 dur = 0;                       // seconds
  qint64 vw = 0, lk = 0, cm = 0, wp = 0;  // views, likes, comments, per cent watched
  static VorraClip parse(const core::Rec& r);
};

// The own analytics' totals.
struct VorraTotals {
  qint64 vw7 = 0, vw30 = 0, wp = 0;
  static VorraTotals parse(const core::Rec& r);
};

struct VorraProfileCard {
  VorraClip j;
  std::function<void()> onTap;
  ui::View body() const;
};

struct VorraAnalyticsRow {
  VorraClip j;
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
    QList<VorraClip> vids;
    qint64 n = 0, vw = 0, lk = 0;
    std::optional<VorraTotals> tot;
    QList<VorraClip> rows;
    bool loading = true;
    // Why the author's videos could not be loaded (shown with another try,
    // never as an author without videos); empty otherwise.
    QString failed;
    int attempt = 0;  // another try restarts the load
  };
  ui::View body(ui::Ctx<State>& c) const;

  // Loads the author's videos and, for the own profile, the analytics
  // (VorraProfileActions.cpp).
  static async::Task<void> load(ui::Ctx<State> c, core::AppVm* vm, QString pub, bool mine);

  // The scale of the analytics bars: the most views of a line, at least 1.
  static qint64 maxVw(const QList<VorraClip>& rows);
  // Tiles of (value, label) sharing the width.
  static ui::View statsRow(const std::vector<std::pair<QString, QString>>& tiles);
};

}  // namespace stories
