#pragma once
namespace economy {
// Puts the wallet, the rating and the level badge into the shell's screens.
void install();
}  // namespace economy
