/*
 * Fills the shell registry's screen slots with small factories, through which the shell can build
 * the people sheets and rows without naming their types, then lets installProfiles add the rest.
 */
#include "people/Install.h"

#include "people/GroupInfo.h"
#include "people/People.h"
#include "shell/Registry.h"

namespace people {

void install(shell::Registry& r) {
  auto& s = r.screens;
  s.newChat = [](std::function<void()> close) { return ui::View(NewChatSheet{std::move(close)}); };
  s.newGroup = [](std::function<void()> close) { return ui::View(NewGroupSheet{std::move(close)}); };
  s.groupInfo = [](const QString& id, std::function<void()> close) {
    return ui::View(GroupInfoSheet{id, std::move(close)});
  };
  s.personRow = [](const core::Person& p, std::function<void()> action) {
    // The absent selection gives a plain row without a mark.
    return ui::View(PersonRow{p, std::nullopt, std::move(action)});
  };
  installProfiles(r);
}

}  // namespace people
