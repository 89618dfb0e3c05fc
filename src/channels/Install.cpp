/*
 * Stores two factory functions in the registry, so a screen is built when its function is called,
 * not at installation.
 */
#include "channels/Install.h"

#include "channels/AdCabinetSheet.h"
#include "channels/ChannelsScreen.h"
#include "shell/Registry.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;

void install(shell::Registry& r) {
  r.screens.channels = [] { return View(ChannelsScreen{}); };
  r.screens.adCabinet = [](std::function<void()> close) { return View(AdCabinetSheet{std::nullopt, std::move(close)}); };
}

}  // namespace channels
