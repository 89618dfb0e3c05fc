/*
 * Fills the registry's profile entries with factories, so a screen is built anew at each call and
 * the editing sheets take over the caller's close callback.
 */
#include "people/Install.h"
#include "people/ProfileEdit.h"
#include "people/ProfileSheet.h"
#include "shell/Registry.h"

namespace people {

void installProfiles(shell::Registry& r) {
  auto& s = r.screens;
  s.profile = [] { return ui::View(ProfileSheet{}); };
  s.profileEdit = [](std::function<void()> close) { return ui::View(ProfileEditSheet{std::move(close)}); };
  s.handle = [](std::function<void()> close) { return ui::View(HandleSheet{std::move(close)}); };
}

}  // namespace people
