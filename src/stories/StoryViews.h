#pragma once
// Who has seen one of the user's own stories, in the service's order, a star
// beside those who liked it. Loads once when shown; closing belongs to the
// presenter.
#include <QList>
#include <QString>
#include <optional>

#include "async/Task.h"
#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace core {
class AppVm;
}

namespace stories {

// One person who saw the story; missing or mistyped fields read as empty or
// false.
struct StoryWatcher {
  QString pub, avatar, name;
  bool liked = false;
  static StoryWatcher parse(const core::Rec& r);
};

struct StoryViews {
  QString sid;
  struct State {
    std::optional<QList<StoryWatcher>> rows;  // absent: not loaded yet
    QString failed;   // why the load failed (shown with another try)
    int attempt = 0;  // another try loads again
  };
  ui::View body(ui::Ctx<State>& c) const;
  friend bool operator==(const StoryViews&, const StoryViews&) = default;

  // Loads who saw story `sid` (StoryViewsActions.cpp); a failed load is
  // shown as one, with another try.
  static async::Task<void> load(ui::Ctx<State> c, core::AppVm* vm, QString sid);
};

struct StoryViewRow {
  StoryWatcher r;
  ui::View body() const;
};

}  // namespace stories
