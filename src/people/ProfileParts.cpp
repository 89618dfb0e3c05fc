#include "people/ProfileParts.h"

#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Palette.h"
#include "shell/Forms.h"
#include "ui/View.h"

namespace people {

using namespace ui;
namespace P = core::P;

View NftBadge::body() const {
  return Text("NFT")
      .font(Font::system(10, Weight::Heavy))
      .foreground(QColor(Qt::white))
      .padding(Horizontal, 6)
      .padding(Vertical, 2)
      .background(Capsule().fill(
          LinearGradient{{{0, core::colorArgb(0xFF7C5CFF)}, {1, core::colorArgb(0xFF2FB5FF)}}, UnitPoint::leading(), UnitPoint::trailing()}));
}

View LeastSafety::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const QString key = pub;
  View block = Text("Заблокировать")
                   .font(Font::system(15, Weight::Semibold))
                   .foreground(P::red())
                   .frame({.maxWidth = inf})
                   .padding(13)
                   .background(RoundedRectangle(14).fill(P::card()))
                   .contentShape(Rectangle())
                   .onTap([c] { c.set(&State::confirm, true); });
  // An alert, since the buttons' own row is too small to hold the card.
  return block.alert(c.bind(&State::confirm), "Заблокировать этого человека? Он не сможет тебе писать.", QString(),
                     {{.title = "Отмена", .role = AlertButton::Cancel},
                      {.title = "Заблокировать",
                       .action = [&vm, key] { vm.blockUser(key, true, nullptr); },
                       .role = AlertButton::Destructive}});
}

namespace {

// The profile's collectible usernames and anonymous number as plain lines,
// until the collectibles part brings its block.
View leastIds(const core::Profile& p) {
  std::vector<View> rows;
  for (const auto& u : p.unames)
    rows.push_back(HStack({.spacing = 6}, {Text("@" + u.name).font(Font::system(15, Weight::Semibold)).foreground(P::blue()),
                                           NftBadge{}, Spacer()})
                       .padding(Horizontal, 14)
                       .padding(Vertical, 12));
  if (p.anon)
    rows.push_back(HStack({Text(p.anon->fmt.isEmpty() ? p.anon->num : p.anon->fmt)
                               .font(Font::system(15, Weight::Semibold))
                               .foreground(P::text()),
                           Spacer()})
                       .padding(Horizontal, 14)
                       .padding(Vertical, 12));
  if (rows.empty()) return EmptyView();
  return VStack({.spacing = 0}, std::move(rows)).cardBG(16);
}

}  // namespace

ProfileParts leastProfileParts() {
  ProfileParts s;
  // The gifts part loads and shows a profile's gifts; nothing stands in for it.
  s.giftsBlock = [](const QString&, bool, const QString&) { return EmptyView(); };
  // Without the gifts part there is no gift art to lay behind the header.
  s.wornBackdrop = [](const std::optional<core::Worn>&, bool) { return EmptyView(); };
  s.profileIds = [](const core::Profile& p, bool) { return leastIds(p); };
  // The own number's card leads to the collectibles shop, which is not here yet.
  s.anonBlock = [](const std::optional<core::AnonNum>&, bool) { return EmptyView(); };
  s.nftBadge = [] { return View(NftBadge{}); };
  s.profileSafety = [](const QString& pub) { return View(LeastSafety{pub}); };
  return s;
}

ProfileParts profileParts(const shell::Registry& r) {
  ProfileParts s = leastProfileParts();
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
