#include "chats/Bodies.h"

#include "ui/Ui.h"

namespace chats {

QSizeF MediaBlock::size(qint64, qint64) { return {240, 180}; }
ui::View MediaBlock::body() const { return ui::EmptyView(); }
ui::View LinkCard::body(ui::Ctx<>&) const { return ui::EmptyView(); }
ui::View CardBlock::body() const { return ui::EmptyView(); }
ui::View VoiceBubble::body(ui::Ctx<>&) const { return ui::EmptyView(); }
ui::View VideoCircle::body(ui::Ctx<>&) const { return ui::EmptyView(); }
ui::View GiftMessageCard::body() const { return ui::EmptyView(); }
ui::View TsyuMessageCard::body() const { return ui::EmptyView(); }

}  // namespace chats
