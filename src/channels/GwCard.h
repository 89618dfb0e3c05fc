#pragma once
// The giveaway a post carries: prize, time left or outcome, participants,
// winners once drawn, and joining or leaving.
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

#include "channels/Records.h"
#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct GwCard {
  QString cid;
  qint64 pid = 0;
  core::Rec gw;
  std::function<void()> onChanged;

  struct State {
    // The record the last join or leave returned, and the record the card
    // was given when it came: it is shown only while the card is still given
    // that record, so a reloaded post always wins over an older answer.
    std::optional<core::Rec> cur;
    QJsonObject curFor;
    bool busy = false;
  };
  ui::View body(ui::Ctx<State>& c) const;

  // The status line of a record at the given time (Unix seconds).
  static QString status(const Giveaway& g, qint64 now);
  // The record the card shows.
  static core::Rec shown(const State& s, const core::Rec& gw);
};

}  // namespace channels
