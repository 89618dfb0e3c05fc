#include "economy/Install.h"

#include "economy/Levels.h"
#include "economy/Wallet.h"
#include "shell/Least.h"

namespace economy {

void install() {
  auto& s = shell::screens();
  s.money = [](std::function<void()> onClose) { return ui::View(MoneyScreen{std::move(onClose)}); };
  s.rating = [](std::function<void()> onClose) { return ui::View(RatingSheet{std::move(onClose)}); };
  s.lvlPill = [](qint64 n, double size, std::function<void()> onTap) {
    return ui::View(LvlPill{n, size, std::move(onTap)});
  };
}

}  // namespace economy
