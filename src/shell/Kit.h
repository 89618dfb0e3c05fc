#pragma once
// The small controls several parts share (gifts, the markets, bots,
// profiles): the full-width action button, the tinted label chip and the
// key/value line of a facts card. They only draw; the screens choose texts,
// colours, kinds and actions.
#include <QColor>
#include <QString>
#include <functional>

#include "ui/View.h"

namespace shell {

// The full-width action button: bold 16, 14 points above and below, on a
// rounded rectangle of radius 14. Kind 1: card grey with the text colour;
// kind 2: red on red at 20 %; any other: blue with white text, grey with
// muted text while disabled. A disabled button of any kind does not react.
// Its caption stays on one line, shrinking a little before it is cut.
struct GBtn {
  QString text;
  int kind = 0;
  bool enabled = true;
  std::function<void()> action;
  ui::View body() const;
};

// A tinted label only as wide as its text: bold 11 in the colour, 7 points
// left and right and 2 above and below, on a capsule of the colour at 16 %.
struct GiftChip {
  QString text;
  QColor color;
  ui::View body() const;
  friend bool operator==(const GiftChip&, const GiftChip&) = default;
};

// A key (15, muted) and its value (15 semibold) on one line of a facts
// card, 14 points left and right and 12 above and below; each keeps to one
// line. The card draws the background.
struct KV {
  QString k, v;
  ui::View body() const;
  friend bool operator==(const KV&, const KV&) = default;
};

}  // namespace shell
