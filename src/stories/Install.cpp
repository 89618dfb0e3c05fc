#include "stories/Install.h"

#include "shell/Registry.h"
#include "stories/StoriesBar.h"

namespace stories {

void install(shell::Registry& r) {
  r.screens.storiesBar = [] { return ui::View(StoriesBar{}); };
}

}  // namespace stories
