#pragma once
// Giving back the memory the media libraries' code takes once nothing plays.
//
// Qt Multimedia, its FFmpeg backend and the codecs' own libraries load with
// the first sound or video and stay loaded for the rest of the run. The
// pages of their code and constants a player touched (about 20 MiB after a
// few round videos) stay resident although nothing runs them until the next
// video. Those pages are unchanged copies of the library files: the process
// can let go of them, and the next use reads them back from the system's
// file cache, one page fault at a time.
#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;

namespace media {

// Lets go of the resident pages of the parts of shared objects that are
// never written (code, constants, symbol tables) for every object loaded
// (in load order) together with or after the first one whose file name is
// `first`, up to (not with) the first after it named `until`. Parts written
// since loading (data, and relocated data made read-only afterwards) are
// left alone, and so are objects whose code the loader patched. Returns the
// bytes of the ranges given up (resident or not); 0 when no loaded object is
// named `first`.
qint64 dropCleanPagesFrom(const QString& first, const QString& until = {});

// The media library's file name (platform/MediaLibrary.h): it and what it
// brings are what dropCleanPagesFrom lets go of for the media.
inline const QString kMediaLibraryName = QStringLiteral("libkelvo_qtmedia.so");

// Once the window has been still for `quietMs` and `busy` says no sound or
// video is in use, the media libraries' clean pages are let go (once per
// still spell, as the allocator is trimmed). Checked every second on a timer
// owned by `owner`.
void dropMediaPagesWhenIdle(QObject* owner, std::function<bool()> busy, qint64 quietMs = 2000);

}  // namespace media
