/*
 * Builds the sign-in page from the view model on each body run. LoginView turns loginBusy into the
 * enabled flag of both buttons and shows loginStatus under them. A tap on a button passes "tg" or
 * "max" to startLogin together with a callback, and the address that callback receives goes to the
 * environment's openURL. The consent links use the same opener.
 */
#include "shell/Login.h"

#include "core/AppVm.h"
#include "core/Color.h"
#include "core/Palette.h"
#include "shell/App.h"
#include "shell/Common.h"

namespace shell {

using namespace ui;
namespace P = core::P;

// The fill drops to half opacity while disabled, so the look and the ignored taps follow the same
// flag.
View LoginBtn::body() const {
  return PlainButton(Text(text)
                         .font(Font::system(16, Weight::Bold))
                         .foreground(QColor(Qt::white))
                         .frame({.maxWidth = inf, .height = 52})
                         .background(Capsule().fill(enabled ? bg : withAlpha(bg, 0.5))),
                     action)
      .disabled(!enabled);
}

View LoginView::body(Ctx<>& c) const {
  auto& vm = c.object<core::AppVm>();
  const bool busy = vm.loginBusy();
  // The paths are appended directly, so the base must come without a trailing slash.
  const QString base = web.isEmpty() ? webBase() : web;
  // Copied out of the environment because the lambdas below run on later taps, after this body has
  // returned. It may be empty, hence the check before each call.
  auto open = c.env().openURL;
  // Holds the view model by reference, so the model must outlive the buttons and any sign-in still
  // in progress.
  auto start = [&vm, open](const QString& via) {
    vm.startLogin(via, [open](const QUrl& u) {
      if (open) open(u);
    });
  };
  auto link = [open](const QString& url) {
    return [open, url] {
      if (open) open(QUrl(url));
    };
  };
  return VStack({.spacing = 0},
                {
                    Spacer(),
                    LogoMark{120},
                    Text("Kelvo").font(Font::system(40, Weight::Bold)).kerning(1).foreground(P::text()).padding(Top, 22),
                    Text("Чаты, подарки и музыка в одном месте")
                        .font(Font::system(16))
                        .foreground(P::muted())
                        .multilineTextAlignment(HGuide::Center)
                        .padding(Top, 8),
                    Spacer(),
                    LoginBtn{"Войти через Telegram", core::colorArgb(0xFF2AABEE), !busy, [start] { start("tg"); }},
                    View(LoginBtn{"Войти через MAX", core::colorArgb(0xFF6D4CFF), !busy, [start] { start("max"); }})
                        .padding(Top, 12),
                    Text(vm.loginStatus())
                        .font(Font::system(14))
                        .foreground(P::sky())
                        .multilineTextAlignment(HGuide::Center)
                        .frame({.height = 44})
                        .padding(Top, 12),
                    Text("Продолжая, ты принимаешь").font(Font::system(12)).foreground(P::dim()),
                    HStack({.spacing = 4},
                           {
                               Text("условия сервиса").foreground(P::muted()).underline().onTap(link(base + "/oferta")),
                               Text("и").foreground(P::dim()),
                               Text("политику конфиденциальности")
                                   .foreground(P::muted())
                                   .underline()
                                   .onTap(link(base + "/privacy")),
                           })
                        .font(Font::system(12))
                        .padding(Top, 3),
                })
      .padding(Horizontal, 28)
      .padding(Vertical, 20)
      .background(Rectangle()
                      .fill(LinearGradient{{{0, QColor(23, 24, 29)}, {1, Qt::black}}, {0.5, 0}, {0.5, 0.55}})
                      .ignoresSafeArea());
}

}  // namespace shell
