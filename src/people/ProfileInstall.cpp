#include "people/Install.h"
#include "people/ProfileEdit.h"
#include "people/ProfileSheet.h"
#include "shell/Screens.h"

namespace people {

void installProfiles() {
  auto& s = shell::screens();
  s.profile = [] { return ui::View(ProfileSheet{}); };
  s.profileEdit = [](std::function<void()> close) { return ui::View(ProfileEditSheet{std::move(close)}); };
  s.handle = [](std::function<void()> close) { return ui::View(HandleSheet{std::move(close)}); };
}

}  // namespace people
