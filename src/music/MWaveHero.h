#pragma once
// The music tab as far as the player goes today: the tab's heading over the
// personal wave's card, which starts "Моя волна", pauses and resumes it.
// Reads the app's MusicPlayer, MusicStore and AppVm from the environment.
#include "ui/Ui.h"

namespace music {

struct MWaveHero {
  ui::View body(ui::Ctx<>& c) const;
};

// The tab's page: loads the home document when shown.
struct MusicTabPage {
  ui::View body(ui::Ctx<>& c) const;
};

}  // namespace music
