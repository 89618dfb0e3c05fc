// The profile sheet of a person or a bot, and the key/value row.
#include "people/ProfileSheet.h"

#include <algorithm>

#include "core/AppVm.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/Tabs.h"
#include "people/ProfileParts.h"
#include "shell/ChAvatar.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/Registry.h"

namespace people {

using namespace ui;
namespace P = core::P;
using State = ProfileSheet::State;

// With no own profile the left side is an empty string, so a profile that has a key is then
// somebody else's.
bool ProfileSheet::own(const core::Profile& p, const std::optional<core::Me>& me) {
  return (me ? me->pub : QString()).toLower() == p.pub.toLower();
}

// Both bounds belong to the middle colour: 70 and up is green, 40 to 69 is the warning colour, 39
// and below is red.
QColor ProfileSheet::ratingColor(qint64 rating) {
  if (rating > 69) return P::green();
  if (rating < 40) return P::red();
  return P::warn();
}

// Clamping comes before the division so that ratingCard never draws a bar wider than its track: 55
// gives 0.55, 130 gives 1.0 and -5 gives 0.
double ProfileSheet::ratingFill(qint64 rating) { return double(std::clamp<qint64>(rating, 0, 100)) / 100.0; }

// The first match wins: a text in vac hides both the shift and the online state, and a shift hides
// the online state.
QString ProfileSheet::presence(const core::Profile& p) {
  if (!p.vac.isEmpty()) return p.vac;
  if (p.shift >= 1) return QStringLiteral("на смене с ") + core::Fmt::hm(p.shift);
  return p.online ? QStringLiteral("в сети") : QStringLiteral("не в сети");
}

// The order decides: the own profile is out before anything else, a lite account then gets the
// buttons on everybody else's, and other accounts only on profiles without a role. With no own
// profile the role alone decides.
bool ProfileSheet::reportShown(const core::Profile& p, const std::optional<core::Me>& me) {
  if (own(p, me)) return false;
  if (me && me->lite) return true;
  return !p.role.has_value();
}

namespace {

View aboutCard(const QString& caption, const QString& text) {
  return VStack({.spacing = 2, .align = HGuide::Leading},
                {
                    Text(caption).font(Font::system(12)).foreground(P::muted()),
                    Text(text).font(Font::system(16)).foreground(P::text()),
                })
      .frame({.maxWidth = inf, .alignment = align::leading})
      .padding(14)
      .cardBG(16);
}

View ratingCard(const core::Profile& p) {
  const QColor color = ProfileSheet::ratingColor(p.rating);
  const double fill = ProfileSheet::ratingFill(p.rating);
  // The width is known only at layout, so the filled part is worked out inside the reader: a track
  // 200 wide at rating 55 is filled for 110.
  View bar = GeometryReader([color, fill](Size s) {
               return ZStack(align::leading, {
                                                 Capsule().fill(P::card2()),
                                                 Capsule().fill(color).frame(s.w * fill, 6),
                                             });
             }).frame({.height = 6});
  return HStack({.spacing = 14, .align = VGuide::Center},
                {
                    Text(QString::number(p.rating)).font(Font::system(28, Weight::Heavy)).foreground(color),
                    VStack({.spacing = 4, .align = HGuide::Leading},
                           {
                               bar,
                               Text(p.ratingTeam ? "рейтинг команды" : "рейтинг модератора")
                                   .font(Font::system(12))
                                   .foreground(P::muted()),
                           }),
                })
      .padding(14)
      .cardBG(16);
}

View channelCard(const core::Rec& ch, std::function<void()> tap) {
  // When this is empty the handle takes its place, so the card keeps its second line.
  const QString last = ch.str(u"last");
  return HStack({.spacing = 12, .align = VGuide::Center},
                {
                    shell::ChAvatar{ch.str(u"id"), ch.str(u"ava"), 44},
                    VStack({.spacing = 2, .align = HGuide::Leading},
                           {
                               Text(ch.str(u"name")).font(Font::system(16, Weight::Bold)).foreground(P::text()).lineLimit(1),
                               Text(last.isEmpty() ? "@" + ch.str(u"handle") : last)
                                   .font(Font::system(13))
                                   .foreground(P::muted())
                                   .lineLimit(1),
                           }),
                    Spacer(6),
                    Text(QString::number(ch.int_(u"subs")) + " подп.").font(Font::system(13)).foreground(P::muted()),
                })
      .padding(14)
      .frame({.maxWidth = inf})
      .cardBG(16)
      .contentShape(Rectangle())
      .onTap(std::move(tap));
}

View cards(std::vector<View> items) {
  return VStack({.spacing = 12}, std::move(items)).padding(Horizontal, 14).padding(Bottom, 24);
}

// Leaves the sheet: both the asked key and the loaded profile go.
void closeProfile(core::AppVm& vm) {
  // The sheet's body looks at vm.profile alone; clearing only the key would leave it a profile to
  // draw.
  vm.profilePub = std::nullopt;
  vm.profile = std::nullopt;
}

// The key is copied into the callback because the profile it comes from is a local of body and is
// gone by the time of a tap. The view model is held by reference and must outlive the button.
std::function<void()> writeTo(core::AppVm& vm, const QString& pub) {
  return [&vm, pub] {
    closeProfile(vm);
    vm.open(core::Conv::dm(pub));
  };
}

// Cards are pushed in the order they appear on screen. Those built here are added only when the
// profile has something for them, while the registry's parts are added without a test, since
// profileParts gives each one a view even if it is empty.
View humanContent(const core::Profile& p, core::AppVm& vm, const Ctx<State>& c) {
  const auto me = vm.me();
  const bool mine = ProfileSheet::own(p, me);
  // One flag drives both the avatar and the colour of the presence line, so they cannot disagree;
  // a person on shift counts as lit even when not online.
  const bool lit = p.online || p.shift > 0;
  const auto& reg = shell::registry(c);
  const ProfileParts parts = profileParts(reg);

  // Left empty on other people's profiles, so their level pill gets no action. On the own one it
  // only raises the state flag; the cover in body then shows the rating screen.
  std::function<void()> rate;
  if (mine) rate = [c] { c.set(&State::rate, true); };
  View header = VStack({.spacing = 12, .align = HGuide::Center},
                       {
                           shell::Avatar{p.pub, p.avatar, p.nick, 110, lit},
                           HStack({.spacing = 6, .align = VGuide::Center},
                                  {
                                      shell::NameRow{p.nick, p.fx, p.role, p.worn, 24},
                                      when(p.lvl >= 1, reg.screens.lvlPill(p.lvl, 22, rate)),
                                  }),
                           when(!p.handle.isEmpty(),
                                HStack({.spacing = 6, .align = VGuide::Center},
                                       {
                                           Text("@" + p.handle).font(Font::system(16, Weight::Semibold)).foreground(P::blue()),
                                           when(p.hnft, parts.nftBadge()),
                                       })),
                           Text(ProfileSheet::presence(p)).font(Font::system(14)).foreground(lit ? P::green() : P::muted()),
                       })
                    .frame({.maxWidth = inf})
                    .padding(Insets{24, 0, 18, 0})
                    .background(parts.wornBackdrop(p.worn, true));

  std::vector<View> items;
  if (!p.about.isEmpty()) items.push_back(aboutCard("О себе", p.about));
  // A role is required, and then either a rating or a city is enough: rating 0 with a city still
  // draws the card, with a red 0 and an empty bar, while rating 0 without a city draws none.
  if (p.role && (p.rating >= 1 || !p.city.isEmpty())) items.push_back(ratingCard(p));
  if (p.channel) {
    // The id is taken out now because the tap clears the loaded profile, and the channel record
    // with it, before the id is used.
    const QString id = p.channel->str(u"id");
    items.push_back(channelCard(*p.channel, [&vm, id] {
      vm.cur = std::nullopt;
      closeProfile(vm);
      vm.tab = core::tabs::channels;
      vm.openChannel = id;
    }));
  }
  items.push_back(parts.profileIds(p, mine));
  items.push_back(parts.giftsBlock(p.pub, mine, p.nick));
  items.push_back(parts.anonBlock(p.anon, mine));
  std::vector<View> details;
  if (!p.city.isEmpty()) details.push_back(KV{"Город", p.city});
  // This row is added without a condition, so the details card of a person always has a line; the
  // bot's card has no such row and is tested for being empty.
  details.push_back(KV{"Номер", p.pub});
  if (p.since >= 1) details.push_back(KV{"В команде с", core::Fmt::ddMMyyyy(p.since)});
  items.push_back(VStack({.spacing = 0}, std::move(details)).cardBG(16));
  if (!mine) items.push_back(shell::PrimaryBtn{"Написать сообщение", true, P::blue(), writeTo(vm, p.pub)});
  if (ProfileSheet::reportShown(p, me)) items.push_back(parts.profileSafety(p.pub));
  return VStack({.spacing = 12}, {header, cards(std::move(items))});
}

// Unlike humanContent this needs no Ctx: nothing here changes the sheet's state or asks the
// registry for a part. The avatar is never lit, and no presence or rating is shown.
View botContent(const core::Profile& p, core::AppVm& vm) {
  View header = VStack({.spacing = 10, .align = HGuide::Center},
                       {
                           shell::Avatar{p.pub, p.avatar, p.nick, 110, false},
                           shell::NameRow{p.nick, std::nullopt, p.role, std::nullopt, 24},
                           when(!p.handle.isEmpty(),
                                Text("@" + p.handle).font(Font::system(16, Weight::Semibold)).foreground(P::blue())),
                       })
                    .frame({.maxWidth = inf})
                    .padding(Insets{24, 0, 10, 0});
  std::vector<View> items;
  if (!p.about.isEmpty()) items.push_back(aboutCard("О боте", p.about));
  if (!p.cmds.isEmpty()) {
    std::vector<View> rows{Text("Команды").font(Font::system(12)).foreground(P::muted())};
    // Rows are identified by their place in the list, so two commands with the same name would
    // still be distinct rows.
    int i = 0;
    for (const auto& [cmd, what] : p.cmds)
      rows.push_back(HStack({.spacing = 8, .align = VGuide::FirstBaseline},
                            {
                                Text("/" + cmd).font(Font::system(15, Weight::Semibold)).foreground(P::blue()),
                                Text(what).font(Font::system(14)).foreground(P::muted()),
                                Spacer(),
                            })
                         .id(i++));
    items.push_back(VStack({.spacing = 8, .align = HGuide::Leading}, std::move(rows))
                        .frame({.maxWidth = inf, .alignment = align::leading})
                        .padding(14)
                        .cardBG(16));
  }
  std::vector<View> details;
  if (!p.owner.isEmpty()) details.push_back(KV{"Создатель", p.owner});
  if (p.since >= 1) details.push_back(KV{"Создан", core::Fmt::ddMMyyyy(p.since)});
  // Both rows depend on the data, so without this test a bot with neither would get an empty card.
  if (!details.empty()) items.push_back(VStack({.spacing = 0}, std::move(details)).cardBG(16));
  items.push_back(shell::PrimaryBtn{"Написать боту", true, P::blue(), writeTo(vm, p.pub)});
  return VStack({.spacing = 12}, {header, cards(std::move(items))});
}

}  // namespace

View ProfileSheet::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  // This is a copy that lives as long as this call. The content builders take it by reference, so
  // whatever their callbacks need later has to be captured by value.
  const auto p = vm.profile();
  View content = p ? ScrollView(p->bot ? botContent(*p, vm) : humanContent(*p, vm, c))
                   : VStack({.spacing = 0},
                            {
                                Text("Загрузка…").font(Font::system(15)).foreground(P::muted()).padding(Top, 60),
                                Spacer(),
                            });
  // The sheet has no close callback of its own: closing means clearing the view model's profile.
  // The rating cover is bound to the state flag that the level pill raises, and its own close
  // callback lowers it again.
  return View(shell::FullSheet{"Профиль", [&vm] { closeProfile(vm); }, View(), content})
      .fullScreenCover(c.bind(&State::rate),
                       [c] { return shell::registry(c).screens.rating([c] { c.set(&State::rate, false); }); });
}

}  // namespace people
