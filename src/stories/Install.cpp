#include "stories/Install.h"

#include "core/Tabs.h"
#include "shell/Registry.h"
#include "stories/StoriesBar.h"
#include "stories/VorraScreen.h"

namespace stories {

void install(shell::Registry& r) {
  r.screens.storiesBar = [] { return ui::View(StoriesBar{}); };
  r.screens.vorra = [] {
    VorraScreen s;
    s.tab = core::tabs::vorra;
    return ui::View(s);
  };
}

}  // namespace stories
