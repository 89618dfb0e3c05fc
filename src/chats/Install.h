#pragma once
namespace shell {
struct Registry;
}
namespace chats {
// Puts the chat list and the conversation screen into the tab shell, and
// has the shell route mentions to the view model.
void install(shell::Registry& r);
}  // namespace chats
