#pragma once
namespace shell {
struct Registry;
}
namespace economy {
// Puts the wallet, the rating, the level badge, the subscription and buying
// ЦЮ into the shell's screens.
void install(shell::Registry& r);
}  // namespace economy
