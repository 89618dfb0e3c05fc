#include "settings/Install.h"

#include "settings/SettingsScreen.h"
#include "shell/Screens.h"

namespace settings {

void install() {
  shell::screens().settings = [] { return ui::View(SettingsScreen{}); };
}

}  // namespace settings
