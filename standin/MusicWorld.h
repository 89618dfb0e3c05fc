#pragma once
// The music catalogue of the demo world: 64 tracks of eight artists (albums
// and singles) made by scripts/gen-music from music/catalogue.tsv, each
// user's ratings, the personal wave, listen and skip reports, and one track
// whose stream breaks off part way (the app must move on from it).
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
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
  QHash<QString, QByteArray> files;  // read once

  MusicTrack* track(const QString& id);
  QJsonObject rec(const MusicTrack& t, const QString& viewer) const;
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

}  // namespace standin
