#pragma once
// What stories and short videos give the rest of the app: the strip over the
// chat list and the Vorra tab's screen. (The channel screen uses the stories'
// ring, viewer and composer directly.)
namespace shell {
struct Registry;
}

namespace stories {

void install(shell::Registry& r);

}  // namespace stories
