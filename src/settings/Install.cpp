/*
 * Fills three slots of the shell's registry with factories; each call builds a new view from its
 * arguments, and no view is made at install time.
 */
#include "settings/Install.h"

#include "settings/IntroPlaque.h"
#include "settings/ReportSheet.h"
#include "settings/SettingsScreen.h"
#include "shell/Registry.h"

namespace settings {

void install(shell::Registry& r) {
  r.screens.settings = [] { return ui::View(SettingsScreen{}); };
  r.screens.introPlaque = [](const QString& pub, const core::Intro& intro) { return ui::View(IntroPlaque{pub, intro}); };
  r.profile.profileSafety = [](const QString& pub) { return ui::View(ProfileSafety{pub}); };
}

}  // namespace settings
