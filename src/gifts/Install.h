#pragma once
namespace shell {
struct Registry;
}
namespace gifts {
// Puts the gift pictures (message cards, the worn gift beside names and its
// backdrop behind profile headers) and the hidden renderer page into the
// shell's registry. The catalogue starts from its cache or the shipped pack.
void install(shell::Registry& r);
}  // namespace gifts
