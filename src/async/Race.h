#pragma once
// A suspended task that waits for one thing or for its cancel, whichever
// comes first.
#include <coroutine>
#include <functional>
#include <memory>

#include "async/Cancel.h"
#include "async/Executor.h"

namespace async {

// Arranges for `h` to be resumed once: by the function returned (call it when
// what the task waits for has come), or by the token's cancel, which first
// runs `lost` (to drop a timer, to mark the wait as cut short). Whichever
// comes second does nothing. The task resumes through post(), never inside
// the caller. The token must not be cancelled yet.
inline std::function<void()> resumeOnce(Token tok, std::coroutine_handle<> h, std::function<void()> lost) {
  struct Race {
    bool settled = false;
    int cancelId = 0;
  };
  auto race = std::make_shared<Race>();
  race->cancelId = tok->onCancel([race, h, lost = std::move(lost)] {
    if (race->settled) return;
    race->settled = true;
    if (lost) lost();
    post([h] { h.resume(); });
  });
  return [race, tok, h] {
    if (race->settled) return;
    race->settled = true;
    tok->remove(race->cancelId);
    post([h] { h.resume(); });
  };
}

}  // namespace async
