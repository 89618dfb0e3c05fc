// The music routes of the stand-in (see MusicWorld.h).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <algorithm>

#include "Service.h"
#include "State.h"

// The catalogue lives in the static library's resources, which need this.
static void initMusicResources() { Q_INIT_RESOURCE(music); }

namespace standin {

// Linear search by id. The pointer aims into tracks itself, so drop it once a track is added or
// removed, and look the id up again.
MusicTrack* MusicWorld::track(const QString& id) {
  for (MusicTrack& t : tracks)
    if (t.id == id) return &t;
  return nullptr;
}

// The record depends on who asks: me is the viewer's own rating (1, -1 or 0) and mine says whether
// they own the track.
QJsonObject MusicWorld::rec(const MusicTrack& t, const QString& viewer) const {
  int me = 0;
  // Looked up with find because this method is const; a viewer or track without a rating reads as
  // 0.
  if (auto v = rating.find(viewer); v != rating.end())
    if (auto i = v->second.find(t.id); i != v->second.end()) me = i->second;
  // Tracks read from the catalogue carry no names list, so their artists array holds the single
  // artist line.
  const QStringList names = t.names.isEmpty() ? QStringList{t.artist} : t.names;
  return {{"id", t.id},       {"title", t.title},   {"artist", t.artist},
          {"artists", QJsonArray::fromStringList(names)},
          {"key", t.key},     {"dur", t.secs},      {"cv", t.cv},         {"plays", t.plays},
          {"likes", t.likes}, {"me", me},           {"mine", !t.owner.isEmpty() && t.owner == viewer},
          {"off", t.off},     {"hid", t.hid},       {"reports", int(t.reporters.size())}};
}

// Bytes come from the files cache first, then from the track named by src, then from disk. Because
// the cache is asked first, an uploaded cover stored under a track's own id wins over the borrowed
// one. An empty result means there is no such file.
QByteArray MusicWorld::file(const QString& id, const char* ext) {
  const QString key = id + u'.' + QLatin1String(ext);
  if (auto it = files.constFind(key); it != files.constEnd()) return *it;
  // A seeded own track borrows a catalogue track's audio and cover.
  if (const MusicTrack* t = track(id); t && !t->src.isEmpty()) return file(t->src, ext);
  QFile f(QDir(dir).filePath(key));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  // Only a file that opened gets here, so a missing one is looked for again on the next request.
  files.insert(key, bytes);
  return bytes;
}

// Must run before seedMusicLib(), which groups these tracks into albums. The environment variable
// wins over the directory compiled in, and an unreadable catalogue leaves the world without
// tracks.
void seedMusic(MusicWorld& w) {
  w.dir = qEnvironmentVariable("KELVO_STANDIN_MUSIC");
#ifdef KELVO_STANDIN_MUSIC_DIR
  if (w.dir.isEmpty()) w.dir = QStringLiteral(KELVO_STANDIN_MUSIC_DIR);
#endif
  // Has to precede the open below, or the catalogue may not be found in a statically linked build.
  initMusicResources();
  QFile f(QStringLiteral(":/standin-music/catalogue.tsv"));
  if (!f.open(QIODevice::ReadOnly)) return;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QStringList c = QString::fromUtf8(line).split(u'\t');
    // The last column read is c[12], so a shorter row is dropped whole.
    if (c.size() < 13) continue;
    MusicTrack t;
    t.id = c[0];
    t.key = c[1];
    t.artist = c[2];
    t.off = c[3] == u"1";
    t.albumId = c[4];
    t.album = c[5];
    t.title = c[6];
    t.secs = c[7].toInt();
    t.cv = c[11].toInt();
    t.plays = c[12].toLongLong();
    // Integer division: 700 plays give 100 likes, and fewer than 7 plays give none.
    t.likes = t.plays / 7;
    w.tracks.push_back(t);
  }
  // The wave deals every track in a fixed shuffle; the broken one comes
  // fifth, so the demo meets it soon after pressing play.
  std::vector<QString> ids;
  for (const MusicTrack& t : w.tracks) ids.push_back(t.id);
  // With 20 tracks the indexes run 11, 8, 5 and so on. As 37 is prime, each track is dealt exactly
  // once as long as the number of tracks is not a multiple of 37.
  for (std::size_t i = 0; i < ids.size(); ++i) w.waveOrder.push_back(ids[(i * 37 + 11) % ids.size()]);
  if (w.waveOrder.size() > 5) w.broken = w.waveOrder[4];
}

