#pragma once
// The music catalogue of the demo world: 64 tracks of eight artists (albums
// and singles) made by scripts/gen-music from music/catalogue.tsv, each
// user's ratings, the personal wave, listen and skip reports, and one track
// whose stream breaks off part way (the app must move on from it).
//
// The library on top of it (ApiMusicLib.cpp): albums as records of their
// own (the catalogue's, compilations, and the ones people build), tracks
// people uploaded, artist cabinets, complaints, search.
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace standin {

struct MusicTrack {
  QString id, key, artist, albumId, album, title;
  bool off = false;
  int secs = 0;
  int cv = 0;
  qint64 plays = 0, likes = 0;
  // The library's side of a track.
  QString owner;         // the account that uploaded it; empty for the catalogue
  QStringList names;     // every artist's name when there are several
  QString src;           // the catalogue track whose audio it plays, if any
  bool hid = false;      // hidden by the moderators: only its owner sees it
  QStringList reporters; // who complained, each once
};

struct MusicAlbum {
  QString id, title, artist, key;
  QString owner;  // the account that built it; empty for the catalogue's
  bool off = false;
  QStringList ids;  // track ids in album order
};

struct MusicWorld {
  std::vector<MusicTrack> tracks;  // in upload order: the last is the newest
  QString dir;                     // where the audio and covers are
  QString broken;                  // the id whose stream breaks off
  double brokenAt = 0.4;           // ... after this share of its bytes
  std::vector<QString> waveOrder;  // the order the wave deals tracks in
  std::map<QString, std::map<QString, int>> rating;  // viewer -> id -> 1 / -1
  std::map<QString, qint64> waveDealt;                // viewer -> tracks dealt so far
  struct Report {
    QString viewer, act, id;
  };
  std::vector<Report> reports;  // plays, skips, likes and dislikes, in order
  QHash<QString, QByteArray> files;  // read once; uploads and new covers land here too

  std::vector<MusicAlbum> albums;                       // catalogue first, then built ones
  std::map<QString, QString> stage;                     // account -> artist name (its cabinet)
  std::map<QString, std::vector<QString>> likedOrder;   // viewer -> liked ids, newest first
  struct Complaint {
    QString viewer, id, why;
  };
  std::vector<Complaint> complaints;
  qint64 nextId = 1;  // for new tracks ("u1", ...) and albums ("ab1", ...)
  // Uploads (ApiMusicUp.cpp): how many each account made today, of the daily allowance.
  static constexpr int kDailyUploads = 20;
  std::map<QString, int> uploadsToday;
  std::map<QString, QString> albumCover;  // album id -> the track whose cover its builder chose

  MusicTrack* track(const QString& id);
  const MusicTrack* track(const QString& id) const;
  MusicAlbum* album(const QString& id);
  QJsonObject rec(const MusicTrack& t, const QString& viewer) const;
  // Sets the viewer's rating of a track (1, -1 or 0), moving the track's
  // likes and its place in the viewer's liked list.
  void rate(const QString& viewer, MusicTrack& t, int me);
  // Whether the viewer may see the track (hidden ones only by their owner).
  bool visible(const MusicTrack& t, const QString& viewer) const;
  // An album's record as the viewer sees it (counts over the tracks it can
  // see; the cover of its first track that has one).
  QJsonObject albumRec(const MusicAlbum& a, const QString& viewer) const;
  // An artist's record: track count, plays and likes summed, up to four covers.
  QJsonObject groupRec(const QString& key, const QString& viewer) const;
  // Artist keys in catalogue order.
  QStringList artistKeys() const;
  // The chart: visible tracks by plays, a like counting as ten plays.
  std::vector<const MusicTrack*> chart(const QString& viewer) const;
  // The file's bytes ("mp3" or "jpg"); empty when it is not there.
  QByteArray file(const QString& id, const char* ext);
};

// Reads the catalogue and finds the generated files (KELVO_STANDIN_MUSIC, or
// the build's folder).
void seedMusic(MusicWorld& w);

class State;
struct Req;
struct Reply;

// "/api/mod/music/...": the home document, the wave, reports and ratings,
// audio with byte ranges, covers. Nothing when the path is not music's.
std::optional<Reply> musicRoute(State& s, Req& r);

// "/api/mod/music/up", "/api/mod/music/album" create and edit
// (ApiMusicUp.cpp): uploads of tracks within the size, length and daily
// limits, albums built from own tracks. `once` serves a request id once.
std::optional<Reply> musicUpRoute(State& s, Req& r, const std::function<Reply(const std::function<Reply()>&)>& once);

// The library (ApiMusicLib.cpp): albums and compilations from the
// catalogue, a few tracks and an artist cabinet for the demo account.
void seedMusicLib(State& s);

// "/api/mod/music/...": search, artist, album, liked and own lists, track
// edits, reports and deletions, new covers, album deletion. Nothing for
// other paths (album creation and editing are not here).
std::optional<Reply> musicLibRoute(State& s, Req& r);

}  // namespace standin
