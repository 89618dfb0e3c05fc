#pragma once
// The music screens' own icons and the smallest pieces they share: the
// icon view, the square cover with its placeholder, the playing bars, the
// animation clock every music animation runs on, and a few texts.
#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "ui/Ui.h"

namespace music {

// Complete SVG documents (view box 24 × 24) drawn in "currentColor".
namespace MI {
const QString& play();
const QString& pause();
const QString& next();
const QString& prev();
const QString& heart();
const QString& dislike();
const QString& eq();
const QString& queue();
const QString& more();
const QString& down();
const QString& bolt();
const QString& trash();
const QString& volOff();
const QString& volLow();
const QString& volHi();
const QString& plus();
const QString& note();
// The liked heart: filled pink whatever the icon colour.
const QString& heartOn();
}  // namespace MI

// A colour from a 32-bit ARGB value (alpha in the top byte).
QColor argb(quint32 v);

// `s` with every "currentColor" drawn in `color`, size × size points.
struct MIc {
  QString s;
  double size = 24;
  QColor color = Qt::white;
  ui::View body() const;
  friend bool operator==(const MIc&, const MIc&) = default;
};

// A track's square cover: the dark gradient, then the note for a track
// without a cover, else the cover filling the frame the caller gives.
// `corner` (when not negative) names the rounded rectangle the caller clips
// the cover to: a track without a cover is then drawn already cut to it,
// one raster shared by every such cover of the same size, and so is a cover
// kept at its size (`side`), cut once there over its ground; the clip
// around it makes no layer of its own.
struct MCover {
  QString id;
  int cv = 0;
  double corner = -1;
  double side = 0;  // set: the side of the square it fills, in points (the picture is then kept at that size)
  ui::View body() const;
  friend bool operator==(const MCover&, const MCover&) = default;
};

// Three bars that bounce while `on`, standing still otherwise.
struct MEq {
  bool on = false;
  ui::View body() const;
  friend bool operator==(const MEq&, const MEq&) = default;
};

// The clock of every music animation: rebuilds `content` with the time in
// seconds at most every `periodMs` while `run` holds, the window is shown
// (the app view model's `visible`; a view without one counts as shown) and
// its tab is the one shown (not the environment's `hidden`).
// Its frames fall on those of every other timeline and clock of a period
// that divides its own (MFrames.h).
// Stopped, it keeps the time at which it stopped, so a still picture stays.
// One that never ran shows the clock's time at each build, or with
// `holdFirst` the time of its first build.
struct MTimeline {
  double periodMs = 1000.0 / 30;
  bool run = true;
  std::function<ui::View(double t)> content;
  bool holdFirst = false;
  struct State {
    double t = -1;
    // The time of the first build, taken once without a rebuild.
    std::shared_ptr<double> first = std::make_shared<double>(-1);
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// "трек", "трека" or "треков" for n tracks.
QString tracksWord(int n);
// Listens as 999, 1.5K, 2K, 12K.
QString listensText(int plays);

}  // namespace music
