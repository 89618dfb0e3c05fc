#pragma once
// Who has seen one of the user's own stories, in the service's order, a star
// beside those who liked it. Loads once when shown; closing belongs to the
// presenter.
#include <QList>
#include <QString>
#include <optional>

#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace stories {

struct StoryViews {
  QString sid;
  struct State {
    std::optional<QList<core::Rec>> rows;  // absent: not loaded yet
  };
  ui::View body(ui::Ctx<State>& c) const;
  friend bool operator==(const StoryViews&, const StoryViews&) = default;
};

struct StoryViewRow {
  core::Rec r;
  ui::View body() const;
};

}  // namespace stories
