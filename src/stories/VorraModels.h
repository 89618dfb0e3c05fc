#pragma once
// Short videos: the feed item and comment records, the compact counter, the
// paths of the service and the small rules the screens share.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>

#include "core/Json.h"
#include "core/ModelsMsg.h"

namespace stories {

// One video of the feed: its id and the whole record as the service sent it.
struct VorraItem {
  qint64 id = 0;
  core::Rec j;
  // The video of a record; none without its id or the file to play, which
  // would make a page that shows and plays nothing.
  static std::optional<VorraItem> read(const core::Rec& r);
  friend bool operator==(const VorraItem& a, const VorraItem& b) { return a.id == b.id && a.j == b.j; }
};

// One comment as received; missing or mistyped fields read as empty, 0 or
// false.
struct VorraComment {
  qint64 id = 0;
  QString text;
  QString apub, by, avatar;  // its author
  bool me = false;           // the viewer likes it
  qint64 lk = 0;             // its likes
  bool author = false;       // written by the video's author
  bool canDel = false;       // the viewer may delete it
  static VorraComment parse(const core::Rec& r);
  // Whether a record can be shown as a comment: its id, and its text as a
  // text (a comment of nothing would be a blank row).
  static bool readable(const core::Rec& r);
  friend bool operator==(const VorraComment&, const VorraComment&) = default;
};

// The author of a video, from its "au" record.
struct VorraAuthor {
  QString pub, avatar, name;
  std::optional<core::Fx> fx;
  std::optional<core::Role> role;
  std::optional<core::Worn> worn;
  static VorraAuthor parse(const core::Rec& au);
};

// A count in short form: below 1000 as it is, then one decimal of
// thousands ("1,5 тыс") or millions ("2,3 млн"). A value that would round up
// to "1000,0 тыс" is written in millions instead.
QString vorraCount(qint64 n);

// (Path parts and query values are encoded with stories::enc, StoryDoc.h.)

// The service's paths.
namespace VorraPath {
// The videos a page asks for; an answer with more has the rest on the
// next pages.
inline constexpr int kPage = 8, kFreshPage = 10;
QString feed(const QString& exclusion);  // the next page
QString fresh(qint64 since);             // newer than `since`
QString act(qint64 id);
QString comments(qint64 id);
QString user(const QString& pub);
QString stats();
// The upload of a prepared video: duration (0 goes as 1), size and the
// trimmed caption when there is one.
QString publish(qint64 dur, int w, int h, const QString& cap);
}  // namespace VorraPath

// The exclusion list of a page request: the ids ascending, at most the
// largest `cap` of them, joined with ",".
QString exclusion(const std::set<qint64>& ids, int cap = 300);

// Whether a video is shown whole (letterboxed) rather than filling the page:
// only clearly landscape ones, wider than 1.15 × their height.
bool vorraFit(qint64 w, qint64 h);

// A like toggled at once and put back when the service refused it; a count
// never goes below 0.
struct LikeMark {
  bool liked = false;
  qint64 likes = 0;
  // Flips the mark; returns what it was before.
  bool toggle();
  // Undoes a toggle made from `was` (on the count as it is now).
  void undo(bool was);
  friend bool operator==(const LikeMark&, const LikeMark&) = default;
};

// Text trimmed of white space and line breaks at both ends.
QString trimmed(const QString& s);

// The caption field's cut: at most 300 characters.
QString capCut(const QString& s);
inline constexpr int kCapMax = 300;

// "m:ss" of a length in seconds; minutes are not folded into hours.
QString vorraDur(qint64 secs);

}  // namespace stories
