#pragma once
// A change to a channel that the channel's document shows afterwards (its
// fields, a post's text, a verification request on review): sent once and,
// when the answer leaves it open, settled by the document read back.
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

#include "async/Task.h"
#include "core/AppVm.h"
#include "core/Json.h"

namespace channels {

// The channel's whole document as the service holds it now (a poll from
// revision 0), read quietly: nothing when it could not be had.
async::Task<std::optional<core::Rec>> readChannel(core::AppVm& vm, QString base);

// What came of a change.
struct ChChanged {
  std::optional<core::Rec> answer;  // the service's answer
  std::optional<core::Rec> doc;     // the document read back, when one was
  bool ok() const { return answer.has_value() || done; }
  bool done = false;                // no answer, but the read-back shows it done
};

// POSTs `body` to the channel's "/act" at `base` once (AppVm::callOnce).
// After a lost answer the document is read back: `seen` (if given) gets it
// first, then `through` says whether it shows the change done. Refusals,
// and a lost answer the document does not settle, are toasts. A change that
// is one choice among several for the same thing names it in `slot`
// (core/Intent.h).
async::Task<ChChanged> changeChannel(core::AppVm& vm, QString base, QJsonObject body,
                                     std::function<bool(const core::Rec& doc)> through,
                                     std::function<void(const core::Rec& doc)> seen = nullptr, QString slot = {});

}  // namespace channels
