/*
 * Turns server records into tracks, groups and albums, and builds the paths and the duration text
 * shown with them. The constructors accept whatever they are given, falling back to defaults and
 * limiting numbers to the int range, while the readable() checks are a separate, stricter test
 * that callers such as mList make before constructing. Cover and audio paths go through the same
 * id check, so an id that gives no path part yields no path.
 */
#include "music/MusicModels.h"

#include <cmath>

#include "core/Pct.h"

namespace music {

namespace {
// Limits instead of wrapping: 3000000000 becomes 2147483647, not a negative number.
int i32(qint64 v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int(v);
}
int i32(const core::Rec& r, QStringView k) { return i32(r.int_(k)); }
}  // namespace

// Read in one walk over the record's members (a long list has thousands of
// tracks): each member is looked at once, by the record's own rules.
MTrack::MTrack(const core::Rec& r) : artists() {
  const QJsonObject o = r.object();
  for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
    const QString k = it.key();
    const QJsonValue v = it.value();
    if (k == u"id") {
      id = core::toStr(v);
    } else if (k == u"title") {
      title = core::toStr(v);
    } else if (k == u"artist") {
      artist = core::toStr(v);
    } else if (k == u"artists") {
      // Entries that are not strings are dropped, so [1, "A"] gives just "A".
      if (v.isArray())
        for (const auto& e : v.toArray())
          if (e.isString()) artists.push_back(e.toString());
    } else if (k == u"key") {
      key = core::toStr(v);
    } else if (k == u"dur") {
      dur = i32(core::toInt(v));
    } else if (k == u"cv") {
      cv = i32(core::toInt(v));
    } else if (k == u"plays") {
      plays = i32(core::toInt(v));
    } else if (k == u"likes") {
      likes = i32(core::toInt(v));
    } else if (k == u"me") {
      me = i32(core::toInt(v));
    } else if (k == u"mine") {
      mine = core::toBool(v);
    } else if (k == u"off") {
      off = core::toBool(v);
    } else if (k == u"hid") {
      hid = core::toBool(v);
    } else if (k == u"reports") {
      reports = i32(core::toInt(v));
    }
  }
  // Done after the walk, when `artist` has its final value. It also covers a list whose entries
  // were all dropped, and keeps the promise that artists is never empty.
  if (artists.isEmpty()) artists = QStringList{artist};
}

namespace {
// An id as the service sends one: a text or a number, and not empty.
bool isId(const core::Rec& r, QStringView k) {
  const QJsonValue::Type t = r.type(k);
  return (t == QJsonValue::String || t == QJsonValue::Double) && !r.str(k).isEmpty();
}
bool isText(const core::Rec& r, QStringView k) { return r.type(k) == QJsonValue::String; }
}  // namespace

// An empty title or artist passes, since only the type is tested; an empty id does not.
bool MTrack::readable(const core::Rec& r) {
  return isId(r, u"id") && isText(r, u"title") && isText(r, u"artist") && r.isInt(u"dur");
}

bool MGroup::readable(const core::Rec& r) { return isId(r, u"key") && isText(r, u"name") && r.isInt(u"n"); }

bool MAlbum::readable(const core::Rec& r) { return isId(r, u"id") && isText(r, u"title") && r.isInt(u"n"); }

std::optional<QString> MTrack::cover() const { return coverPath(id, cv); }

MGroup::MGroup(const core::Rec& r)
    : key(r.str(u"key")),
      name(r.str(u"name")),
      n(i32(r, u"n")),
      plays(i32(r, u"plays")),
      likes(i32(r, u"likes")),
      off(r.bool_(u"off")) {
  const std::optional<core::Rec> cvs = r.obj(u"cv");
  // The order of the covers comes from the list of ids; the map only supplies versions. With
  // covers ["a", "b"] and cv {"a": 3}, the result is a at 3 and b at 1. A version sent as 0 stays
  // 0, and coverPath then gives no path for it.
  for (const QString& id : r.strs(u"covers")) {
    int v = 1;  // a cover the map does not mention is still asked for
    if (cvs) {
      const QJsonValue x = cvs->value(id);
      if (x.isDouble()) {
        const double d = x.toDouble();
        // Limited while still a double, because converting an out-of-range double to int is
        // undefined. Fractions are cut, so 2.9 gives 2.
        v = std::isfinite(d) ? int(std::clamp(d, double(INT32_MIN), double(INT32_MAX))) : 1;
      }
    }
    covers.append({id, v});
  }
}

MAlbum::MAlbum(const core::Rec& r)
    : id(r.str(u"id")),
      title(r.str(u"title")),
      artist(r.str(u"artist")),
      n(i32(r, u"n")),
      dur(i32(r, u"dur")),
      cvt(r.str(u"cvt")),
      cv(i32(r, u"cv")),
      plays(i32(r, u"plays")),
      mine(r.bool_(u"mine")),
      off(r.bool_(u"off")),
      ids(r.strs(u"ids")) {}

std::optional<QString> coverPath(const QString& id, int cv) {
  if (cv < 1) return std::nullopt;
  const QString part = core::pathPart(id);
  if (part.isEmpty()) return std::nullopt;
  // The version is part of the address, so a new cover version is requested under a new one: id 7
  // at version 3 ends in "7?v=3".
  return QStringLiteral("/api/mod/music/cover/") + part + QStringLiteral("?v=") + QString::number(cv);
}

std::optional<QString> filePath(const QString& id) {
  const QString part = core::pathPart(id);
  if (part.isEmpty()) return std::nullopt;
  return QStringLiteral("/api/mod/music/file/") + part;
}

QString mDur(double secs) {
  // Tested before the conversion, as NaN or infinity has no integer value; both show as 0:00.
  const qint64 s = (std::isfinite(secs) && secs > 0) ? qint64(secs) : 0;
  const int sec = int(s % 60);
  // Minutes are not split into hours: 125.9 gives "2:05" and 3725 gives "62:05". The seconds are
  // written as two separate digits to keep the leading zero.
  return QString::number(s / 60) + u':' + QChar(u'0' + sec / 10) + QChar(u'0' + sec % 10);
}

}  // namespace music
