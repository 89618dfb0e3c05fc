#pragma once
namespace shell {
struct Registry;
}

namespace market {
// Puts the market, the username claim shop and the collectible parts of
// profiles into the registry.
void install(shell::Registry& r);
}  // namespace market
