#pragma once
// One story of someone else's from the stories list, as a viewer opened on
// it alone is given it: its group with that story as its only item.
#include <QJsonArray>
#include <functional>

#include "core/Json.h"

namespace storytest {

// The group of the first story of another person (not the user's own, not
// a channel's) that `take` accepts, with that story alone; empty when none.
inline core::Rec oneStory(const core::Rec& stories, const std::function<bool(const core::Rec&)>& take) {
  for (const core::Rec& g : stories.arr(u"items")) {
    const QList<core::Rec> items = g.arr(u"items");
    if (g.bool_(u"mine") || !g.str(u"chid").isEmpty() || items.isEmpty() || !take(items[0])) continue;
    QJsonObject o = g.object();
    o.insert("items", QJsonArray{items[0].object()});
    return core::Rec(o);
  }
  return {};
}

// The id of the story such a group holds.
inline QString storyIdOf(const core::Rec& one) {
  const QList<core::Rec> items = one.arr(u"items");
  return items.isEmpty() ? QString() : items[0].str(u"id");
}

}  // namespace storytest
