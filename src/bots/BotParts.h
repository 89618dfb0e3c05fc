#pragma once
// Small views the bots screens share: the caption over a field (BLabel), the
// full-width action button (GBtn), the queue chip of a row (QueueChip), the
// card that holds the list of bots (BCard) and the link to the API
// documentation (DocLink).
#include <QColor>
#include <QString>
#include <functional>

#include "ui/Ui.h"

namespace bots {

struct BLabel {
  QString text;
  ui::View body() const;
};

// kind 1: quiet (second-level fill), kind 2: destructive (red on pale red),
// otherwise the main blue button, greyed while disabled.
struct GBtn {
  QString text;
  int kind = 0;
  bool enabled = true;
  std::function<void()> action;
  ui::View body() const;
};

// A small coloured chip: bold 11-point text on its own colour at 16%.
struct QueueChip {
  QString text;
  QColor color;
  ui::View body() const;
};

ui::View BCard(std::vector<ui::View> rows);

// "Документация по API" with its icon, opening `url` in the browser;
// `vpad` is the room above and below it.
struct DocLink {
  QUrl url;
  double vpad = 12;
  ui::View body(ui::Ctx<>& c) const;
};

}  // namespace bots
