/*
 * Fills the shell's screen slots with factories, each of which builds an economy view anew per
 * call and moves the caller's callbacks into it. The lambdas capture nothing, so they do not
 * depend on anything local to install after it returns.
 */
#include "economy/Install.h"

#include "economy/Levels.h"
#include "economy/Velto.h"
#include "economy/Wallet.h"
#include "shell/Registry.h"

namespace economy {

void install(shell::Registry& r) {
  auto& s = r.screens;
  s.money = [](std::function<void()> onClose) { return ui::View(MoneyScreen{std::move(onClose)}); };
  s.rating = [](std::function<void()> onClose) { return ui::View(RatingSheet{std::move(onClose)}); };
  s.velto = [](std::function<void()> onClose) { return ui::View(VeltoScreen{std::move(onClose)}); };
  s.tsyuBuy = [](std::function<void()> onClose) { return ui::View(TsyuBuyScreen{std::move(onClose)}); };
  s.veltoBanner = [](bool on, std::function<void()> action) { return ui::View(VeltoBanner{on, std::move(action)}); };
  s.lvlPill = [](qint64 n, double size, std::function<void()> onTap) {
    return ui::View(LvlPill{n, size, std::move(onTap)});
  };
}

}  // namespace economy
