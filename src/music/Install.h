#pragma once
namespace shell {
struct Registry;
}
namespace music {
// Puts the music tab into the tab shell. Its views read the app's
// MusicPlayer and MusicStore (a MusicHub's) from the environment.
void install(shell::Registry& r);
}  // namespace music
