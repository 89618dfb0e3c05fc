/*
 * Builds the app's registry by passing one local object through each part's install in turn, then
 * returns it by value.
 */
#include "app/Registry.h"

#include "bots/Install.h"
#include "channels/Install.h"
#include "chats/Install.h"
#include "economy/Install.h"
#include "gifts/Install.h"
#include "market/Install.h"
#include "music/Install.h"
#include "people/Install.h"
#include "settings/Install.h"
#include "stories/Install.h"

namespace app {

shell::Registry makeRegistry(core::Net& net) {
  shell::Registry r;
  chats::install(r);
  bots::install(r);
  channels::install(r);
  economy::install(r);
  // The one install here that takes net, hence the lifetime rule on makeRegistry's parameter.
  gifts::install(r, net);
  market::install(r);
  music::install(r);
  people::install(r);
  settings::install(r);
  stories::install(r);
  return r;
}

}  // namespace app
