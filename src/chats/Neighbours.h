#pragma once
// The stories part's strip as the chat list shows it. (The list's other
// neighbour, a channel's round picture, is shell::ChAvatar.)
#include <functional>

#include "ui/State.h"
#include "ui/View.h"

namespace chats {

// The stories strip over the folder bar. Until the stories part puts its own
// strip into the registry (shell::Screens::storiesBar), it shows only the
// account's own circle with the add mark: no stories are loaded and nothing
// opens.
struct StoriesBar {
  ui::View body(ui::Ctx<>& c) const;
};

}  // namespace chats
