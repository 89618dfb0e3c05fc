#pragma once
// A group's details over its conversation: picture, name (the owner renames
// it), members and bots (the owner removes them and adds bots), adding
// members and leaving. Everything shown comes from the group conversation's
// state, which the open conversation's polling keeps current.
#include <QString>
#include <functional>
#include <memory>

#include "core/ConvState.h"
#include "ui/Ui.h"

namespace people {

struct GroupInfoSheet {
  QString id;
  std::function<void()> onClose;
  ui::View body(ui::Ctx<>& c) const;
};

struct GroupInfoBody {
  std::shared_ptr<core::ConvState> s;
  QString id;
  std::function<void()> onClose;
  struct State {
    QString name;
    bool adding = false;
    bool confirmLeave = false;
    QString botName;
  };
  ui::View body(ui::Ctx<State>& c) const;

  static constexpr int kNameMax = 40;
  static constexpr int kBotMax = 21;
};

}  // namespace people
