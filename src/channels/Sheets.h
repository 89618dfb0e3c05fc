#pragma once
// A sheet of a part of the app still to come, and the channel menu as a
// sheet of entries.
#include <QString>
#include <functional>

#include "channels/ChannelScreen.h"
#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

// A sheet of a part of the app still to come: its title and a close button.
struct LaterSheet {
  QString title;
  std::function<void()> onClose;
  ui::View body() const;
};

// The channel menu: one row per entry, and "Отмена".
struct ChannelMenu {
  std::vector<ui::MenuItem> items;
  std::function<void()> onCancel;
  ui::View body() const;
};

}  // namespace channels
