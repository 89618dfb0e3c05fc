#pragma once
namespace shell {
struct Registry;
}

namespace stories {

// Puts the stories strip over the chat list into the registry's screens.
// (The channel screen uses the stories' ring, viewer and composer directly.)
void install(shell::Registry& r);

}  // namespace stories
