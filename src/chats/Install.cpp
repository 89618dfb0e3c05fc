#include "chats/Install.h"

#include "chats/ChatList.h"
#include "chats/ConvScreen.h"
#include "core/AppVm.h"
#include "shell/Registry.h"

namespace chats {

void install(shell::Registry& r) {
  auto& s = r.screens;
  // The items made for one chat list are there for the next one shown.
  auto memo = newChatMemo();
  s.chats = [memo](std::function<void()> newChat, std::function<void()> newGroup) {
    return ui::View(ChatsScreen{std::move(newChat), std::move(newGroup), memo});
  };
  s.conv = [](core::Conv c, std::shared_ptr<core::ConvState> st) { return ui::View(ConvScreen{c, std::move(st)}); };
}

}  // namespace chats
