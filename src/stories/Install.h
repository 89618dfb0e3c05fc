#pragma once
// What the short videos give the rest of the app: the tab's screen.
namespace shell {
struct Registry;
}

namespace stories {

void install(shell::Registry& r);

}  // namespace stories
