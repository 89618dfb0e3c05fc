// A user's audio file is outside input: arbitrary bytes go through the tag
// reader of every kind (title, artist, album, year, embedded cover) and
// FFmpeg's probe, as the upload sheet hands them over. The first byte picks
// the kind the file's name would claim.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "AudioRead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kinds[] = {"mp3", "m4a", "flac", "ogg", "wav", "mp3"};
  const QString ext = QString::fromLatin1(kinds[data[0] % 6]);
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  const music::audiofile::Tags t = music::audiofile::readTags(bytes, ext);
  const music::audiofile::Probe p = music::audiofile::probe(bytes);
  // Use what came out, so nothing is optimised away.
  volatile qsizetype sink = t.title.size() + t.artist.size() + t.album.size() + t.cover.size() + t.year;
  volatile double d = p.dur;
  (void)sink;
  (void)d;
  return 0;
}
