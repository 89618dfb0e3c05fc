#include "people/Install.h"
#include "people/ProfileSheet.h"
#include "shell/Least.h"

namespace people {

void installProfiles() {
  auto& s = shell::screens();
  s.profile = [] { return ui::View(ProfileSheet{}); };
}

}  // namespace people
