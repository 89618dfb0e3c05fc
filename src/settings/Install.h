#pragma once
namespace shell {
struct Registry;
}
namespace settings {
// Puts the settings tab into the tab shell.
void install(shell::Registry& r);
}  // namespace settings
