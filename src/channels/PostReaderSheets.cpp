/*
 * Builds three full-screen sheets, each from its title, the owner's onClose and an empty Spacer;
 * no body reads its state or the records it was given.
 */
#include "channels/PostReaderSheets.h"

#include "shell/Forms.h"
#include "ui/Ui.h"

namespace channels {

using namespace ui;

View PaySheet::body(Ctx<State>&) const {
  return shell::FullSheet{QStringLiteral("Поддержать пост"), onClose, View(), Spacer()};
}

View CommentsSheet::body(Ctx<State>&) const {
  return shell::FullSheet{QStringLiteral("Комментарии"), onClose, View(), Spacer()};
}

View RepostSheet::body(Ctx<State>&) const {
  return shell::FullSheet{QStringLiteral("Поделиться"), onClose, View(), Spacer()};
}

}  // namespace channels
