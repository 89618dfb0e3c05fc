#pragma once
// The screens the tab shell hosts that belong to other parts of the app
// (chat list, conversation, channels, music, settings, market, people
// sheets, short videos). The shell builds them through Screens, so each part
// puts its real screen there at start-up without the shell depending on it.
#include <QString>
#include <functional>
#include <memory>

#include "core/ConvState.h"
#include "core/Models.h"
#include "ui/Ui.h"

namespace core {
class AppVm;
}

namespace shell {

struct Screens {
  std::function<ui::View(std::function<void()> onNewChat, std::function<void()> onNewGroup)> chats;
  std::function<ui::View()> vorra, channels, music, settings, musicOverlay, profile, giftSnapHost;
  std::function<ui::View(bool embedded)> market;
  std::function<ui::View(core::Conv c, std::shared_ptr<core::ConvState> s)> conv;
  std::function<ui::View(std::function<void()> onClose)> newChat, newGroup;
  // A group's details over its conversation, and the own profile's forms
  // that the settings screen opens.
  std::function<ui::View(QString id, std::function<void()> onClose)> groupInfo;
  std::function<ui::View(std::function<void()> onClose)> profileEdit, handle;
  // The advertising cabinet without a channel chosen.
  std::function<ui::View(std::function<void()> onClose)> adCabinet;
  // The wallet, the rating, the subscription and buying ЦЮ: full-screen
  // pages closed by onClose; the subscription banner; the level badge.
  std::function<ui::View(std::function<void()> onClose)> money, rating, velto, tsyuBuy;
  std::function<ui::View(bool on, std::function<void()> action)> veltoBanner;
  std::function<ui::View(qint64 n, double size, std::function<void()> onTap)> lvlPill;
  // Sends taps on @handles in message text to the view model while the tab
  // shell shows.
  std::function<void(core::AppVm& vm)> routeMentions;
};
// The installed screens. Until a part puts its own, an entry builds an empty
// view (and routing mentions does nothing).
Screens& screens();
Screens emptyScreens();

}  // namespace shell
