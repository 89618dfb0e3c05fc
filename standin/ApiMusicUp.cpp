// Uploads and album building of the stand-in's music (see MusicWorld.h):
// tracks arrive as raw MP3 or M4A bytes within the size, length and daily
// limits; albums are built from, and changed over, the account's own tracks.
#include <QJsonArray>
#include <QSet>

#include "Service.h"
#include "State.h"

namespace standin {

namespace {

constexpr qint64 kTrackMax = 26214400;  // bytes of one track (25 MiB)
constexpr int kSecsMax = 600;           // seconds of one track
constexpr int kTextMax = 120;           // characters of a title or artist line

// MP3 (an ID3 tag or an MPEG audio frame) or MPEG-4 (an "ftyp" box).
bool looksLikeAudio(const QByteArray& b) {
  if (b.startsWith("ID3")) return true;
  // A frame header starts with eleven set bits: 0xFF, then a byte whose top three bits are set.
  // For FF FB the mask gives 0xE0. The casts matter because char may be signed.
  if (b.size() >= 2 && uchar(b[0]) == 0xFF && (uchar(b[1]) & 0xE0) == 0xE0) return true;
  // The first four bytes hold the size of the box, so its type stands at offset 4.
  return b.size() >= 8 && b.mid(4, 4) == "ftyp";
}

// «Артист - Название» from a file name; the whole name is the title without one.
std::pair<QString, QString> fromName(const QString& fn) {
  // "Artist_-_Song.mp3" loses its extension, becomes "Artist - Song" and is split into Artist and
  // Song.
  QString base = fn;
  const int dot = base.lastIndexOf(u'.');
  // A dot in first place is not taken for an extension, so a name like ".mp3" is not emptied.
  if (dot > 0) base.truncate(dot);
  base.replace(u'_', u' ');
  for (const QString& sep : {QStringLiteral(" - "), QStringLiteral(" \u2013 "), QStringLiteral(" \u2014 ")}) {
    const int at = base.indexOf(sep);
    // Splits at the first separator, so "A - B - C" gives A and "B - C". Each separator is three
    // characters long, hence the 3.
    if (at >= 0) return {base.left(at).trimmed(), base.mid(at + 3).trimmed()};
  }
  return {QString(), base.trimmed()};
}

// All checks come before the first change, so a refused upload uses up neither an id nor a place
// in the daily count.
Reply upload(State& s, Req& r) {
  MusicWorld& w = s.music;
  if (r.body.isEmpty()) return Reply::error(400, QStringLiteral("Пустой файл"));
  if (r.body.size() > kTrackMax) return Reply::error(413, QStringLiteral("Файл больше 25 МБ"));
  if (!looksLikeAudio(r.body)) return Reply::json({{"error", QStringLiteral("Это не MP3 и не M4A")}});
  if (r.q("dur").toLongLong() > kSecsMax) return Reply::json({{"error", QStringLiteral("Трек длиннее 10 минут")}});
  if (w.uploadsToday[r.viewer] >= MusicWorld::kDailyUploads)
    return Reply::json({{"error", QStringLiteral("Дневной лимит загрузок исчерпан")}});
  const auto stage = w.stage.find(r.viewer);
  const Person* me = s.person(r.viewer);
  QString title = r.q("title").trimmed(), line = r.q("artist").trimmed();
  if (title.isEmpty() && r.query.hasQueryItem(QStringLiteral("fn"))) {
    // A file of a bulk upload: its name says what it is.
    auto [a, t] = fromName(r.q("fn"));
    title = t;
    // A typed artist wins over the one in the file name, and the name is read at all only when no
    // title was sent.
    if (line.isEmpty()) line = a;
  }
  // Falls back to the stage name, then to the person's name, then to nothing, which the next check
  // refuses.
  if (line.isEmpty()) line = stage != w.stage.end() ? stage->second : me ? me->name : QString();
  if (title.isEmpty() || line.isEmpty()) return Reply::json({{"error", QStringLiteral("Нужны название и исполнитель")}});
  if (title.size() > kTextMax || line.size() > kTextMax)
    return Reply::json({{"error", QStringLiteral("Слишком длинно: до %1 символов").arg(kTextMax)}});
  QStringList names;
  for (const QString& part : line.split(u','))
    if (!part.trimmed().isEmpty()) names << part.trimmed();
  MusicTrack t;
  // One counter numbers both tracks and albums; the prefixes "u" and "ab" tell them apart.
  t.id = QStringLiteral("u") + QString::number(w.nextId++);
  t.key = QStringLiteral("u:") + r.viewer;
  t.names = names;
  t.artist = names.join(QStringLiteral(", "));
  t.title = title;
  // Too long a track was refused above, so the clamp matters for a negative length, which becomes
  // 0.
  t.secs = int(std::clamp<qint64>(r.q("dur").toLongLong(), 0, kSecsMax));
  t.owner = r.viewer;
  // file() finds these bytes in the cache and needs no file on disk. The track is not added to
  // waveOrder, so it shows among the fresh ones and not in the wave.
  w.files.insert(t.id + QStringLiteral(".mp3"), r.body);
  w.tracks.push_back(t);
  ++w.uploadsToday[r.viewer];
  return Reply::json({{"ok", true}, {"track", w.rec(w.tracks.back(), r.viewer)}});
}

// Creating and editing share the checks, and an existing album is touched only after all of them
// have passed.
Reply albumSave(MusicWorld& w, Req& r, bool create) {
  MusicAlbum* a = nullptr;
  if (!create) {
    a = w.album(r.str("id"));
    if (!a) return Reply::error(404, QStringLiteral("Альбом не найден"));
    if (a->owner.isEmpty() || a->owner != r.viewer) return Reply::error(403, QStringLiteral("Это не твой альбом"));
  }
  const QString title = r.str("title").trimmed();
  if (title.isEmpty()) return Reply::json({{"error", QStringLiteral("Назови альбом")}});
  if (title.size() > kTextMax || r.str("artist").size() > kTextMax)
    return Reply::json({{"error", QStringLiteral("Слишком длинно: до %1 символов").arg(kTextMax)}});
  QStringList ids;
  for (const QJsonValue& v : r.json.value("ids").toArray()) {
    const QString id = v.toString();
    const MusicTrack* t = w.track(id);
    // Also refuses ids that do not exist, so every id kept is a track of this account.
    if (!t || t->owner != r.viewer) return Reply::json({{"error", QStringLiteral("В альбом идут только свои треки")}});
    if (ids.contains(id)) return Reply::json({{"error", QStringLiteral("Трек в альбоме дважды")}});
    ids << id;
  }
  if (ids.size() < 2) return Reply::json({{"error", QStringLiteral("Выбери минимум 2 трека")}});
  QString artist = r.str("artist").trimmed();
  // The ids were checked above and there are at least two, so the lookup cannot return null.
  if (artist.isEmpty()) artist = w.track(ids.first())->artist;
  if (create) {
    w.albums.push_back({QStringLiteral("ab") + QString::number(w.nextId++), title, artist, QStringLiteral("u:") + r.viewer,
                        r.viewer, false, ids});
    a = &w.albums.back();
  } else {
    a->title = title;
    a->artist = artist;
    a->ids = ids;
  }
  const QString cvt = r.str("cvt");
  // A choice outside the album is stored as empty, and albumRec() then falls back to the first
  // track with a cover. Written on each save, so an edit without cvt clears the earlier choice.
  w.albumCover[a->id] = ids.contains(cvt) ? cvt : QString();
  return Reply::json({{"ok", true}, {"album", w.albumRec(*a, r.viewer)}});
}

}  // namespace

// The work is handed to once as a callable. The lambdas hold r and s by reference, so they must
// run before this call returns and must not be stored.
std::optional<Reply> musicUpRoute(State& s, Req& r, const std::function<Reply(const std::function<Reply()>&)>& once) {
  if (r.seg.value(2) != u"music" || r.method != u"POST") return std::nullopt;
  const QStringList rest = r.seg.mid(3);
  // Compares the whole rest of the path, so anything after "up" does not match.
  if (rest == QStringList{QStringLiteral("up")}) return once([&] { return upload(s, r); });
  if (rest == QStringList{QStringLiteral("album")}) {
    const QString act = r.json.value("act").toString();
    if (act == u"create") return once([&] { return albumSave(s.music, r, true); });
    if (act == u"edit") return once([&] { return albumSave(s.music, r, false); });
  }
  return std::nullopt;
}

}  // namespace standin
