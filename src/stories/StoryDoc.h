#pragma once
// The stories document the service sends for "/api/mod/st" and the small
// pieces every stories screen shares: the rules that read a group and its
// items, the value that opens a viewer, the ring around a story avatar and
// the avatar of a group (a person's or a channel's).
//
// Groups and items stay JSON records read with the lenient accessors: the
// viewer marks items seen or liked in its own copy, and nothing else of the
// document needs a type of its own.
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "core/Json.h"
#include "ui/Paint.h"
#include "ui/View.h"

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

// ---- opening
// Which groups a viewer shows and where it begins; a new id every opening.
struct StoryOpen {
  QString id;
  QList<core::Rec> groups;
  int start = 0;
  static StoryOpen make(QList<core::Rec> groups, int start);
  friend bool operator==(const StoryOpen& a, const StoryOpen& b) { return a.id == b.id; }
};

// ---- drawing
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

}  // namespace stories
