#pragma once
// The window's content: the login screen while signed out, the splash while a
// signed-in start-up has not loaded the account yet, the tab shell otherwise;
// over it the introduction, the toast and the hidden gift snapshot host.
#include <QString>
#include <optional>

#include "ui/Ui.h"

namespace shell {

enum class RootScreen { Login, Splash, Shell };

struct RootView {
  ui::View body(ui::Ctx<>& c) const;
  // Which screen the sign-in state chooses.
  static RootScreen choose(bool authed, bool booting, bool hasMe, bool sessionKnown = true);
};

// The toast over everything, near the bottom: 100 points up, clear of the
// tab bar and of a cover's composer or controls; 40 points up over a
// full-screen sheet, which has nothing at its bottom.
struct ToastLayer {
  std::optional<QString> toast;
  bool covered = false;  // a full-screen cover is shown
  ui::View body(ui::Ctx<>& c) const;
  static double lift(bool covered, int fullSheets) { return covered && fullSheets > 0 ? 40 : 100; }
};

}  // namespace shell
