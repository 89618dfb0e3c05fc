/*
 * Wraps the caller's task in an outer coroutine that absorbs its exceptions.
 */
#include "platform/Launch.h"

namespace platform {

async::Task<void> launch(std::function<async::Task<void>()> fn) {
  // A coroutine lambda reads its captures through the closure.
  auto held = std::make_shared<std::function<async::Task<void>()>>(std::move(fn));
  auto inner = (*held)();
  try {
    co_await inner;
  } catch (const async::Cancelled&) {
  } catch (...) {
    async::reportUnhandled(std::current_exception());
  }
}

}  // namespace platform
