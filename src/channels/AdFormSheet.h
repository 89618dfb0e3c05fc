#pragma once
// A new ad campaign: which of the user's channels, the channel itself or
// one of its posts, a headline, a description, a budget and a price per
// thousand impressions, checked against the limits the cabinet's document
// carries, with an estimate of the impressions the budget buys.
#include <QString>
#include <functional>
#include <optional>

#include "channels/Records.h"
#include "core/Json.h"
#include "ui/Scroll.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct AdFormSheet {
  core::Rec d;  // the cabinet's document
  std::optional<QString> preCid;
  std::function<void()> onClose, onDone;
  // The cabinet's document reloaded after a lost answer, for the presenter
  // to show (and hand back as `d`).
  std::function<void(const core::Rec&)> onDoc;

  struct State {
    QString cid;
    qint64 pid = 0;
    QString head, text, bud, cpm;
    bool busy = false;
    ui::ScrollCtl chRow;  // brings a channel chosen beforehand into view
  };
  using Cx = ui::Ctx<State>;
  ui::View body(Cx& c) const;

  // The chosen channel of the cabinet's; none when it is not there.
  static std::optional<AdCabinet::Promotable> cur(const AdCabinet& d, const State& s);
  // The amounts as typed; 0 when a field does not read as one.
  static qint64 b(const State& s);
  static qint64 c(const State& s);
  static bool ok(const AdCabinet& d, const State& s);
  // The first empty fields get the channel asked for (or the first one),
  // and the larger of the server's minimum and our own starting amount.
  void defaults(Cx c) const;
  // Sends the campaign once (AdFormActions.cpp).
  void submit(Cx c) const;
};

}  // namespace channels
