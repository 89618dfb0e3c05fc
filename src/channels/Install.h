#pragma once
#include <QString>
#include <QList>
#include <optional>

#include "core/Json.h"

#include "ui/State.h"
#include "ui/View.h"

namespace channels {

// Puts the channels tab, which opens the channel screen, into the tab shell.
void install();

// The channels tab until its feed arrives: the user's channels, and the
// channel screen over them for a channel waiting in AppVm.openChannel (from
// the chat list, a link or a mention). A key that names nothing is dropped.
struct ChannelsTab {
  struct State {
    std::optional<QString> open;
    QList<core::Rec> mine;
    qint64 tick = 0;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace channels
