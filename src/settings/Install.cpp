#include "settings/Install.h"

#include "settings/SettingsScreen.h"
#include "shell/Registry.h"

namespace settings {

void install(shell::Registry& r) {
  r.screens.settings = [] { return ui::View(SettingsScreen{}); };
}

}  // namespace settings
