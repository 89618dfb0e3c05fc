#pragma once
// Publishing a story: one photo or video, picked with the desktop's file
// dialog or dropped onto the sheet, prepared as conversations prepare their
// media, with an optional caption; the user's own story, or a channel's
// when a channel id is given.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/AppVm.h"
#include "core/NewIds.h"
#include "ui/State.h"
#include "ui/View.h"

namespace stories {

struct StoryComposer {
  std::optional<QString> channelId;
  std::function<void()> onClose;
  std::function<void()> onDone;  // once, after a publication, after its toast

  static constexpr int kMaxCap = 200;  // characters as the user sees them

  struct State {
    std::optional<core::Outgoing> item;
    QString cap;
    bool busy = false;
    quint64 picks = 0;  // the newest preparation; older ones that finish later lose
    // The own stories (the channel's, for a channel story) listed before the
    // first try to publish the item: a lost answer is settled by a story
    // that was not among them. Anew for every item picked.
    std::shared_ptr<core::NewIds> made = std::make_shared<core::NewIds>();
  };
  ui::View body(ui::Ctx<State>& c) const;

  // "?st=1&cap=…&w=…&h=…&dur=…", and "&cst=…" for a channel: the caption
  // trimmed, both texts percent-encoded.
  static QString query(const core::Outgoing& item, const QString& cap, const std::optional<QString>& channel);
  // The first kMaxCap characters of a typed or pasted caption.
  static QString capped(const QString& cap);

  // Publishes the item as a story (of `channel`, when given), one upload at
  // a time; a story carries its request id across the user's retries, so a
  // retry after a lost answer publishes it once (StoryComposerActions.cpp).
  static void publish(const ui::Ctx<State>& c, core::AppVm* vm, std::optional<QString> channel,
                      std::function<void()> done);
};

}  // namespace stories
