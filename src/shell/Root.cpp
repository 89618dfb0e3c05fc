/*
 * Chooses the root screen from the sign-in state and lays the introduction, a nearly invisible
 * snapshot host and the toast over it. RootView::body reads the flags from AppVm, lets choose turn
 * them into one screen, and passes the toast to aboveAll, whose callback wraps it in a ToastLayer.
 * That layer takes its height from the sheet count held in the registry.
 */
#include "shell/Root.h"

#include "core/AppVm.h"
#include "core/Palette.h"
#include "shell/Common.h"
#include "shell/Forms.h"
#include "shell/Registry.h"
#include "shell/Login.h"
#include "shell/Onboarding.h"
#include "shell/MainShell.h"

namespace shell {

using namespace ui;
namespace P = core::P;

RootScreen RootView::choose(bool authed, bool booting, bool hasMe, bool sessionKnown) {
  // Start-up, before the keychain answered: the splash, unless the last
  // session's kept chat list already stands in for the account.
  if (!sessionKnown) return authed && hasMe ? RootScreen::Shell : RootScreen::Splash;
  if (!authed) return RootScreen::Login;
  // Booting alone does not bring the splash: with the account already loaded, choose(true, true,
  // true, true) falls through to the shell.
  if (booting && !hasMe) return RootScreen::Splash;
  return RootScreen::Shell;
}

View RootView::body(Ctx<>& c) const {
  auto& vm = c.object<core::AppVm>();
  const RootScreen which = choose(vm.authed(), vm.booting(), vm.me().has_value(), vm.sessionKnown());
  View screen;
  switch (which) {
    case RootScreen::Login: screen = View(LoginView{}).id("login"); break;
    case RootScreen::Splash: screen = View(LogoMark{96}).id("splash"); break;
    case RootScreen::Shell: screen = View(MainShell{}).id("shell"); break;
  }
  // vm.intro() may be set early; the introduction still waits until the user is signed in and the
  // splash has gone.
  const bool intro = vm.authed() && vm.intro() && which != RootScreen::Splash;
  const auto toast = vm.toast();
  return ZStack({
      Rectangle().fill(P::void_()).ignoresSafeArea(),
      screen,
      when(intro, View(IntroView{}).transition(Transition::opacity()).id("intro")),
      registry(c).screens.giftSnapHost().frame(8, 8).opacity(0.01).allowsHitTesting(false)
          .frame({.maxWidth = inf, .maxHeight = inf, .alignment = align::topLeading})
          .ignoresSafeArea(),
  })
      .animation(Animation::easeOut(250), vm.intro())
      // The toast lies above every sheet and cover, once.
      .aboveAll([toast](bool covered) { return View(ToastLayer{toast, covered}); });
}

View ToastLayer::body(Ctx<>& c) const {
  SheetCount& sheets = *registry(c).sheets;
  // shown() is a plain count that announces nothing, so without this subscription a sheet opening
  // or closing would not move a visible toast.
  c.observe(sheets.changes());
  // The Toast argument is built even when there is no toast, hence value_or; value() would throw
  // then.
  return VStack({.spacing = 0},
                {Spacer(), when(bool(toast), View(Toast{toast.value_or(QString())})
                                                 .padding(Bottom, lift(covered, sheets.shown()))
                                                 .transition(Transition::opacity())
                                                 .id("toast"))})
      .frame({.maxWidth = inf, .maxHeight = inf})
      .animation(Animation::easeOut(200), toast);
}

}  // namespace shell
