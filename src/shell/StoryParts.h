#pragma once
// The small pieces of stories that other screens share: the value that
// opens a viewer (shell::Screens::storyViewer), the ring around a story
// avatar and the avatar of a group (a person's or a channel's).
#include <QList>
#include <QString>

#include "core/Json.h"
#include "ui/Paint.h"
#include "ui/View.h"

namespace shell {

// Which groups a viewer shows and where it begins; a new id every opening.
struct StoryOpen {
  QString id;
  QList<core::Rec> groups;
  int start = 0;
  static StoryOpen make(QList<core::Rec> groups, int start);
  friend bool operator==(const StoryOpen& a, const StoryOpen& b) { return a.id == b.id; }
};

// The coloured ring's gradient: orange, pink, violet, blue and orange again
// around the centre.
const ui::AngularGradient& ringGrad();
// The grey of a ring whose stories were all seen.
QColor seenRing();

// A ring of diameter `size` around content (a smaller avatar, which leaves a
// gap inside): the gradient 2.5 pt wide while some stories are unseen, grey
// 2 pt once all were seen.
struct StoryRing {
  bool unseen = false;
  double size = 64;
  ui::View content;
  ui::View body() const;
};

// A group's avatar: the channel's picture for a channel's group, else the
// person's.
struct StoryAva {
  core::Rec g;
  double size = 52;
  ui::View body() const;
};

}  // namespace shell
