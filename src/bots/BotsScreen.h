#pragma once
// The user's own bots: the list with the per-person allowance, creating a
// bot, a bot's details, the chat with the bot-making account and the API
// documentation. Full screen over the settings tab, closed by onClose. The
// screen owns the bots store and hands it to the creation sheet and the
// details page it shows over itself.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "bots/BotsVm.h"
#include "ui/Ui.h"

namespace bots {

// The account that makes bots; its direct chat opens from the screen.
inline const QString kBotFather = QStringLiteral("BOTFATHER");
// How long after the screen closes the chat opens, so the cover is gone first.
inline constexpr qint64 kChatDelayMs = 350;

struct BotsScreen {
  std::function<void()> onClose;
  struct State {
    std::shared_ptr<BotsVm> b = std::make_shared<BotsVm>();
    bool creating = false;
    std::optional<QString> detail;
    // Why the list could not be loaded (shown with another try), and the
    // number of that try: a new number loads again.
    QString failed;
    int attempt = 0;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

// One row of the list.
struct BotRow {
  BotItem it;
  std::function<void()> onTap;
  ui::View body() const;
};

}  // namespace bots
