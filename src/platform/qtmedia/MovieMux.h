#pragma once
// Puts a round video's picture and its sound, recorded apart (the picture by
// Qt Multimedia, the sound on a record stream of our own), into one MPEG-4
// movie. Both are copied as they are, packet for packet: nothing is encoded
// again.
#include <QString>

namespace qtmedia {

struct MuxResult {
  enum Kind {
    Both,     // the movie has the picture and the sound
    Picture,  // the sound was missing or unreadable: the movie has the picture alone
    Failed,   // no movie: the picture could not be read or the movie not written
  };
  Kind kind = Failed;
  QString why;  // what went wrong (Picture, Failed); empty for Both
  bool ok() const { return kind != Failed; }
};

// Writes `outPath` (over whatever is there) from the first video stream of
// `videoPath` and the first audio stream of `audioPath`. `soundAtMs` is where
// the sound's first sample falls on the picture's clock, from the picture's
// first frame: a positive value delays the sound, a negative one drops the
// sound heard before the picture began. The movie ends with the shorter of
// the two. On Failed no file is left at `outPath`.
MuxResult muxMovie(const QString& videoPath, const QString& audioPath, const QString& outPath, qint64 soundAtMs = 0);

}  // namespace qtmedia
