#pragma once
// The music pages' small views: section header, big capsule button, the
// wave card's bars, the home tiles, the track row of every list and the
// artist card with its cover mosaic.
#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include "music/MusicModels.h"
#include "ui/Ui.h"

namespace music {

// A section's heading: the title, and `sub` on the right when not empty.
struct MSec {
  QString title;
  QString sub;
  ui::View body() const;
  friend bool operator==(const MSec&, const MSec&) = default;
};

// The music pages' large capsule button: white when `primary`, else faint.
struct MBigBtn {
  QString text;
  std::optional<QString> icon;
  bool primary = false;
  std::function<void()> action;
  ui::View body() const;
};

// Twenty bars that suggest sound: lively while `on`. They move only while
// `run` (something plays), so an idle tab draws nothing; still from the
// start, they keep the heights of their first build.
struct MBars {
  bool on = false;
  bool run = true;
  ui::View body() const;
  friend bool operator==(const MBars&, const MBars&) = default;
};

// A home page tile: a gradient button with an icon, a title and a line.
struct MTile {
  QString title;
  QString sub;
  QString icon;
  QColor a, b;
  std::function<void()> action;
  ui::View body() const;
};

// One track of a list. Reads the app's MusicPlayer from the environment and
// marks the row of the track it is on.
struct MRow {
  MTrack t;
  std::optional<int> num;
  QString extra;
  std::function<void()> onPlay;
  std::function<void()> onMore;
  // What the two actions were made from, where the caller can say it in a
  // number (the row's place in its list, counted from 1): a row built again
  // with the same track, number, note and a non-zero `actions` is the same
  // row, and the one built before stays as it is (a list that builds its
  // rows again as it scrolls then runs only those that came into view). 0:
  // the actions may differ from one build to the next, and the row is always
  // built anew.
  quint64 actions = 0;
  ui::View body(ui::Ctx<>& c) const;
  friend bool operator==(const MRow& a, const MRow& b) {
    return a.actions != 0 && a.actions == b.actions && a.num == b.num && a.extra == b.extra && a.t == b.t;
  }
};

// An artist's square of up to four covers with the track count.
struct MMosaic {
  MGroup g;
  ui::View body() const;
  friend bool operator==(const MMosaic&, const MMosaic&) = default;
};

// An artist card's face without its fill: `square` (the mosaic, or a stand-in
// of its size) over the name and the count of tracks and listens.
ui::View artistCardFace(const MGroup& g, ui::View square);

struct MArtistCard {
  MGroup g;
  std::function<void()> onTap;
  ui::View body() const;
};

}  // namespace music
