#pragma once
// Starts a task from a callable and lets it run on its own: the callable (and
// what it captures) lives as long as the task; a cancellation ends it
// quietly, any other escaped failure is reported on stderr.
//
// The same job as async::spawn, for a std::function: clang 14 cannot emit
// async::spawn's frame for a std::function with the sanitizers on ("cannot
// represent a difference across sections"), while this shape compiles.
#include <functional>

#include "async/Task.h"

namespace platform {

async::Task<void> launch(std::function<async::Task<void>()> fn);

}  // namespace platform
