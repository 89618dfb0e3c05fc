#pragma once
namespace shell {
struct Registry;
}

namespace channels {

// Puts the channels tab (ChannelsScreen), which opens the channel screen,
// and the advertising cabinet into the registry's screens.
void install(shell::Registry& r);

}  // namespace channels
