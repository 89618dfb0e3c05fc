#pragma once
// The notification feed: what the background refresh and the move to the
// background ask the server, and where in the feed the client stands. Showing
// the items is the shell's business: whoever reads the feed hands its show
// function in.
#include <functional>

#include "async/Task.h"
#include "core/Json.h"
#include "core/Prefs.h"

namespace core {
class Net;
}

namespace core::Notifier {

// Posts one feed item as a local notification.
using ShowFn = std::function<void(const Rec&)>;

// The stored feed position, or -1 when there is none.
qint64 last(const Prefs& prefs);

// One read of the feed; false only when the server said the session is gone.
// Each new item goes to show (none are shown when it is empty); the session
// token, the switch and the feed position come from prefs. The feed is asked
// through `net`, which must outlive the read.
async::Task<bool> fetch(Net& net, int wait, ShowFn show, Prefs& prefs);

}  // namespace core::Notifier
