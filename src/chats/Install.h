#pragma once
namespace chats {
// Puts the chat list and the conversation screen into the tab shell.
void install();
}  // namespace chats
