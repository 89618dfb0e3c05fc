// What the strip of story circles reads of the stories document, and
// fetching that document.
#include "async/Clock.h"
#include "core/AppVm.h"
#include "stories/StoriesBar.h"

namespace stories {

StripCell StripCell::of(const core::Rec& g) { return {keyOf(g), g.str(u"name"), g.int_(u"unseen") >= 1}; }

async::Task<void> StoriesBar::poll(ui::Ctx<State> c, core::AppVm* vm) {
  for (;;) {
    auto call = vm->call(QStringLiteral("/api/mod/st"), std::nullopt, [](const QString&) {});
    const auto r = co_await call;
    if (!c.alive()) co_return;
    // An answer that cannot be read leaves the circles shown as they were.
    const auto groups = r ? readGroups(*r) : std::nullopt;
    if (groups) {
      c.update([&](State& s) {
        s.off = r->bool_(u"off");
        s.groups = *groups;
      });
    }
    const bool ok = co_await async::sleep(kPollMs);
    if (!ok) co_return;
  }
}

}  // namespace stories
