#pragma once
// The settings tab: the own name and handle, the subscription banner, rows
// for the wallet, the rating, buying ЦЮ, the own profile's forms, the
// advertising cabinet, the introduction and signing out. Each row opens the
// screen its part put into the shell's screens.
#include "ui/Ui.h"

namespace settings {

struct SettingsScreen {
  struct State {
    bool confirmLogout = false;
    bool editProfile = false;
    bool editHandle = false, adCabinet = false;
    bool money = false, rating = false, velto = false, tsyuBuy = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace settings
