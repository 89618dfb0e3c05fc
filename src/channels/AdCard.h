#pragma once
// The feed's card that promotes a channel with an ad campaign's own headline
// and text: subscribe to the channel, or open it.
#include <functional>

#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct AdCard {
  core::Rec ch;  // the advertised channel
  core::Rec ad;  // the ad record: "id", "head", "text"
  std::function<void()> onOpen;     // the feed reports the "open" event first
  std::function<void()> onChanged;  // after a subscription: the feed reloads
  ui::View body(ui::Ctx<>& c) const;
};

}  // namespace channels
