/*
 * Gives the shell's registry two factories, which build the music screen and its overlay when
 * called.
 */
#include "music/Install.h"

#include "music/MusicOverlay.h"
#include "music/MusicScreen.h"
#include "shell/Registry.h"

namespace music {

void install(shell::Registry& r) {
  r.screens.music = [] { return ui::View(MusicScreen{}); };
  r.screens.musicOverlay = [] { return ui::View(MusicOverlay{}); };
}

}  // namespace music
