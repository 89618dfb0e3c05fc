#pragma once
// Temporary files that must not outlive the app, kept where only the user can
// read them: every one lives in the app's own folder under the system's
// temporary directory (made fresh for this run with an unguessable name,
// mode 0700; the files in it 0600). Recordings in progress and private copies
// of picked files are tracked here and removed when the app quits, whatever
// the screen holding them was doing. Removal failures are ignored.
#include <QString>

namespace platform::TempFiles {
// The app's folder, made on first use (and again when the system's temporary
// directory changes or the folder was removed); empty when it cannot be made.
QString dir();
// A new empty file in that folder, readable and writable by the user alone,
// named `<stem><random>.<ext>`; tracked. Empty when it cannot be made.
QString create(const QString& stem, const QString& ext);
void track(const QString& path);
// Removes the file now and forgets it.
void remove(const QString& path);
// Forgets the file without removing it (its new owner removes it).
void release(const QString& path);
// Removes every tracked file, and the folder when nothing else is left in it
// (run at aboutToQuit and at exit).
void removeAll();
}  // namespace platform::TempFiles
