#pragma once
// Thanking a channel for one post with ЦЮ from the own wallet. The amount
// field keeps at most four digits; the range the service accepts is its
// own to enforce, so anything from 1 up is offered and the service's answer
// decides. One tap sends one tip: taps while a tip is under way do nothing,
// so a hurried double tap never pays twice, and a tip sent again after its
// answer was lost carries the same request id.
#include <QString>
#include <functional>
#include <optional>

#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct PaySheet {
  QString cid;  // the channel's id
  qint64 pid = 0;
  std::function<void()> onClose;
  std::function<void()> onDone;  // after a tip went through

  struct State {
    QString amt;  // as typed, after the filter
    bool busy = false;
  };
  ui::View body(ui::Ctx<State>& c) const;

  // What the field keeps of a change: number characters only, the first 4.
  static QString filter(const QString& typed);
  // The amount to send, when the field reads as one of at least 1.
  static std::optional<qint64> amount(const QString& amt);
  static constexpr int kMaxDigits = 4;
};

}  // namespace channels
