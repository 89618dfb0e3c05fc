#pragma once
// The channel document and its posts as the channel screen holds them, and
// the rules every channel request shares: the channel's base path, which
// keys may name a channel at all, and how poll, page and action answers
// change what is held.
#include <QList>
#include <QString>
#include <optional>

#include "channels/Records.h"
#include "core/Json.h"

namespace channels {

// Whether a channel id or address (from a link, the chat list or the server)
// may name a channel: an empty key, "." and ".." name nothing, since they
// would turn the channel's path into another path of the service.
bool validKey(const QString& key);

// "/api/mod/ch/" + the percent-encoded key; empty when the key names nothing.
QString chBase(const QString& key);

// The channel and its loaded posts, oldest first, with the revision mark of
// the last full answer.
struct ChFeed {
  std::optional<core::Rec> ch;
  std::optional<Channel> info;  // `ch` as the views read it
  QList<core::Rec> posts;
  qint64 rev = 0;
  bool more = false;

  // Whether a poll answer can be taken over what is held: a channel
  // document that can be shown (its own, or the one held when it carries
  // none) and, unless it says "same", the list of posts and its revision
  // mark. Anything less is no channel without posts: it could not be read.
  bool readable(const core::Rec& r) const;
  // A poll answer: "ch" is taken whatever else it says; unless "same" is
  // true, "posts" replaces every held post and "rev" and "more" are taken.
  // A post that cannot be shown (Post::readable) is left out. An answer
  // that is not readable changes nothing.
  void applyPoll(const core::Rec& r);
  // A page of older posts goes in front of the held ones; a page without
  // its list adds nothing.
  void applyOlder(const core::Rec& r);
  // An action answer: a record under "ch" replaces the held document.
  void applyAct(const core::Rec& r);
  // A document from elsewhere (the edit sheet's answer) replaces the held one.
  void setCh(const core::Rec& doc);
  // The id of the oldest held post; 0 when none is held.
  qint64 oldestId() const;
  // The id of post i as the list keys it (any text the server sent).
  QString postKey(int i) const;
};

// The id requests go to once the document says which channel it is: a
// channel opened by its address learns its id from the first answer.
QString effectiveId(const QString& key, const std::optional<core::Rec>& ch);

// Reads an amount typed by the user: ASCII digits only, and a value that
// fits in 64 bits; anything else is no amount.
std::optional<qint64> readAmount(const QString& text);

// Keeps the characters that count as digits (of any script), in order,
// then the first `max` of them.
QString digitsOnly(const QString& text, int max);

}  // namespace channels
