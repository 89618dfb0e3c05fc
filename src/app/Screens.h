#pragma once
namespace app {
// Puts every part's screens into the tab shell, and the placeholders of the
// tabs whose parts are not built yet.
void installScreens();
}  // namespace app
