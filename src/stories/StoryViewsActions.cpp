// Who saw one of the own stories, as the service lists them, and loading
// that list.
#include "core/AppVm.h"
#include "stories/StoryDoc.h"
#include "stories/StoryViews.h"

namespace stories {

StoryWatcher StoryWatcher::parse(const core::Rec& r) {
  return {r.str(u"pub"), r.str(u"avatar"), r.str(u"name"), r.bool_(u"lk")};
}

async::Task<void> StoryViews::load(ui::Ctx<State> c, core::AppVm* vm, QString sid) {
  const QString path = stPath(sid, QStringLiteral("views"));
  if (path.isEmpty()) co_return;
  auto t = vm->call(path, std::nullopt, [c](const QString& why) { c.set(&State::failed, why); });
  const auto r = co_await t;
  if (!r || !c.alive()) co_return;
  QList<StoryWatcher> rows;
  for (const auto& x : r->arr(u"items")) rows.push_back(StoryWatcher::parse(x));
  c.update([&rows](State& s) {
    s.rows = std::move(rows);
    s.failed.clear();
  });
}

}  // namespace stories
