#pragma once
// The stories document the service sends for "/api/mod/st": the paths of
// the stories service and the rules that read a group and its items. (The
// value that opens a viewer, the ring and a group's avatar, which the
// channel screen shares, are shell/StoryParts.h.)
//
// Groups and items stay JSON records read with the lenient accessors: the
// viewer marks items seen or liked in its own copy, and nothing else of the
// document needs a type of its own.
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "core/Json.h"
#include "shell/StoryParts.h"

namespace stories {

// ---- paths
// A query value or path part: every character but an ASCII letter, digit or
// "-._~" as the percent sequences of its UTF-8 bytes (letters of other
// scripts too).
QString enc(QStringView s);
// "/api/mod/st/" + the story id + "/" + tail, the id encoded; empty when the
// id names nothing (empty, or only dots).
QString stPath(const QString& id, const QString& tail);
// A story's media: "/api/mod/att/" + the attachment id, and "/th" for a
// video's still picture; empty when the id names nothing.
QString attPath(const QString& attId, bool still = false);

// ---- reading
// The group's key as text (a number sent as one reads as its digits).
QString keyOf(const core::Rec& g);
// The groups of the stories document; none when it holds no list of them.
// A group without its key, its name or a story is left out: it would be a
// circle that opens nothing, or someone's stories under no name.
std::optional<QList<core::Rec>> readGroups(const core::Rec& doc);
// The first index whose key equals `key`; -1 when none does.
int indexOfKey(const QList<core::Rec>& groups, const QString& key);
// The index of the group's first unseen item; 0 when all are seen or there are none.
int firstUnseen(const core::Rec& g);
// How long an item shows, in seconds: 6 for a picture (or no media), a
// video's own length held to 5 ... 60.
double itemSeconds(const core::Rec& item);
// The user's own stories or those of a channel the user runs: the owner's
// controls and no seen marks.
bool ownedBy(const core::Rec& g);
// The own group (the first "mine" one) and the others in document order.
struct Split {
  std::optional<core::Rec> own;
  QList<core::Rec> others;
};
Split split(const QList<core::Rec>& groups);

}  // namespace stories
