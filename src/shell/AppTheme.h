#pragma once
// The app's palette as the view layer's theme: what its sheets, alerts,
// menus, inputs and bars are drawn in. Set at the root of the window.
#include "ui/Theme.h"

namespace shell {

ui::Theme appTheme();

}  // namespace shell
