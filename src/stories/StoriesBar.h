#pragma once
// The strip of story circles above the chat list: the own circle first (with
// its add badge), then one per group of other people and channels in the
// service's order. It fetches the stories document when it shows and every
// 30 seconds after, opens the viewer on a clicked group and the composer
// from the own circle; the service can switch the whole strip off.
#include <QList>
#include <memory>
#include <optional>
#include <vector>

#include "async/Task.h"
#include "core/Json.h"
#include "stories/StoryDoc.h"
#include "ui/State.h"
#include "ui/View.h"

namespace core {
class AppVm;
}

namespace stories {

// What the strip shows of one group: its key, its name and whether it holds
// a story not seen yet. Missing or mistyped fields read as empty or none.
struct StripCell {
  QString key, name;
  bool unseen = false;
  static StripCell of(const core::Rec& g);
};

// The stories document as the strip draws it: the own group's circle and
// every other group with what its circle shows. Read on a pool thread as the
// answer arrives (a document of thousands of groups leaves the window live);
// the strip builds the circles that scroll into view only.
struct Strip {
  bool off = false;
  QList<core::Rec> groups;  // the document's, in its order: what a circle opens
  std::optional<StripCell> own;
  QList<core::Rec> others;
  std::vector<StripCell> cells;  // of others, one for one
  // None for a document that cannot be read (see readGroups).
  static std::optional<Strip> of(const core::Rec& doc);
};

struct StoriesBar {
  static constexpr qint64 kPollMs = 30 * 1000;

  struct State {
    std::shared_ptr<const Strip> strip = std::make_shared<Strip>();
    int tick = 0;  // raised to fetch again at once
    std::optional<shell::StoryOpen> open;
    bool add = false;
    bool off = false;
  };
  ui::View body(ui::Ctx<State>& c) const;
  friend bool operator==(const StoriesBar&, const StoriesBar&) = default;

  // Fetches the stories document now and kPollMs after every answer, for as
  // long as the strip shows (StoriesBarActions.cpp).
  static async::Task<void> poll(ui::Ctx<State> c, core::AppVm* vm);
};

}  // namespace stories
