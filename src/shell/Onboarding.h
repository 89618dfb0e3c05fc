#pragma once
// First-use guidance: the five-page introduction over the whole window
// (IntroView, shown while the view model's intro flag is on) and the small
// card that explains a tab until the user dismisses it (TabHint).
#include <QColor>
#include <QString>
#include <map>
#include <vector>

#include "ui/Ui.h"

namespace shell {

// The accent of the introduction and the hints (#E6E8EE).
const QColor& nxSilver();

struct IntroSlide {
  QString icon;
  QString title;
  QString text;
};
const std::vector<IntroSlide>& introSlides();

struct NxHint {
  QString key;  // remembered in the seen set once dismissed
  QString icon;
  QString title;
  QString text;
};
// Keyed by the view model's tab number; tabs without a row have no hint.
const std::map<int, NxHint>& nxHints();

struct IntroView {
  struct State {
    int page = 0;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

struct TabHint {
  ui::View body(ui::Ctx<>& c) const;
};

}  // namespace shell
