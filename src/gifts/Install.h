#pragma once
#include <memory>
namespace core {
class Net;
}
namespace shell {
struct Registry;
}
namespace gifts {
// Puts the gift pictures (message cards, the worn gift beside names and its
// backdrop behind profile headers) and the hidden renderer page into the
// shell's registry. The catalogue starts from its cache or the shipped pack
// and is refreshed from the service through `net` (which outlives the
// registry).
void install(shell::Registry& r, core::Net& net);
// The same over a given set of gift pictures (tests bring their own).
struct Gifts;
void install(shell::Registry& r, std::shared_ptr<Gifts> g);
// The gift shop, the transfer picker, the sale price dialog and a profile's
// gifts block (part of install).
void installShop(shell::Registry& r, std::shared_ptr<Gifts> g);
}  // namespace gifts
