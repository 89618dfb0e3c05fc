#pragma once
// One bot the user owns: its photo and counters, a chat with it, the token
// (hidden until asked for, copied on request, renewed after a
// confirmation), the API address, the editable name, description, commands
// and webhook, the documentation link and deletion. Everything shown comes
// from the bots store; every change is a request whose answer the store
// takes over.
#include <QString>
#include <functional>
#include <memory>

#include "bots/BotsVm.h"
#include "ui/Ui.h"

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
  // What the address card shows (never the token) and what it copies.
  static QString shownAddress(const QString& base);
  static QString copiedAddress(const QString& base, const QString& token);
};

}  // namespace bots
