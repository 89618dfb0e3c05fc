#include "platform/TempFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <cstdlib>

namespace platform::TempFiles {

namespace {
// Never destroyed: the exit handler below runs after function-local statics
// made later than its registration are gone, and must still find these.
QMutex& mutex() {
  static auto* m = new QMutex;
  return *m;
}
QSet<QString>& files() {
  static auto* s = new QSet<QString>;
  return *s;
}
void hookQuit() {
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  if (auto* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { removeAll(); });
  std::atexit([] { removeAll(); });
}
}  // namespace

void track(const QString& path) {
  QMutexLocker l(&mutex());
  hookQuit();
  files().insert(path);
}

void remove(const QString& path) {
  {
    QMutexLocker l(&mutex());
    files().remove(path);
  }
  QFile::remove(path);
}

void release(const QString& path) {
  QMutexLocker l(&mutex());
  files().remove(path);
}

void removeAll() {
  QSet<QString> all;
  {
    QMutexLocker l(&mutex());
    all.swap(files());
  }
  for (const QString& p : all) QFile::remove(p);
}

}  // namespace platform::TempFiles
