#pragma once
// A channel post as the channel screen lists it: the text (web and mail
// links open, nothing else does), the attachments, the paid-post lock, the
// time and views, and for the channel's team the edit and delete entries.
#include <QString>
#include <functional>
#include <optional>

#include "core/Json.h"
#include "ui/View.h"

namespace channels {

struct PostCard {
  core::Rec ch;           // the channel document
  core::Rec p;            // the post
  bool showHead = false;  // the feed shows the channel's head, the channel screen does not
  bool rec = false;       // shown as a recommendation: the head may offer to subscribe
  std::function<void()> onOpen;     // opens the channel, from the head
  std::function<void()> onChanged;  // the post changed: the owner reloads it
  bool canManage = false;
  std::function<void()> onEdit, onDelete;
  std::optional<core::Rec> ad;  // the ad record of a promoted post
  ui::View body() const;

  // The path of an attachment's picture: its thumbnail when one exists.
  static QString attPath(const core::Rec& att);
};

}  // namespace channels
