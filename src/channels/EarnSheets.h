#pragma once
// The owner's money sheets of a channel: what the channel has and earns
// (EarnSheet) and the amount to move to the owner's wallet (WithdrawSheet).
// Neither calls the server: the channel screen withdraws.
#include <QString>
#include <functional>

#include "channels/Records.h"
#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct EarnSheet {
  core::Rec c;
  std::function<void()> onClose, onWithdraw;
  ui::View body() const;

  static ui::View line(const QString& text);
  static ui::View h(const QString& text);
  // A day of the history as the sheet shows it: the last five characters
  // with "-" turned into ".", so 2024-05-17 reads 05.17.
  static QString day(const QString& d);
  // The rules paragraph with the server's rate, cap, reach, age and fee.
  static QString rules(const Income::Rules& mon);
};

struct WithdrawSheet {
  core::Rec c;
  std::function<void()> onClose;
  std::function<void(qint64)> onGo;
  struct State {
    QString amt;
  };
  ui::View body(ui::Ctx<State>& cx) const;

  // The field's rule on every edit: digits of any script, the first seven.
  static QString amtField(const QString& typed);
  // The amount the field holds: ASCII digits read as a whole number, else 0.
  static qint64 amount(const QString& amt);
};

}  // namespace channels
