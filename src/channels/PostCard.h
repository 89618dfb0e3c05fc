#pragma once
// One channel post: in the feed with the channel's head (some recommended,
// some promoted by an ad), on the channel screen without it. The text, the
// attachments, the paid-post lock or the owner's sales line, a giveaway,
// the reactions, the views and time, tipping, comments and reposting, and
// for the channel's team editing and deleting. The card never changes the
// post it was given: after an action it calls onChanged and is built again
// from the reloaded post.
#include <QString>
#include <functional>
#include <optional>

#include "channels/CardActs.h"
#include "channels/Records.h"
#include "core/Json.h"
#include "ui/State.h"
#include "ui/View.h"

namespace channels {

struct PostCard {
  core::Rec ch;           // the channel document
  core::Rec p;            // the post
  bool showHead = false;  // the feed shows the channel's head, the channel screen does not
  bool rec = false;       // shown as a recommendation: the head may offer to subscribe
  std::function<void()> onOpen;     // opens the channel, from the head
  std::function<void()> onChanged;  // the post changed: the owner reloads it
  bool canManage = false;
  std::function<void()> onEdit, onDelete;
  std::optional<core::Rec> ad;  // the ad record of a promoted post

  struct State {
    bool picker = false, comments = false, pay = false, share = false, unlocking = false;
    std::optional<QString> media;  // the attachment open full screen
  };
  using Cx = ui::Ctx<State>;
  ui::View body(Cx& c) const;

  // The time in the action row: the edit's time of day once edited.
  QString metaTime() const { return metaTime(Post::parse(p)); }
  static QString metaTime(const Post& post);
  // "Комментировать", or the count with its word.
  static QString commentsLabel(qint64 cn);
  // Tips are offered to readers of a channel that takes them.
  static bool tipsAllowed(const Channel& ch) { return ch.pay && !ch.mine && !ch.can; }

 private:
  // What one build draws from: the two records read once, and the actions.
  struct Read {
    Channel ch;
    Post p;
    std::optional<Ad> ad;
    PostActions act;
  };
  ui::View head(Cx& c, const Read& r) const;
  ui::View repostHeader(const Read& r) const;
  ui::View lock(Cx& c, const Read& r) const;
  ui::View actionRow(Cx& c, const Read& r) const;
  ui::View commentsRow(Cx& c, const Read& r) const;
  ui::View present(ui::View card, Cx& c, const Read& r) const;
};

}  // namespace channels
