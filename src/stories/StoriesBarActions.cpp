// What the strip of story circles reads of the stories document, and
// fetching that document.
#include "async/Clock.h"
#include "core/AppVm.h"
#include "stories/StoriesBar.h"

namespace stories {

StripCell StripCell::of(const core::Rec& g) { return {keyOf(g), g.str(u"name"), g.int_(u"unseen") >= 1}; }

std::optional<Strip> Strip::of(const core::Rec& doc) {
  std::optional<QList<core::Rec>> groups = stories::readGroups(doc);
  if (!groups) return std::nullopt;
  Strip s;
  s.off = doc.bool_(u"off");
  s.groups = std::move(*groups);
  Split parts = split(s.groups);
  if (parts.own) s.own = StripCell::of(*parts.own);
  s.others = std::move(parts.others);
  s.cells.reserve(std::size_t(s.others.size()));
  for (const core::Rec& g : s.others) s.cells.push_back(StripCell::of(g));
  return s;
}

async::Task<void> StoriesBar::poll(ui::Ctx<State> c, core::AppVm* vm) {
  for (;;) {
    // A long document's circles are read on the pool as the answer arrives.
    auto made = std::make_shared<std::shared_ptr<const Strip>>();
    auto call = vm->callMadeIfLarge(
        QStringLiteral("/api/mod/st"),
        [made](const core::Rec& doc) {
          if (std::optional<Strip> s = Strip::of(doc)) *made = std::make_shared<const Strip>(std::move(*s));
          return true;
        },
        [](const QString&) {});
    const auto r = co_await call;
    if (!c.alive()) co_return;
    // An answer that cannot be read leaves the circles shown as they were.
    if (r && *made) c.set(&State::strip, std::move(*made));
    const bool ok = co_await async::sleep(kPollMs);
    if (!ok) co_return;
  }
}

}  // namespace stories
