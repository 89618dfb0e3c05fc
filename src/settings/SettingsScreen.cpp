#include "settings/SettingsScreen.h"

#include "core/AppVm.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/SvgView.h"
#include "shell/Registry.h"

namespace settings {

using namespace ui;
namespace P = core::P;

// The subscription banner keeps its own 14-point margins; every other item of
// the settings takes the same, so the cards line up.
constexpr double kInset = 14;

View SettingsScreen::body(Ctx<State>& c) const {
  auto& vm = c.object<core::AppVm>();
  const auto me = vm.me();
  auto row = [](const QString& icon, const QString& text, QColor color, std::function<void()> tap) {
    return HStack({.spacing = 12},
                  {shell::Ico{icon, 22, color}, Text(text).font(Font::system(16)).foreground(color), Spacer()})
        .padding(14)
        .background(RoundedRectangle(14).fill(P::card()))
        .contentShape(Rectangle())
        .onTap(std::move(tap))
        .padding(Horizontal, kInset);
  };
  View content = VStack({.spacing = 10},
                        {
                            when(bool(me), HStack({.spacing = 12},
                                                  {
                                                      shell::Avatar{me ? me->pub : QString(), me ? me->avatar : QString(),
                                                             me ? me->display() : QString(), 56},
                                                      VStack({.spacing = 3, .align = HGuide::Leading},
                                                             {
                                                                 shell::NameRow{me ? me->display() : QString(), me ? me->fx : std::nullopt,
                                                                         me ? me->role : std::nullopt, me ? me->worn : std::nullopt, 18},
                                                                 when(me && !me->handle.isEmpty(),
                                                                      Text("@" + (me ? me->handle : QString()))
                                                                          .font(Font::system(14))
                                                                          .foreground(P::muted())),
                                                             }),
                                                      Spacer(),
                                                  })
                                               .padding(Insets{0, kInset, 6, kInset})),
                            shell::registry(c).screens.veltoBanner(me && me->velto, [c] { c.set(&State::velto, true); }),
                            row("wallet", "Деньги", P::text(), [c] { c.set(&State::money, true); }),
                            row("chart", "Рейтинг", P::text(), [c] { c.set(&State::rating, true); }),
                            row("bag", "Пополнить ЦЮ за рубли", P::text(), [c] { c.set(&State::tsyuBuy, true); }),
                            row("edit", "Профиль", P::text(), [c] { c.set(&State::editProfile, true); }),
                            row("user", "Имя пользователя", P::text(), [c] { c.set(&State::editHandle, true); }),
                            row("chart", "Рекламный кабинет", P::text(), [c] { c.set(&State::adCabinet, true); }),
                            row("refresh", "Показать введение", P::text(), [&vm] { vm.intro = true; }),
                            row("logout", "Выйти", P::red(), [c] { c.set(&State::confirmLogout, true); }),
                        });
  return ZStack({
             shell::TabPage{"Настройки", ScrollView(content)},
      when(c->confirmLogout, shell::ConfirmDialog{"Выйти из аккаунта?", "Выйти", [c] { c.set(&State::confirmLogout, false); },
                                           [c, &vm] {
                                             c.set(&State::confirmLogout, false);
                                             vm.logout();
                                           }}),
             })
      .fullScreenCover(c.bind(&State::money), [c] { return shell::registry(c).screens.money([c] { c.set(&State::money, false); }); })
      .fullScreenCover(c.bind(&State::rating), [c] { return shell::registry(c).screens.rating([c] { c.set(&State::rating, false); }); })
      .fullScreenCover(c.bind(&State::velto), [c] { return shell::registry(c).screens.velto([c] { c.set(&State::velto, false); }); })
      .fullScreenCover(c.bind(&State::tsyuBuy),
                       [c] { return shell::registry(c).screens.tsyuBuy([c] { c.set(&State::tsyuBuy, false); }); })
      .fullScreenCover(c.bind(&State::editProfile),
                       [c] { return shell::registry(c).screens.profileEdit([c] { c.set(&State::editProfile, false); }); })
      .fullScreenCover(c.bind(&State::editHandle),
                       [c] { return shell::registry(c).screens.handle([c] { c.set(&State::editHandle, false); }); })
      .fullScreenCover(c.bind(&State::adCabinet),
                       [c] { return shell::registry(c).screens.adCabinet([c] { c.set(&State::adCabinet, false); }); });
}

}  // namespace settings
