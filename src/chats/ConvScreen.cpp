#include "chats/ConvScreen.h"

#include "shell/Least.h"
#include "ui/Ui.h"

namespace chats {

ui::View ConvScreen::body(ui::Ctx<State>&) const { return shell::least::ConvScreen{c, s}; }

}  // namespace chats
