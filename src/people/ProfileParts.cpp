/*
 * Assembles the views a profile borrows from the registry. A full set that draws nothing comes
 * first and the registry's filled entries are laid over it, so profile code can call an entry
 * without testing it.
 */
#include "people/ProfileParts.h"

#include "ui/View.h"

namespace people {

using namespace ui;

ProfileParts emptyProfileParts() {
  ProfileParts s;
  s.giftsBlock = [](const QString&, bool, const QString&) { return EmptyView(); };
  s.wornBackdrop = [](const std::optional<core::Worn>&, bool) { return EmptyView(); };
  s.profileIds = [](const core::Profile&, bool) { return EmptyView(); };
  s.anonBlock = [](const std::optional<core::AnonNum>&, bool) { return EmptyView(); };
  s.nftBadge = [] { return EmptyView(); };
  s.profileSafety = [](const QString&) { return EmptyView(); };
  return s;
}

ProfileParts profileParts(const shell::Registry& r) {
  // Calling an empty std::function throws, which is why an unfilled registry entry must not
  // overwrite the default.
  ProfileParts s = emptyProfileParts();
  const ProfileParts& in = r.profile;
  if (in.giftsBlock) s.giftsBlock = in.giftsBlock;
  if (in.wornBackdrop) s.wornBackdrop = in.wornBackdrop;
  if (in.profileIds) s.profileIds = in.profileIds;
  if (in.anonBlock) s.anonBlock = in.anonBlock;
  if (in.nftBadge) s.nftBadge = in.nftBadge;
  if (in.profileSafety) s.profileSafety = in.profileSafety;
  return s;
}

}  // namespace people
