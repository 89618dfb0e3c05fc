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

}  // namespace async
