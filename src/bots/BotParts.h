#pragma once
// Small views the bots screens share: the caption over a field (BLabel), the
// card that holds the list of bots (BCard) and the link to the API
// documentation (DocLink). The full-width button and the chip are the app's
// shared ones (shell/Kit.h).
#include <QColor>
#include <QString>
#include <functional>

#include "shell/Kit.h"
#include "ui/Ui.h"

namespace bots {

// The app's shared full-width button.
using shell::GBtn;

struct BLabel {
  QString text;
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
