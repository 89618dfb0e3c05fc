/*
 * Fills screen entries with builders that ignore their arguments and return a blank view, so they
 * can be called before the real ones are assigned.
 */
#include "shell/Screens.h"

namespace shell {

using namespace ui;

Screens emptyScreens() {
  Screens s;
  s.chats = [](std::function<void()>, std::function<void()>) { return View(); };
  s.vorra = s.channels = s.music = s.settings = s.musicOverlay = s.profile = [] { return View(); };
  // RootView::body calls this entry without testing it, so it must hold a callable.
  s.giftSnapHost = [] { return View(Rectangle().fill(QColor(Qt::transparent))); };
  s.market = [](bool) { return View(); };
  s.conv = [](core::Conv, std::shared_ptr<core::ConvState>) { return View(); };
  s.newChat = s.newGroup = s.profileEdit = s.handle = s.adCabinet = s.money = s.rating = s.velto = s.tsyuBuy =
      s.unameShop = s.bots =
      [](std::function<void()>) { return View(); };
  s.groupInfo = [](const QString&, std::function<void()>) { return View(); };
  s.veltoBanner = [](bool, std::function<void()>) { return View(); };
  s.lvlPill = [](qint64, double, std::function<void()>) { return View(); };
  s.anonText = [](const core::AnonNum&, double) { return View(); };
  // Entries not set above, such as introPlaque and storyViewer, stay empty; calling one throws, so
  // test it first.
  return s;
}

}  // namespace shell
