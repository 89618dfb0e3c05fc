#include "people/ProfileParts.h"

#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Palette.h"
#include "shell/Forms.h"
#include "ui/View.h"

namespace people {

using namespace ui;
namespace P = core::P;

std::pair<QColor, QColor> LvlPill::colors(qint64 n) {
  static const std::pair<quint32, quint32> rows[] = {
      {0xFF6B7A90, 0xFF4D5A6E},  // 2 or lower
      {0xFF34D399, 0xFF16A37A}, {0xFF4AA3FF, 0xFF2563EB}, {0xFFB07CFF, 0xFF7C3AED}, {0xFFFFB04A, 0xFFEF6C00},
      {0xFFFFE08A, 0xFFE0A400},  // above 10
  };
  std::size_t row = 0;
  if (n > 10) row = 5;
  else if (n >= 3) row = std::size_t((n - 1) / 2 - 1) + 1;
  return {core::colorArgb(rows[row].first), core::colorArgb(rows[row].second)};
}

QColor LvlPill::digits(qint64 n) { return n > 10 ? core::colorArgb(0xFF3B2A00) : QColor(Qt::white); }

View LvlPill::body() const {
  if (n < 1) return EmptyView();
  const auto [a, b] = colors(n);
  auto tap = onTap;
  return Text(QString::number(n))
      .font(Font::system(size * 0.55, Weight::Heavy))
      .foreground(digits(n))
      .padding(Horizontal, size * 0.3)
      .frame({.minWidth = size, .minHeight = size})
      .background(LinearGradient{{{0, a}, {1, b}}, UnitPoint::topLeading(), UnitPoint::bottomTrailing()})
      .clipShape(Capsule())
      .contentShape(Capsule())
      .onTap([tap] {
        if (tap) tap();
      });
}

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

// The own level and rating, until the wallet part brings its rating screen.
struct LeastRating {
  std::function<void()> onClose;
  View body(Ctx<>& c) const {
    auto& vm = c.object<core::AppVm>();
    const auto me = vm.me();
    return shell::FullSheet{"Рейтинг", onClose, View(),
                            VStack({.spacing = 12},
                                   {
                                       LvlPill{me ? me->lvl : 0, 64, nullptr},
                                       Text(QString::number(me ? me->rating : 0))
                                           .font(Font::system(28, Weight::Heavy))
                                           .foreground(P::text()),
                                       Spacer(),
                                   })
                                .padding(Top, 24)};
  }
};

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
  s.lvlPill = [](qint64 n, double size, std::function<void()> tap) { return View(LvlPill{n, size, std::move(tap)}); };
  s.ratingSheet = [](std::function<void()> close) { return View(LeastRating{std::move(close)}); };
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

ProfileParts& profileParts() {
  static ProfileParts s = leastProfileParts();
  return s;
}

}  // namespace people
