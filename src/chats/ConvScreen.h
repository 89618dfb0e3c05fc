#pragma once
// The conversation as the chat list opens it: a header with the back
// control, the messages as message rows, and a line to write in.
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/ConvState.h"
#include "core/Models.h"
#include "ui/Scroll.h"
#include "ui/State.h"
#include "ui/View.h"

namespace chats {

struct ConvScreen {
  core::Conv c;
  std::shared_ptr<core::ConvState> s;
  struct State {
    QString draft;
    ui::ScrollCtl scroll;
    // Whether the list stands at its end. Shared with the scroll view's
    // report, which holds it weakly: the scroll view's model lives in this
    // state, so a strong hold back on the state would never be freed.
    std::shared_ptr<bool> atEnd = std::make_shared<bool>(true);
    std::optional<core::Msg> menu;   // the message whose menu is open
    std::optional<QString> viewer;   // the media path shown full screen
  };
  ui::View body(ui::Ctx<State>& c) const;

  // Name line and avatar of each displayed message: a run of consecutive
  // messages by one author in a group or the general chat shows the name
  // over its first bubble and the avatar beside its last.
  struct Grouping {
    bool showName = false;
    bool showAvatar = false;
  };
  static QList<Grouping> grouping(const QList<core::Msg>& msgs, bool isDm);

  // What a tap on a gift message does; nothing until the gifts part of the
  // app installs its own.
  static void openGift(const core::Msg& m);
  static void setGiftOpener(std::function<void(const core::Msg&)> fn);
};

}  // namespace chats
