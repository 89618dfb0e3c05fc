#pragma once
// One message of a conversation: a centred system line, or avatar, name,
// bubble, inline keyboard, footer and reactions. Holds no state and calls no
// server; it lays out and forwards gestures to the conversation screen.
#include <QString>
#include <functional>

#include "core/ModelsMsg.h"
#include "ui/State.h"
#include "ui/View.h"

namespace chats {

struct MessageRow {
  core::Msg m;
  bool isDm = false;
  bool showName = false;
  bool showAvatar = false;
  qint64 peerRead = 0;
  std::function<void(const core::Msg&)> onLong;
  std::function<void(const core::Msg&)> onAvatar;
  std::function<void(const QString&)> onImage;
  std::function<void(const core::Msg&, const QString&)> onReact;
  std::function<void(qint64)> onReplyJump;
  std::function<void(const core::Msg&)> onGiftOpen;
  std::function<void(const core::Msg&, int row, int col)> onKb;  // may be empty
  ui::View body(ui::Ctx<>& c) const;

  static bool inlineMeta(const core::Msg& m);
};

}  // namespace chats
