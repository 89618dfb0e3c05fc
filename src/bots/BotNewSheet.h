#pragma once
// The form that creates a bot: a display name, a username the server
// confirms as free while the user types, an optional description and an
// optional command list. The new bot's id goes to onCreated.
#include <QString>
#include <functional>
#include <memory>

#include "async/Task.h"
#include "bots/BotsVm.h"
#include "ui/Ui.h"

namespace bots {

// What each field keeps of what is typed, in user-perceived characters.
inline constexpr int kNameMax = 64, kUserMax = 32, kAboutMax = 512, kCmdsMax = 4000;
// How long the username must stay unchanged before it is checked.
inline constexpr qint64 kUserCheckMs = 350;

// The username as the field keeps it: every "@" gone, blanks cut off both
// ends (blanks inside stay, for the server to judge).
QString cleanUser(const QString& typed);
// Whether a display name may be sent: two characters or more once trimmed.
bool nameReady(const QString& name);

struct BotNewSheet {
  std::shared_ptr<BotsVm> b;
  std::function<void()> onClose;
  std::function<void(const QString&)> onCreated;
  struct State {
    QString name, user, about, cmds;
    QString hint;
    bool userOk = false;
    QString err;
  };
  ui::View body(ui::Ctx<State>& c) const;
};

}  // namespace bots
