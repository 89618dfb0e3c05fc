// The music library of the stand-in (see MusicWorld.h): albums as records
// of their own, artists, search, the liked and own lists with the artist
// cabinet, and what an owner or a listener may do to a track.
#include <QImage>
#include <QJsonArray>
#include <QSet>
#include <algorithm>

#include "Service.h"
#include "State.h"

namespace standin {

namespace {

constexpr qint64 kCoverMax = 5 * 1024 * 1024;  // bytes of one cover picture
constexpr int kTitleMax = 120;                 // characters of a title or artist line
constexpr int kWhyMax = 2000;                  // characters of a complaint
constexpr int kHideAfter = 3;                  // complaints after which a track is hidden

// Both sides of a comparison must go through this for search to ignore case.
QString folded(const QString& s) { return s.toCaseFolded(); }

}  // namespace

// The same search for const methods such as albumRec(), which may not hand out a track that can be
// changed.
const MusicTrack* MusicWorld::track(const QString& id) const {
  for (const MusicTrack& t : tracks)
    if (t.id == id) return &t;
  return nullptr;
}

// The pointer aims into albums and must not be kept across adding or erasing one.
MusicAlbum* MusicWorld::album(const QString& id) {
  for (MusicAlbum& a : albums)
    if (a.id == id) return &a;
  return nullptr;
}

// A hidden track stays visible to its owner alone. The test for an empty owner keeps a viewer with
// an empty key from passing as the owner of catalogue tracks.
bool MusicWorld::visible(const MusicTrack& t, const QString& viewer) const {
  return !t.hid || (!t.owner.isEmpty() && t.owner == viewer);
}

// Keeps three things in step: the viewer's rating, the track's like count and the viewer's liked
// list. Change ratings through here, or they drift apart.
void MusicWorld::rate(const QString& viewer, MusicTrack& t, int me) {
  int& was = rating[viewer][t.id];
  // The count moves only when a like begins or ends: going from 1 to -1 takes one off, while going
  // from 0 to -1 changes nothing.
  if (was == 1 && me != 1) --t.likes;
  if (was != 1 && me == 1) ++t.likes;
  was = me;
  std::vector<QString>& order = likedOrder[viewer];
  // Removed before it is inserted, so an id stands in the list once and the latest like comes
  // first.
  order.erase(std::remove(order.begin(), order.end(), t.id), order.end());
  if (me == 1) order.insert(order.begin(), t.id);
}

// Totals and ids cover only the tracks this viewer may see, so one album can have different
// numbers for different viewers. An n of 0 tells search() and artist() to leave the album out.
QJsonObject MusicWorld::albumRec(const MusicAlbum& a, const QString& viewer) const {
  int n = 0, dur = 0, cv = 0;
  qint64 plays = 0;
  QString cvt;
  // The choice is written by albumSave() and may be an empty string, which then matches no track
  // and leaves the first track with a cover.
  const auto chosen = albumCover.find(a.id);
  const QString pick = chosen != albumCover.end() ? chosen->second : QString();
  QJsonArray ids;
  for (const QString& id : a.ids) {
    const MusicTrack* t = track(id);
    if (!t || !visible(*t, viewer)) continue;
    ++n;
    dur += t->secs;
    plays += t->plays;
    ids.append(id);
    // The cover its builder chose, else its first track's that has one.
    if (t->cv > 0 && (cvt.isEmpty() || (t->id == pick && cvt != pick))) cvt = t->id, cv = t->cv;
  }
  // No visible track has a cover of its own: the first one is still named, with cv left at 0.
  if (cvt.isEmpty() && !ids.isEmpty()) cvt = ids.first().toString();
  return {{"id", a.id},     {"title", a.title}, {"artist", a.artist},
          {"n", n},         {"dur", dur},       {"cvt", cvt},
          {"cv", cv},       {"plays", plays},   {"mine", !a.owner.isEmpty() && a.owner == viewer},
          {"off", a.off},   {"ids", ids}};
}

// Adds up the visible tracks that share one key. An unknown key is not an error here; it gives n
// of 0, which callers read as "no such artist".
QJsonObject MusicWorld::groupRec(const QString& key, const QString& viewer) const {
  QString name;
  bool off = false;
  int n = 0;
  qint64 plays = 0, likes = 0;
  QJsonArray covers;
  QJsonObject cvs;
  for (const MusicTrack& t : tracks) {
    if (t.key != key || !visible(t, viewer)) continue;
    // The first visible track lends its artist line as the name of the group.
    if (name.isEmpty()) name = t.artist, off = t.off;
    ++n;
    plays += t.plays;
    likes += t.likes;
    // Up to four covers, with the cv of each kept under its track id.
    if (t.cv > 0 && covers.size() < 4) {
      covers.append(t.id);
      cvs[t.id] = t.cv;
    }
  }
  // An account's key is "u:" and its pub. Its stage name replaces the line taken from a track,
  // since the owner may edit that line on each track separately.
  for (const auto& [pub, stageName] : stage)
    if (key == QStringLiteral("u:") + pub) name = stageName;
  return {{"key", key},     {"name", name},     {"off", off},  {"n", n},
          {"plays", plays}, {"likes", likes},   {"covers", covers}, {"cv", cvs}};
}

// Distinct keys in the order their first tracks come. Visibility is not considered, so a key may
// turn out to have no tracks for a given viewer.
QStringList MusicWorld::artistKeys() const {
  QStringList keys;
  for (const MusicTrack& t : tracks)
    if (!t.key.isEmpty() && !keys.contains(t.key)) keys << t.key;
  return keys;
}

// A like weighs as much as ten plays: 100 plays with 5 likes score 150 and stand above 140 plays
// with none. Equal scores keep the order of tracks.
std::vector<const MusicTrack*> MusicWorld::chart(const QString& viewer) const {
  std::vector<const MusicTrack*> out;
  for (const MusicTrack& t : tracks)
    if (visible(t, viewer)) out.push_back(&t);
  std::stable_sort(out.begin(), out.end(),
                   [](auto* a, auto* b) { return a->plays + 10 * a->likes > b->plays + 10 * b->likes; });
  return out;
}

// Needs the tracks from seedMusic() and the demo person already in place. Without that person, or
// with fewer than 20 tracks, only the catalogue albums and compilations are made.
void seedMusicLib(State& s) {
  MusicWorld& w = s.music;
  // The catalogue's albums, in the order their first tracks come.
  for (const MusicTrack& t : w.tracks) {
    if (t.albumId.isEmpty()) continue;
    // Looked up anew for each track, because adding an album may move the others in memory.
    MusicAlbum* a = w.album(t.albumId);
    if (!a) {
      w.albums.push_back({t.albumId, t.album, t.artist, t.key, QString(), t.off, {}});
      a = &w.albums.back();
    }
    a->ids << t.id;
  }
  // Two artists also have a compilation of their most played tracks (a
  // track may stand in two albums).
  for (const auto& [key, title] : {std::pair<QString, QString>{"dozhd", "Лучшее"}, {"gorod", "Ночные записи"}}) {
    std::vector<const MusicTrack*> mine;
    for (const MusicTrack& t : w.tracks)
      if (t.key == key) mine.push_back(&t);
    // An artist with fewer than two tracks gets no compilation.
    if (mine.size() < 2) continue;
    std::stable_sort(mine.begin(), mine.end(), [](auto* a, auto* b) { return a->plays > b->plays; });
    // After the sort the front is the most played track, which lends the artist line and the off
    // flag. For the key "dozhd" the id becomes "al-dozhd-best".
    MusicAlbum a{QStringLiteral("al-") + key + QStringLiteral("-best"), title, mine.front()->artist, key, QString(), mine.front()->off, {}};
    for (std::size_t i = 0; i < mine.size() && i < 4; ++i) a.ids << mine[i]->id;
    w.albums.push_back(a);
  }

  // The demo account is a small artist: three uploads (one hidden after
  // complaints, one with a complaint), an album of two of them, two likes.
  const Person* me = s.person(s.mePub);
  if (!me || w.tracks.size() < 20) return;
  const QString stageName = me->name;
  const QString key = QStringLiteral("u:") + me->pub;
  // Having a stage name is what makes an account an artist: home() and mine() both test for this
  // entry.
  w.stage[me->pub] = stageName;
  const struct {
    const char* title;
    const char* src;
    qint64 plays;
  } own[] = {{"Первый снег", "m05", 132}, {"Дорога домой", "m12", 57}, {"Черновик", "m20", 3}};
  for (const auto& o : own) {
    const MusicTrack* src = w.track(QString::fromLatin1(o.src));
    if (!src) continue;
    MusicTrack t;
    t.id = QStringLiteral("u") + QString::number(w.nextId++);
    t.key = key;
    t.artist = stageName;
    t.title = QString::fromUtf8(o.title);
    // Length and cover number are copied so that the record agrees with the audio and picture that
    // file() will borrow through src.
    t.secs = src->secs;
    t.cv = src->cv;
    t.plays = o.plays;
    t.owner = me->pub;
    t.src = src->id;
    // Adding a track may move the others and leave the src pointer dangling, so everything needed
    // from it has been copied by now.
    w.tracks.push_back(t);
  }
  const std::size_t n = w.tracks.size();
  // The last upload gets the state that kHideAfter complaints lead to. The hid flag is set by hand
  // because only trackAct() derives it from the number of reporters.
  w.tracks[n - 1].hid = true;
  w.tracks[n - 1].reporters = {"seed:a", "seed:b", "seed:c"};
  w.tracks[n - 2].reporters = {"seed:a"};
  w.albums.push_back({QStringLiteral("ab") + QString::number(w.nextId++), QStringLiteral("Демо"), stageName, key, me->pub, false,
                      {w.tracks[n - 3].id, w.tracks[n - 2].id}});
  // rate() puts the newest like first, so m01 ends up ahead of m10 in the liked list.
  for (const char* id : {"m10", "m01"})
    if (MusicTrack* t = w.track(QString::fromLatin1(id))) w.rate(me->pub, *t, 1);
}

namespace {

QJsonArray trackRecs(const MusicWorld& w, const std::vector<const MusicTrack*>& ts, const QString& viewer) {
  QJsonArray a;
  for (const MusicTrack* t : ts) a.append(w.rec(*t, viewer));
  return a;
}

QString queryValue(const Req& r, const char* key) {
  return r.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// A track matches by title or artist line and the list stops at 50; artists and albums have no
// such cap.
Reply search(MusicWorld& w, const Req& r) {
  const QString q = folded(queryValue(r, "q").trimmed());
  QJsonArray items, artists, albums;
  // Every string contains the empty one, so without this return a blank query would match
  // everything.
  if (q.isEmpty()) return Reply::json({{"items", items}, {"artists", artists}, {"albums", albums}});
  for (const MusicTrack& t : w.tracks) {
    if (items.size() >= 50) break;
    if (!w.visible(t, r.viewer)) continue;
    if (folded(t.title).contains(q) || folded(t.artist).contains(q)) items.append(w.rec(t, r.viewer));
  }
  for (const QString& k : w.artistKeys()) {
    const QJsonObject g = w.groupRec(k, r.viewer);
    // Drops artists whose tracks are all hidden from this viewer.
    if (g["n"].toInt() > 0 && folded(g["name"].toString()).contains(q)) artists.append(g);
  }
  for (const MusicAlbum& a : w.albums) {
    if (!folded(a.title).contains(q) && !folded(a.artist).contains(q)) continue;
    const QJsonObject rec = w.albumRec(a, r.viewer);
    if (rec["n"].toInt() > 0) albums.append(rec);
  }
  return Reply::json({{"items", items}, {"artists", artists}, {"albums", albums}});
}

Reply artist(MusicWorld& w, const Req& r) {
  const QString key = queryValue(r, "k");
  const QJsonObject g = w.groupRec(key, r.viewer);
  // An artist with nothing visible is answered like one that does not exist, so hidden tracks do
  // not show through.
  if (key.isEmpty() || g["n"].toInt() == 0) return Reply::error(404, QStringLiteral("Исполнитель не найден"));
  std::vector<const MusicTrack*> ts;
  for (const MusicTrack& t : w.tracks)
    if (t.key == key && w.visible(t, r.viewer)) ts.push_back(&t);
  QJsonArray albums;
  for (const MusicAlbum& a : w.albums) {
    if (a.key != key) continue;
    const QJsonObject rec = w.albumRec(a, r.viewer);
    if (rec["n"].toInt() > 0) albums.append(rec);
  }
  return Reply::json({{"artist", g}, {"items", trackRecs(w, ts, r.viewer)}, {"albums", albums}});
}

Reply albumDoc(MusicWorld& w, const Req& r) {
  MusicAlbum* a = w.album(queryValue(r, "id"));
  if (!a) return Reply::error(404, QStringLiteral("Альбом не найден"));
  std::vector<const MusicTrack*> ts;
  // Follows the order of the album's own ids, not that of tracks, and steps over tracks the viewer
  // may not see, as albumRec() does.
  for (const QString& id : a->ids)
    if (const MusicTrack* t = w.track(id); t && w.visible(*t, r.viewer)) ts.push_back(t);
  return Reply::json({{"album", w.albumRec(*a, r.viewer)}, {"items", trackRecs(w, ts, r.viewer)}});
}

Reply liked(MusicWorld& w, const Req& r) {
  std::vector<const MusicTrack*> ts;
  // The list runs from the newest like to the oldest. A hidden track is only left out of the
  // answer; its like is kept and shows again if the track does.
  for (const QString& id : w.likedOrder[r.viewer])
    if (const MusicTrack* t = w.track(id); t && w.visible(*t, r.viewer)) ts.push_back(t);
  return Reply::json({{"items", trackRecs(w, ts, r.viewer)}, {"cabinet", false}});
}

Reply mine(MusicWorld& w, const Req& r) {
  std::vector<const MusicTrack*> ts;
  qint64 plays = 0, likes = 0;
  QSet<QString> ids;
  // Newest first. Visibility is not tested, since an owner sees hidden tracks too.
  for (auto it = w.tracks.rbegin(); it != w.tracks.rend(); ++it) {
    if (it->owner.isEmpty() || it->owner != r.viewer) continue;
    ts.push_back(&*it);
    plays += it->plays;
    likes += it->likes;
    ids.insert(it->id);
  }
  // Listeners: the accounts that like at least one of these tracks.
  int fans = 0;
  // Each account counts once however many of the tracks it likes, which is what the break is for,
  // and the owner's own likes do not count.
  for (const auto& [viewer, rated] : w.rating) {
    if (viewer == r.viewer) continue;
    for (const auto& [id, me] : rated)
      if (me == 1 && ids.contains(id)) {
        ++fans;
        break;
      }
  }
  QJsonArray albums;
  for (const MusicAlbum& a : w.albums)
    if (!a.owner.isEmpty() && a.owner == r.viewer) albums.append(w.albumRec(a, r.viewer));
  const auto stage = w.stage.find(r.viewer);
  QJsonObject doc{{"items", trackRecs(w, ts, r.viewer)}, {"cabinet", stage != w.stage.end()}, {"albums", albums}};
  // The name and totals go only to accounts with a stage name; others get the lists and cabinet
  // set to false.
  if (stage != w.stage.end()) {
    doc["name"] = stage->second;
    doc["stats"] = QJsonObject{{"tracks", int(ts.size())}, {"plays", plays}, {"likes", likes}, {"fans", fans}};
  }
  return Reply::json(doc);
}

// The id must not be a reference to the id field of a track in w.tracks: the first erase moves or
// destroys it, and the steps after it would work with the wrong id. trackAct() passes its own
// copy.
void dropTrack(MusicWorld& w, const QString& id) {
  w.tracks.erase(std::remove_if(w.tracks.begin(), w.tracks.end(), [&](const MusicTrack& t) { return t.id == id; }),
                 w.tracks.end());
  for (MusicAlbum& a : w.albums) a.ids.removeAll(id);
  // An album left with no tracks goes with its last one.
  w.albums.erase(std::remove_if(w.albums.begin(), w.albums.end(), [](const MusicAlbum& a) { return a.ids.isEmpty(); }),
                 w.albums.end());
  // The wave holds ids, not tracks, so the id has to be taken out here as well or it would keep a
  // place in the order.
  w.waveOrder.erase(std::remove(w.waveOrder.begin(), w.waveOrder.end(), id), w.waveOrder.end());
  for (auto& [viewer, rated] : w.rating) rated.erase(id);
  for (auto& [viewer, order] : w.likedOrder) order.erase(std::remove(order.begin(), order.end(), id), order.end());
  // These are the keys MusicWorld::file() builds, the id and the extension.
  w.files.remove(id + QStringLiteral(".jpg"));
  w.files.remove(id + QStringLiteral(".mp3"));
}

// "edit", "report" and "del"; nothing for the player's own acts.
std::optional<Reply> trackAct(MusicWorld& w, const Req& r) {
  const QString a = r.json.value("act").toString();
  if (a != u"edit" && a != u"report" && a != u"del") return std::nullopt;
  const QString id = r.json.value("id").toString();
  MusicTrack* t = w.track(id);
  // A hidden track looks missing to everyone but its owner.
  if (!t || !w.visible(*t, r.viewer)) return Reply::error(404, QStringLiteral("Трек не найден"));
  const bool own = !t->owner.isEmpty() && t->owner == r.viewer;
  if (a == u"report") {
    if (own) return Reply::error(400, QStringLiteral("На свой трек пожаловаться нельзя"));
    const QString why = r.json.value("why").toString();
    if (why.size() > kWhyMax) return Reply::error(400, QStringLiteral("Слишком длинная жалоба"));
    // An account is listed once, so repeated complaints from one listener cannot hide a track by
    // themselves. The text below is kept each time.
    if (!t->reporters.contains(r.viewer)) t->reporters << r.viewer;
    w.complaints.push_back({r.viewer, id, why});
    if (t->reporters.size() >= kHideAfter) t->hid = true;
    return Reply::json({{"ok", true}});
  }
  if (!own) return Reply::error(403, QStringLiteral("Это не твой трек"));
  if (a == u"del") {
    // The pointer t is dead after this call, so nothing may read the track any more.
    dropTrack(w, id);
    return Reply::json({{"ok", true}});
  }
  const QString title = r.json.value("title").toString().trimmed();
  const QString line = r.json.value("artist").toString().trimmed();
  if (title.isEmpty() || line.isEmpty()) return Reply::error(400, QStringLiteral("Нужны название и исполнитель"));
  if (title.size() > kTitleMax || line.size() > kTitleMax)
    return Reply::error(400, QStringLiteral("Слишком длинно: до %1 символов").arg(kTitleMax));
  QStringList names;
  // Blank parts are skipped: "A, , B" gives the names A and B and the artist line "A, B".
  for (const QString& part : line.split(u','))
    if (!part.trimmed().isEmpty()) names << part.trimmed();
  // A line of commas alone passes the emptiness test above but leaves no names.
  if (names.isEmpty()) return Reply::error(400, QStringLiteral("Нужны название и исполнитель"));
  t->title = title;
  t->names = names;
  t->artist = names.join(QStringLiteral(", "));
  return Reply::json({{"ok", true}, {"track", w.rec(*t, r.viewer)}});
}

Reply cover(MusicWorld& w, const Req& r, const QString& id) {
  MusicTrack* t = w.track(id);
  if (!t || !w.visible(*t, r.viewer)) return Reply::error(404, QStringLiteral("Трек не найден"));
  if (t->owner.isEmpty() || t->owner != r.viewer) return Reply::error(403, QStringLiteral("Это не твой трек"));
  if (r.body.isEmpty()) return Reply::error(400, QStringLiteral("Пустой файл"));
  if (r.body.size() > kCoverMax) return Reply::error(413, QStringLiteral("Обложка больше 5 МБ"));
  QImage img;
  // Decoding only proves that this is a picture; the bytes are stored as they came.
  if (!img.loadFromData(r.body)) return Reply::error(415, QStringLiteral("Это не картинка"));
  // Stored under the track's own id, where file() looks before it follows src, so it takes the
  // place of a borrowed cover.
  w.files.insert(id + QStringLiteral(".jpg"), r.body);
  // Tells clients that the cover is a new one, and a number above 0 lets albumRec() and groupRec()
  // pick this track for their covers.
  ++t->cv;
  return Reply::json({{"ok", true}, {"track", w.rec(*t, r.viewer)}});
}

// Deleting an album; creating and editing are someone else's route.
std::optional<Reply> albumAct(MusicWorld& w, const Req& r) {
  if (r.json.value("act").toString() != u"del") return std::nullopt;
  const QString id = r.json.value("id").toString();
  // Searches for an iterator instead of calling album(), because erase() needs one.
  const auto it = std::find_if(w.albums.begin(), w.albums.end(), [&](const MusicAlbum& a) { return a.id == id; });
  if (it == w.albums.end()) return Reply::error(404, QStringLiteral("Альбом не найден"));
  if (it->owner.isEmpty() || it->owner != r.viewer) return Reply::error(403, QStringLiteral("Это не твой альбом"));
  // Only the album goes; its tracks stay in the account's list.
  w.albums.erase(it);
  return Reply::json({{"ok", true}});
}

}  // namespace

// An empty result means "not mine" and lets the caller try another route. That is how plays and
// likes get through to musicRoute() and album creation to musicUpRoute().
std::optional<Reply> musicLibRoute(State& s, Req& r) {
  if (r.seg.value(2) != u"music") return std::nullopt;
  MusicWorld& w = s.music;
  const QStringList rest = r.seg.mid(3);
  const QString what = rest.value(0);
  const bool post = r.method == u"POST";
  // The plain reads have no further path parts; their arguments come in the query.
  if (rest.size() == 1 && !post) {
    if (what == u"search") return search(w, r);
    if (what == u"artist") return artist(w, r);
    if (what == u"album") return albumDoc(w, r);
    if (what == u"liked") return liked(w, r);
    if (what == u"mine") return mine(w, r);
  }
  if (what == u"act" && post) return trackAct(w, r);
  if (what == u"album" && rest.size() == 1 && post) return albumAct(w, r);
  if (what == u"cover" && rest.size() == 2 && post) return cover(w, r, rest[1]);
  return std::nullopt;
}

}  // namespace standin
