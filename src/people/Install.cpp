#include "people/Install.h"

#include "chats/ChatList.h"
#include "people/GroupInfo.h"
#include "people/People.h"
#include "shell/Screens.h"

namespace people {

void install() {
  auto& s = shell::screens();
  s.newChat = [](std::function<void()> close) { return ui::View(NewChatSheet{std::move(close)}); };
  s.newGroup = [](std::function<void()> close) { return ui::View(NewGroupSheet{std::move(close)}); };
  s.groupInfo = [](const QString& id, std::function<void()> close) {
    return ui::View(GroupInfoSheet{id, std::move(close)});
  };
  chats::ChatsScreen::installPersonRow([](const core::Person& p, std::function<void()> action) {
    return ui::View(PersonRow{p, std::nullopt, std::move(action)});
  });
  installProfiles();
}

}  // namespace people