namespace {

struct Range {
  qint64 from = 0, to = 0;  // inclusive
};

// "bytes=a-b", "bytes=a-" or "bytes=-n" of a body of `size` bytes; none when
// the header is absent or not understood (then the whole body is sent);
// from > to when it cannot be satisfied.
std::optional<Range> parseRange(const QByteArray& h, qint64 size) {
  // A comma means several ranges, which are not served in parts.
  if (!h.startsWith("bytes=") || h.contains(',')) return std::nullopt;
  const QByteArray wanted = h.mid(6).trimmed();
  const int dash = wanted.indexOf('-');
  if (dash < 0) return std::nullopt;
  bool ok1 = true, ok2 = true;
  const QByteArray a = wanted.left(dash), b = wanted.mid(dash + 1);
  if (a.isEmpty()) {
    const qint64 n = b.toLongLong(&ok2);
    if (!ok2 || n <= 0) return Range{1, 0};
    // A suffix longer than the body is cut to the whole of it: -5000 of 1000 bytes gives 0 to 999.
    return Range{std::max<qint64>(0, size - n), size - 1};
  }
  const qint64 from = a.toLongLong(&ok1);
  qint64 to = b.isEmpty() ? size - 1 : b.toLongLong(&ok2);
  if (!ok1 || !ok2 || from < 0) return std::nullopt;
  // An end past the body is allowed and pulled back, so 900-5000 of 1000 bytes becomes 900-999.
  to = std::min(to, size - 1);
  if (from >= size || to < from) return Range{1, 0};
  return Range{from, to};
}

// Sends the whole track, or status 206 with one slice when the request carries a usable range. A
// range that cannot be met gets 416 with the real size, so the player can ask again.
Reply fileReply(MusicWorld& w, Req& r, const QString& id) {
  const QByteArray all = w.file(id, "mp3");
  if (all.isEmpty()) return Reply::error(404, QStringLiteral("Файл не найден"));
  const qint64 size = all.size();
  Reply out = Reply::data(all, "audio/mpeg");
  out.headers.append(std::pair<QByteArray, QByteArray>("Accept-Ranges", "bytes"));
  qint64 from = 0;
  if (const auto range = parseRange(r.range, size)) {
    if (range->from > range->to) {
      Reply bad = Reply::error(416, QStringLiteral("Нет такого куска файла"));
      bad.headers.append(std::pair<QByteArray, QByteArray>("Content-Range", "bytes */" + QByteArray::number(size)));
      return bad;
    }
    from = range->from;
    out.status = 206;
    // Both ends are inclusive, hence the extra one: 0 to 99 is 100 bytes.
    out.body = all.mid(range->from, range->to - range->from + 1);
    out.headers.append(std::pair<QByteArray, QByteArray>(
        "Content-Range", "bytes " + QByteArray::number(range->from) + '-' + QByteArray::number(range->to) + '/' +
                             QByteArray::number(size)));
  }
  // The break sits at a fixed place in the file, while cutAt counts from the start of this body.
  // Were brokenAt 0.5 and the file 1000 bytes, a range from 300 would be cut after 200 bytes, and
  // one from 600 at 0.
  if (id == w.broken) out.cutAt = std::max<qint64>(0, qint64(size * w.brokenAt) - from);
  return out;
}

QJsonArray recs(const MusicWorld& w, const std::vector<const MusicTrack*>& ts, const QString& viewer) {
  QJsonArray a;
  for (const MusicTrack* t : ts) a.append(w.rec(*t, viewer));
  return a;
}

// Shows the next eight tracks of the wave without moving waveDealt, so a following wave() call
// starts from the same place.
Reply home(MusicWorld& w, const QString& viewer) {
  std::vector<const MusicTrack*> wave, chart = w.chart(viewer), fresh;
  const qint64 dealt = w.waveDealt[viewer];
  for (std::size_t i = 0; i < 8 && i < w.waveOrder.size(); ++i)
    if (const MusicTrack* t = w.track(w.waveOrder[(dealt + i) % w.waveOrder.size()])) wave.push_back(t);
  // The min keeps this from growing a short chart, which would pad it with null pointers that
  // recs() dereferences.
  chart.resize(std::min<std::size_t>(chart.size(), 10));
  // New tracks are appended to the end, so walking backwards gives the newest first.
  for (auto it = w.tracks.rbegin(); it != w.tracks.rend() && fresh.size() < 10; ++it)
    if (w.visible(*it, viewer)) fresh.push_back(&*it);

  QJsonArray artists, albums;
  for (const QString& k : w.artistKeys()) artists.append(w.groupRec(k, viewer));
  for (const MusicAlbum& a : w.albums)
    if (a.owner.isEmpty()) albums.append(w.albumRec(a, viewer));
  int liked = 0;
  // Ratings taken back stay in the map as 0 and dislikes as -1, so the size of the map would not
  // do as the count.
  for (const auto& [id, me] : w.rating[viewer]) liked += me == 1;
  const auto stage = w.stage.find(viewer);
  const bool artist = stage != w.stage.end();
  return Reply::json({{"wave", recs(w, wave, viewer)},
                      {"chart", recs(w, chart, viewer)},
                      {"fresh", recs(w, fresh, viewer)},
                      {"artists", artists},
                      {"albums", albums},
                      {"liked", liked},
                      {"me", QJsonObject{{"artist", artist},
                                         {"name", artist ? stage->second : QString()},
                                         {"left", std::max(0, MusicWorld::kDailyUploads - w.uploadsToday[viewer])},
                                         {"lim", MusicWorld::kDailyUploads},
                                         {"ban", false}}}});
}

Reply wave(MusicWorld& w, Req& r) {
  // A missing or unreadable n converts to 0 and so becomes 1.
  const int n = std::clamp(int(r.query.queryItemValue("n").toInt()), 1, 50);
  // Ids arrive percent-encoded and comma separated: split first, then decode.
  QSet<QString> seen;
  for (const QString& part : r.query.queryItemValue("seen", QUrl::FullyEncoded).split(u',', Qt::SkipEmptyParts))
    seen.insert(QUrl::fromPercentEncoding(part.toUtf8()));
  QJsonArray items;
  // A reference into the map, so that advancing it below is remembered for the viewer's next call.
  qint64& dealt = w.waveDealt[r.viewer];
  const qint64 size = qint64(w.waveOrder.size());
  // At most one full lap, so the loop ends even when everything has been seen. With an empty wave
  // it does not run at all, which also keeps the modulo from dividing by zero.
  for (qint64 i = 0; i < size && items.size() < n; ++i) {
    const QString& id = w.waveOrder[(dealt + i) % size];
    const MusicTrack* t = w.track(id);
    if (!t || seen.contains(id) || !w.visible(*t, r.viewer)) continue;
    items.append(w.rec(*t, r.viewer));
  }
  // This only ever grows; the modulo above wraps it, so the wave begins again after its last
  // place.
  dealt += items.size();
  return Reply::json({{"items", items}});
}

Reply act(MusicWorld& w, Req& r) {
  const QString a = r.json.value("act").toString();
  const QString id = r.json.value("id").toString();
  MusicTrack* t = w.track(id);
  if (!t) return Reply::error(404, QStringLiteral("Трек не найден"));
  // Read before rate() changes it, because like and dislike are toggles: a second like passes 0
  // and takes the first one back, while a like over a dislike replaces it.
  const int me = w.rating[r.viewer][id];
  if (a == u"play") {
    ++t->plays;
  } else if (a == u"skip") {
  } else if (a == u"like") {
    w.rate(r.viewer, *t, me == 1 ? 0 : 1);
  } else if (a == u"dislike") {
    w.rate(r.viewer, *t, me == -1 ? 0 : -1);
  } else {
    return Reply::error(400, QStringLiteral("Неизвестное действие"));
  }
  // Unknown acts have returned by now, so the log holds only the four known ones. For a skip this
  // entry is the sole effect.
  w.reports.push_back({r.viewer, a, id});
  return Reply::json({{"ok", true}, {"track", w.rec(*t, r.viewer)}});
}

}  // namespace

// Does not check that the path is a music one, so the caller must. It has to be asked after
// musicLibRoute(), because act() answers "edit", "report" and "del" with an error instead of
// passing them on.
std::optional<Reply> musicRoute(State& s, Req& r) {
  MusicWorld& w = s.music;
  const QStringList rest = r.seg.mid(3);
  const QString what = rest.value(0);
  const bool post = r.method == u"POST";
  if (what == u"home" && !post) return home(w, r.viewer);
  if (what == u"wave" && !post) return wave(w, r);
  if (what == u"act" && post) return act(w, r);
  if (what == u"file" && rest.size() == 2 && !post) return fileReply(w, r, rest[1]);
  if (what == u"cover" && rest.size() == 2 && !post) {
    const QByteArray jpg = w.file(rest[1], "jpg");
    if (jpg.isEmpty()) return Reply::error(404, QStringLiteral("Обложки нет"));
    return Reply::data(jpg, "image/jpeg");
  }
  return std::nullopt;
}

}  // namespace standin
