#include "app/Registry.h"

#include "app/Placeholders.h"
#include "channels/Install.h"
#include "chats/Install.h"
#include "economy/Install.h"
#include "people/Install.h"
#include "settings/Install.h"

namespace app {

shell::Registry makeRegistry() {
  shell::Registry r;
  auto& s = r.screens;
  s.vorra = [] { return ui::View(TabPlaceholder{"Vorra"}); };
  s.music = [] { return ui::View(TabPlaceholder{"Музыка"}); };
  s.market = [](bool embedded) { return ui::View(MarketPlaceholder{embedded}); };
  chats::install(r);
  channels::install(r);
  economy::install(r);
  people::install(r);
  settings::install(r);
  return r;
}

}  // namespace app
