#include "chats/MessageRow.h"

#include "chats/RichText.h"
#include "ui/Ui.h"

namespace chats {

bool MessageRow::inlineMeta(const core::Msg&) { return false; }
ui::View MessageRow::body(ui::Ctx<>&) const { return MsgText{m.text, m.ents, QColor(Qt::white)}; }

}  // namespace chats
