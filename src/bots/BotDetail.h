#pragma once
// One bot the user owns: its photo and counters, a chat with it, the token
// (hidden until asked for, copied on request, renewed after a
// confirmation), the API address, the editable name, description, commands
// and webhook, the documentation link and deletion. Everything shown comes
// from the bots store; every change is a request whose answer the store
// takes over (BotActions).
#include <QString>
#include <functional>
#include <memory>

#include "bots/BotsVm.h"
#include "ui/Ui.h"

namespace platform {
class Picker;
}

namespace bots {

inline constexpr int kHookMax = 500;

struct BotDetail {
  std::shared_ptr<BotsVm> b;
  QString id;
  std::function<void()> onClose;
  std::function<void(const QString&)> onChat;
  struct State {
    QString name, about, cmds, hook;
    bool filled = false;
    bool showToken = false;
    bool confirmRevoke = false;
    bool confirmDel = false;
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The edit request's body from what the form holds.
  static QJsonObject editBody(const QString& id, const State& s);
  // Whether saving the form would send what the bot already has.
  static bool unchanged(const BotItem& it, const State& s);
  // What the address card shows (never the token) and what it copies.
  static QString shownAddress(const QString& base);
  static QString copiedAddress(const QString& base, const QString& token);
};

// What the detail does to the bot `id`, apart from drawing. Refusals and
// failures are the view model's toasts.
struct BotActions {
  core::AppVm* vm = nullptr;
  std::shared_ptr<BotsVm> b;
  QString id;

  // Asks for one picture, squares it and uploads it as the bot's photo.
  void pickPhoto(platform::Picker* picker) const;
  void dropPhoto() const;
  // Sends the form; "Сохранено" once the answer came.
  void save(const BotDetail::State& form) const;
  // The token, or the API address with it, into the clipboard: as the store
  // holds it now.
  void copyToken() const;
  void copyAddress() const;
  // A new token, shown at once when it came. Without an answer the list is
  // reloaded and the token stays hidden: the old one never passes for the new.
  void renewToken(ui::Ctx<BotDetail::State> c) const;
  // Deletes the bot; `onGone` once it is gone.
  void remove(std::function<void()> onGone) const;
};

}  // namespace bots
