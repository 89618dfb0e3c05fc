#pragma once
namespace settings {
// Puts the settings tab into the tab shell.
void install();
}  // namespace settings
