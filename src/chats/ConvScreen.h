#pragma once
// The conversation as the chat list opens it: a header with the back
// control, the messages as message rows, and a line to write in.
#include <QString>
#include <memory>

#include "core/ConvState.h"
#include "core/Models.h"
#include "ui/State.h"
#include "ui/View.h"

namespace chats {

struct ConvScreen {
  core::Conv c;
  std::shared_ptr<core::ConvState> s;
  struct State {
    QString draft;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace chats
