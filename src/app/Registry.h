#pragma once
#include "shell/Registry.h"
namespace app {
// The app's registry: every part's screens and services, and the
// placeholders of the tabs whose parts are not built yet. main() keeps it for
// the life of the window; tests that want the whole app build their own.
shell::Registry makeRegistry();
}  // namespace app
