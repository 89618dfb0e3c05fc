#include "people/Install.h"

#include "people/GroupInfo.h"
#include "people/People.h"
#include "shell/Least.h"

namespace people {

void install() {
  auto& s = shell::screens();
  s.newChat = [](std::function<void()> close) { return ui::View(NewChatSheet{std::move(close)}); };
  s.newGroup = [](std::function<void()> close) { return ui::View(NewGroupSheet{std::move(close)}); };
  s.groupInfo = [](const QString& id, std::function<void()> close) {
    return ui::View(GroupInfoSheet{id, std::move(close)});
  };
  installProfiles();
}

}  // namespace people
