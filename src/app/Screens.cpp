/*
 * Fills the tab shell's shared screens object: three slots get placeholder factories, then the
 * parts' own install functions run.
 */
#include "app/Screens.h"

#include "app/Placeholders.h"
#include "channels/Install.h"
#include "chats/Install.h"
#include "economy/Install.h"
#include "people/Install.h"
#include "settings/Install.h"
#include "shell/Screens.h"

namespace app {

void installScreens() {
  auto& s = shell::screens();
  s.vorra = [] { return ui::View(TabPlaceholder{"Vorra"}); };
  s.music = [] { return ui::View(TabPlaceholder{"Музыка"}); };
  s.market = [](bool embedded) { return ui::View(MarketPlaceholder{embedded}); };
  // Run after the assignments above, so a part setting the same slot would replace its
  // placeholder.
  chats::install();
  channels::install();
  economy::install();
  people::install();
  settings::install();
}

}  // namespace app
