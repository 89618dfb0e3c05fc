#pragma once
// The information card of a channel: its header on the cover colours, the
// verification pill, the action tiles, notes for the owner, the facts
// (description, share link, address, author, administrators), the bots for
// those who run it, and the photos, videos and links of the posts loaded so
// far. Changes go back to the channel screen through the callbacks.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "channels/Records.h"
#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct ChannelInfoSheet {
  core::Rec c;
  QList<core::Rec> posts;  // oldest first
  std::function<void()> onClose, onEdit, onSub, onSubs, onMore;

  struct State {
    int tab = 0;  // 0 media, 1 links
    std::optional<QString> viewer;  // a video's path carries "video:" in front
  };
  ui::View body(ui::Ctx<State>& cx) const;

  // Attachments of the posts, newest post first, without videos still in work.
  static QList<core::Rec> media(const QList<core::Rec>& posts);
  // Distinct web links of the posts, newest first, without the punctuation
  // that closes a sentence after them.
  static QStringList links(const QList<core::Rec>& posts);
  // The owner's note on the verification request; empty when none.
  static QString statusNote(const Channel& c);
  // The web address with "/#ch=" and the channel's id.
  static QString shareLink(const QString& cid);
  // Where a tile loads its picture from, and what a tap on it shows.
  static QString thumbPath(const core::Rec& att);
  static QString viewerPath(const core::Rec& att);
};

}  // namespace channels
