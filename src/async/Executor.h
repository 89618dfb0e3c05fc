#pragma once
// The main-thread run queue. Every coroutine resumption goes through here so
// that nothing resumes from inside a Qt signal or a caller's stack frame.
#include <functional>

namespace async {

// Queues fn to run on the main thread on a later turn of the event loop.
void post(std::function<void()> fn);

// Runs queued work until the queue is empty (work queued meanwhile included).
// Returns true when anything ran. Tests and the virtual clock use it.
bool drain();

}  // namespace async
