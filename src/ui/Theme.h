#pragma once
// The colours the layer draws itself: sheets, alerts, menus, covers, inputs,
// switches, the tab bar, the scroll bar and the refresh spinner. It comes
// down the environment (Env::theme); an app sets its palette at the root.
// The values here are the dark look the layer has without one.
#include <QColor>

namespace ui {

struct Theme {
  QColor window = QColor::fromRgba(0xFF000000u);  // behind everything in the window
  QColor text = QColor::fromRgba(0xFFFFFFFFu);  // typed text, menu items
  QColor secondary = QColor::fromRgba(0xFF8E8E93u);  // hints, an alert's message, idle tabs, the refresh spinner
  QColor tint = QColor::fromRgba(0xFF3E8EF7u);  // the caret and selection, alert buttons, the selected tab
  QColor destructive = QColor::fromRgba(0xFFFF453Au);  // destructive buttons and menu items, tab badges
  QColor onDestructive = QColor::fromRgba(0xFFFFFFFFu);  // a badge's text
  QColor card = QColor::fromRgba(0xFF1C1C1Eu);  // View::cardBG
  QColor field = QColor::fromRgba(0xFF2C2C2Eu);  // behind an alert's input
  QColor sheet = QColor::fromRgba(0xFF1C1C1Eu);  // a sheet's panel
  QColor grabber = QColor::fromRgba(0x5AFFFFFFu);  // a sheet's drag indicator
  QColor scrim = QColor::fromRgba(0x6E000000u);  // over what a sheet or an alert covers
  QColor cover = QColor::fromRgba(0xFF000000u);  // behind a full-screen cover
  QColor alert = QColor::fromRgba(0xFF2C2C2Eu);  // an alert's card
  QColor menu = QColor::fromRgba(0xFF2C2C2Eu);  // a menu's card
  QColor separator = QColor::fromRgba(0x1EFFFFFFu);  // between a menu's items
  QColor tabBar = QColor::fromRgba(0xFF121214u);
  QColor switchOn = QColor::fromRgba(0xFF30D158u);
  QColor switchOff = QColor::fromRgba(0x50787880u);
  QColor knob = QColor::fromRgba(0xFFFFFFFFu);  // a switch's knob
  QColor scrollBar = QColor::fromRgba(0x46FFFFFFu);
  QColor hover = QColor::fromRgba(0x0FFFFFFFu);  // under a resting mouse pointer (View::hoverFill)

  friend bool operator==(const Theme&, const Theme&) = default;
};

// A colour a caller chose, or the theme's when left unset (an invalid QColor).
inline const QColor& orTheme(const QColor& chosen, const QColor& themed) { return chosen.isValid() ? chosen : themed; }

}  // namespace ui
