/*
 * Stores a factory in the registry; each call builds a new screen that takes over the given close
 * callback.
 */
#include "bots/Install.h"

#include "bots/BotsScreen.h"
#include "shell/Registry.h"

namespace bots {

void install(shell::Registry& r) {
  r.screens.bots = [](std::function<void()> onClose) { return ui::View(BotsScreen{std::move(onClose)}); };
}

}  // namespace bots
