#pragma once
// Temporary files that must not outlive the app: recordings in progress are
// tracked here and removed when the app quits, whatever the screen holding
// them was doing. Removal failures are ignored.
#include <QString>

namespace platform::TempFiles {
void track(const QString& path);
// Removes the file now and forgets it.
void remove(const QString& path);
// Forgets the file without removing it (its new owner removes it).
void release(const QString& path);
// Removes every tracked file (run at aboutToQuit and at exit).
void removeAll();
}  // namespace platform::TempFiles
