#pragma once
// The sheets a reader opens from one post: thanking the channel with ЦЮ,
// the post's comments, and sending the post onward. The post card presents
// each full screen and closes it through its callbacks.
#include <QString>
#include <functional>

#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct PaySheet {
  QString cid;  // the channel's id
  qint64 pid = 0;
  std::function<void()> onClose;
  std::function<void()> onDone;  // after a tip went through

  struct State {};
  ui::View body(ui::Ctx<State>& c) const;
};

struct CommentsSheet {
  core::Rec ch;  // the post's channel document
  qint64 pid = 0;
  bool ad = false;  // the post is shown as promoted
  std::function<void()> onClose;

  struct State {};
  ui::View body(ui::Ctx<State>& c) const;
};

struct RepostSheet {
  core::Rec ch;  // the post's channel document
  core::Rec p;   // the post
  std::function<void()> onClose;

  struct State {};
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace channels
