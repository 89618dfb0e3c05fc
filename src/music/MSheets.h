#pragma once
// The full player's parts that work on the player directly: the queue
// sheet, the seek bar, the volume bar and the equaliser sheet.
#include <QString>
#include <optional>

#include "ui/Ui.h"

namespace music {

class MusicPlayer;
class MEqualizer;
class MVolume;

// The current and coming tracks; a tap jumps there and closes the sheet.
// A coming row is dragged up or down to change the order; the right click
// menu moves or removes a row; with the keyboard the arrows choose a row,
// Alt with an arrow moves it, Delete removes it and Enter plays it.
// Reads the app's MusicPlayer from the environment.
struct MQueueSheet {
  // Each row stands this high, so a drag's distance counts rows.
  static constexpr double kRowH = 62;
  struct State {
    std::optional<int> dragFrom;  // the queue position being dragged
    double dragDy = 0;
    std::optional<int> sel;  // the row chosen with the keyboard
  };
  ui::View body(ui::Ctx<State>& c) const;
  // Where a row dragged from `from` by dy points lands: among the coming
  // rows (after `index`, before `n`).
  static int dropTarget(int from, double dy, int index, int n);
};

// The progress bar with the elapsed and total time; dragging it seeks when
// the finger lifts.
// One step of the keyboard's arrows or a wheel notch over a bar: seconds
// of the seek bar, and the volume's share.
constexpr double kKeySeekS = 5;
constexpr float kKeyVolume = 0.05f;

struct MSeek {
  struct State {
    std::optional<double> drag;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// The output volume with its mute button.
struct MVolumeBar {
  ui::View body(ui::Ctx<>& c) const;
  // The mute button's icon for a volume.
  static const QString& icon(float v);
};

// The equaliser: its switch, five band sliders, twelve presets and reset.
// Reads the app's MEqualizer from the environment.
struct MEqSheet {
  ui::View body(ui::Ctx<>& c) const;
};

struct MEqBand {
  int i = 0;
  ui::View body(ui::Ctx<>& c) const;
  // The gain as shown: +7, +3,5, -2, 0.
  static QString gainText(float g);
  // The gain at height y of a slider h high (the knob's 11 points of margin
  // at each end), rounded to half decibels.
  static float gainAt(double y, double h);
};

// x over w clamped to 0…1 (x itself when w is below 1).
double fractionAt(double x, double w);

}  // namespace music
