#pragma once
// Looking inside a user's audio file: its tags (title, artist, album, year),
// its embedded cover, its duration and whether it can be played at all.
//
// Tags and covers come from TagLib (MP3, M4A, FLAC, Ogg Vorbis, WAV); the
// duration and the playability check from FFmpeg's libavformat/libavcodec,
// the libraries the player already decodes with. Everything is read from
// the bytes in memory: no temporary copy is written, so nothing is ever left
// behind in the temporary directory.
//
// The file is outside input: any bytes give an answer (empty tags, no
// duration, not playable), never a crash. These functions keep no state and
// are safe on any thread; the app calls them off the main thread.
//
// Built twice from one source: as the module libkelvo_audiofile.so that the
// app loads on the first upload (music/AudioFile.h), so TagLib and FFmpeg stay
// off the start-up path, and as a static library for tests, fuzzing and
// benchmarks.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace music::audiofile {

struct Tags {
  QString title, artist, album;
  int year = 0;      // 0: none
  QByteArray cover;  // the embedded front picture as stored (JPEG or PNG); empty: none
};

struct Probe {
  double dur = 0;         // seconds; 0 when the file gives none
  bool playable = false;  // an audio stream FFmpeg has a decoder for
};

// The tags of a file of this kind (its lower-case extension: mp3, m4a, flac,
// ogg, wav); empty for other kinds.
Tags readTags(const QByteArray& data, const QString& ext);
// The duration and playability, by FFmpeg's own probing of the bytes.
Probe probe(const QByteArray& data);

// What the upload sheet reads from a picked file.
struct Limits {
  qint64 maxBytes = 26214400;  // 25 MiB; exactly this passes
  double maxSecs = 600;        // exactly this passes
  QStringList exts{QStringLiteral("mp3"), QStringLiteral("m4a")};
};

struct File {
  enum Status { Ok, BadType, Unreadable, TooBig, TooLong } status = Unreadable;
  QByteArray data;
  QString fname;  // the last path component
  QString ext;    // lower case
  Probe probe;
  Tags tags;
};

// Reads the file at `path`: the kind by its extension, the size from the
// file system before a byte of it is read (a file over the limit is never
// taken into memory), then the bytes, the duration and the tags.
File read(const QString& path, const Limits& limits);

}  // namespace music::audiofile
