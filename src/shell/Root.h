#pragma once
// The window's content: the login screen while signed out, the splash while a
// signed-in start-up has not loaded the account yet, the tab shell otherwise;
// over it the introduction, the toast and the hidden gift snapshot host.
#include "ui/Ui.h"

namespace shell {

enum class RootScreen { Login, Splash, Shell };

struct RootView {
  ui::View body(ui::Ctx<>& c) const;
  // Which screen the sign-in state chooses.
  static RootScreen choose(bool authed, bool booting, bool hasMe, bool sessionKnown = true);
};

}  // namespace shell
