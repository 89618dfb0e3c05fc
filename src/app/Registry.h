#pragma once
#include "shell/Registry.h"
namespace core {
class Net;
}
namespace app {
// The app's registry: every part's screens and services, and the
// placeholders of the tabs whose parts are not built yet. main() keeps it for
// the life of the window; tests that want the whole app build their own.
// Parts that keep something fresh by themselves (the gift catalogue) ask
// the service through `net`, which must outlive the registry.
shell::Registry makeRegistry(core::Net& net);
}  // namespace app
