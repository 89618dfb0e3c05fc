#include "chats/ChatList.h"

#include "core/AppVm.h"
#include "shell/Least.h"
#include "ui/Ui.h"

namespace chats {

QList<ChatItem> ChatsScreen::items(const core::AppVm&, const QList<core::Rec>&) { return {}; }
void ChatsScreen::openChannel(core::AppVm&, const QString&) {}
ui::View ChatsScreen::body(ui::Ctx<State>&) const { return shell::least::ChatsScreen{onNewChat, onNewGroup}; }
ui::View ChatRow::body(ui::Ctx<>&) const { return ui::EmptyView(); }

}  // namespace chats
