/*
 * Fills the screen and profile slots of the shell's registry with functions that build market
 * views when called, so that code using a slot needs only its signature. A second call simply
 * overwrites the slots.
 */
#include "market/Install.h"

#include "market/Market.h"
#include "shell/Registry.h"

namespace market {

void install(shell::Registry& r) {
  auto& s = r.screens;
  s.market = [](bool embedded) { return ui::View(MarketScreen{embedded}); };
  s.unameShop = [](std::function<void()> onClose) { return ui::View(UnameShop{std::move(onClose)}); };
  s.anonText = [](const core::AnonNum& a, double size) { return ui::View(AnonText{a.fmt, a.tier, size}); };
  auto& p = r.profile;
  p.anonBlock = [](const std::optional<core::AnonNum>& anon, bool isMe) { return ui::View(AnonBlock{anon, isMe}); };
  p.nftBadge = [] { return ui::View(NftBadge{}); };
  p.profileIds = [](const core::Profile& prof, bool me) { return ui::View(ProfileIds{prof, me}); };
}

}  // namespace market
