#include "async/Task.h"

#include <QDebug>

namespace async {

void reportUnhandled(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    qWarning("kelvo: a background task failed: %s", ex.what());
  } catch (...) {
    qWarning("kelvo: a background task failed");
  }
}

namespace detail {

Task<void> runHeld(std::function<Task<void>()> fn) {
  // The frame owns fn, so what its lambda captured lives as long as the task.
  try {
    auto inner = fn();
    co_await inner;
  } catch (const Cancelled&) {
    // a cancelled task ends quietly
  } catch (...) {
    reportUnhandled(std::current_exception());
  }
}

}  // namespace detail
}  // namespace async
