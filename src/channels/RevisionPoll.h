#pragma once
// The revision poll of a view that mirrors a server list (the channel's
// posts, a post's comments): the list is asked for with the last revision
// mark it has seen, then again every 4 seconds while the view shows. The
// server answers with the whole list when it changed and a short "same"
// otherwise.
#include <QString>
#include <functional>
#include <optional>

#include "async/Task.h"
#include "core/AppVm.h"

namespace channels {

inline constexpr qint64 kRevisionPollMs = 4000;

// A view task's body: asks `path()` + "?rev=" + `rev()`, hands the answer
// (nothing after a failed call) to `take`, waits kRevisionPollMs and asks
// again. It ends when the task is cancelled, when `path()` is empty or when
// `take` returns false; `take` is never called after a cancellation. Why a
// call failed goes to `fail` (see pollFailure); an answer that `readable`
// refuses is such a failure too ("Не получилось прочитать ответ сервера"),
// handed to `take` as nothing, so what is shown stays.
async::Task<void> pollRevisions(core::AppVm& vm, std::function<QString()> path, std::function<qint64()> rev,
                                std::function<bool(const core::Rec&)> readable,
                                std::function<bool(const std::optional<core::Rec>&)> take,
                                std::function<void(const QString&)> fail);

// How a polled view tells a failed poll. Before its first answer the view
// keeps why in `failed` and draws it with another try in place of the list
// (never as an empty one); over a list shown (`shown()`), only the first
// failure in a row is a toast, not one every few seconds while the service
// is away. The view clears `failed` when an answer comes.
template <class Cx, class S>
std::function<void(const QString&)> pollFailure(core::AppVm& vm, Cx c, QString S::*failed, std::function<bool()> shown) {
  return [&vm, c, failed, shown = std::move(shown)](const QString& why) {
    if (why.isEmpty()) return;
    if (shown() && ((*c).*failed).isEmpty()) vm.say(why);
    c.set(failed, why);
  };
}

}  // namespace channels
