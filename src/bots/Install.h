#pragma once
// Puts the own-bots screen into the app's registry (shell/Screens.h: bots).
namespace shell {
struct Registry;
}

namespace bots {
void install(shell::Registry& r);
}
