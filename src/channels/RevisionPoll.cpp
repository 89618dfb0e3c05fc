/*
 * Repeats one request in a loop, passing each outcome to the caller's callbacks, until the task is
 * cancelled, the path is empty or `take` declines.
 */
#include "channels/RevisionPoll.h"

#include "async/Clock.h"
#include "core/ReplyMemo.h"

namespace channels {

async::Task<void> pollRevisions(core::AppVm& vm, std::function<QString()> path, std::function<qint64()> rev,
                                std::function<bool(const core::Rec&)> readable,
                                std::function<bool(const std::optional<core::Rec>&)> take,
                                std::function<void(const QString&)> fail) {
  // The list comes whole each time it changed, mostly as it was: its
  // replies are read against the one before.
  std::optional<core::PolledPath> polled;
  while (true) {
    bool gone = co_await async::cancelled{};
    if (gone) co_return;
    const QString p = path();
    if (p.isEmpty()) co_return;
    // The path is asked for anew each round; when it changes, the kept reply belongs to another
    // list and is dropped.
    if (!polled || polled->path() != p) {
      polled.reset();
      polled.emplace(p);
    }
    auto call = vm.call(p + QStringLiteral("?rev=") + QString::number(rev()), std::nullopt, fail);
    std::optional<core::Rec> r = co_await call;
    // The task may have been cancelled during the call, so this comes before `take` is reached.
    gone = co_await async::cancelled{};
    if (gone) co_return;
    if (r && !readable(*r)) {
      r.reset();
      fail(core::unreadableText());
    }
    // `rev()` is read again next round, so `take` has to store a new mark before it returns.
    if (!take(r)) co_return;
    auto wait = async::sleep(kRevisionPollMs);
    bool slept = co_await wait;
    if (!slept) co_return;
  }
}

}  // namespace channels
