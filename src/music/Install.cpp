#include "music/Install.h"

#include "music/MWaveHero.h"
#include "shell/Registry.h"

namespace music {

void install(shell::Registry& r) {
  r.screens.music = [] { return ui::View(MusicTabPage{}); };
}

}  // namespace music
