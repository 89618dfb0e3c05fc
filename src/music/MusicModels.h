#pragma once
// The music values built from server documents: a track, an artist with the
// covers of its mosaic, an album. Built through the lenient readers, so any
// object (even an empty one) makes a value; whether a record can be shown
// as one at all is each type's `readable`, and mList reads a document's
// list by it.
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "core/Json.h"

namespace music {

// Posted on the process bus whenever music that lists show may have changed;
// the screens that list music reload on it.
inline const QString musicChanged = QStringLiteral("pelko.musicChanged");

struct MTrack {
  QString id;
  QString title;
  QString artist;
  QStringList artists;  // never empty: [artist] when the server sent none
  QString key;          // artist key, for the artist page
  int dur = 0;          // whole seconds
  int cv = 0;           // cover version; below 1: no cover
  int plays = 0;
  int likes = 0;
  int me = 0;           // 1 liked, -1 disliked, 0 none
  bool mine = false;
  bool off = false;
  bool hid = false;
  int reports = 0;

  MTrack() : artists{QString()} {}
  explicit MTrack(const core::Rec& r);
  // Its id, its title and its artist, and its length as a number: without
  // them a row would show a track of no name ("12345" for a title sent as
  // a number) or one of 0:00.
  static bool readable(const core::Rec& r);

  // "/api/mod/music/cover/<id>?v=<cv>", the id percent-encoded; none without
  // a cover or with an id that names no path part.
  std::optional<QString> cover() const;

  bool operator==(const MTrack&) const = default;
};

struct MCoverRef {
  QString id;
  int cv = 0;
  bool operator==(const MCoverRef&) const = default;
};

struct MGroup {
  QString key;
  QString name;
  int n = 0;
  int plays = 0;
  int likes = 0;
  bool off = false;
  QList<MCoverRef> covers;

  MGroup() = default;
  explicit MGroup(const core::Rec& r);
  // Its key and name, and how many tracks it has as a number.
  static bool readable(const core::Rec& r);
  bool operator==(const MGroup&) const = default;
};

struct MAlbum {
  QString id;
  QString title;
  QString artist;
  int n = 0;
  int dur = 0;
  QString cvt;  // track whose cover stands for the album
  int cv = 0;
  int plays = 0;
  bool mine = false;
  bool off = false;
  QStringList ids;

  MAlbum() = default;
  explicit MAlbum(const core::Rec& r);
  // Its id and title, and how many tracks it has as a number.
  static bool readable(const core::Rec& r);
  bool operator==(const MAlbum&) const = default;
};

// The values of the list under `key` that can be shown, the others left
// out; none when the document holds no list there, which is no empty list.
// At most `most` of them, when only the first few are ever shown.
template <class T>
std::optional<QList<T>> mList(const core::Rec& doc, QStringView key, qsizetype most = -1) {
  if (doc.type(key) != QJsonValue::Array) return std::nullopt;
  const QList<core::Rec> recs = doc.arr(key);
  // Sized once: a list grown by doubling keeps up to half of it unused.
  QList<T> out;
  out.reserve(most >= 0 ? std::min(most, recs.size()) : recs.size());
  for (const core::Rec& r : recs) {
    if (most >= 0 && out.size() >= most) break;
    if (T::readable(r)) out.append(T(r));
  }
  if (out.size() < out.capacity()) out.squeeze();
  return out;
}

// The same for a list the service may leave out: then it is empty; sent as
// anything but a list, it is none.
template <class T>
std::optional<QList<T>> mListIfSent(const core::Rec& doc, QStringView key) {
  if (doc.type(key) == QJsonValue::Undefined) return QList<T>();
  return mList<T>(doc, key);
}

// The cover path of a track id and version: the one rule the player, the
// rows and the album cards share. None for a version below 1 or an id that
// is no path part.
std::optional<QString> coverPath(const QString& id, int cv);

// The audio path of a track id; none for an id that is no path part.
std::optional<QString> filePath(const QString& id);

// Seconds as "m:ss" (fractions cut, negatives as 0).
QString mDur(double secs);

}  // namespace music
