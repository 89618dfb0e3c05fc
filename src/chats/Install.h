#pragma once
namespace chats {
// Puts the chat list and the conversation screen into the tab shell, and
// has the shell route mentions to the view model.
void install();
}  // namespace chats
