#include "platform/TempFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::TempFiles {

namespace {
struct Store {
  QMutex mutex;
  QSet<QString> files;
  QString dir;     // this run's folder, once made
  QString parent;  // the temporary directory it was made in
};
// Never destroyed: the exit handler below runs after function-local statics
// made later than its registration are gone, and must still find these.
Store& store() {
  static auto* s = new Store;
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

// mkdtemp makes the folder with mode 0700 and a name nobody could have
// prepared for us; an existing folder of that name is never reused.
QString makeDir(const QString& parent) {
  QByteArray tmpl = QFile::encodeName(QDir(parent).filePath(QStringLiteral("kelvo-XXXXXX")));
  if (!::mkdtemp(tmpl.data())) return {};
  return QFile::decodeName(tmpl);
}

// Whether `d` is still our private folder: a directory (not a link) of ours
// that nobody else may enter.
bool stillOurs(const QString& d) {
  struct stat st {};
  if (::lstat(QFile::encodeName(d).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QString dirLocked(Store& s) {
  const QString parent = QDir::tempPath();
  if (s.dir.isEmpty() || s.parent != parent || !stillOurs(s.dir)) {
    s.dir = makeDir(parent);
    s.parent = parent;
  }
  return s.dir;
}
}  // namespace

QString dir() {
  Store& s = store();
  QMutexLocker l(&s.mutex);
  hookQuit();
  return dirLocked(s);
}

QString create(const QString& stem, const QString& ext) {
  Store& s = store();
  QMutexLocker l(&s.mutex);
  hookQuit();
  const QString d = dirLocked(s);
  if (d.isEmpty()) return {};
  const QString suffix = ext.isEmpty() ? QString() : u'.' + ext;
  QByteArray tmpl = QFile::encodeName(QDir(d).filePath(stem + QStringLiteral("XXXXXX") + suffix));
  // mkstemps creates the file exclusively with mode 0600.
  const int fd = ::mkstemps(tmpl.data(), int(QFile::encodeName(suffix).size()));
  if (fd < 0) return {};
  ::close(fd);
  const QString path = QFile::decodeName(tmpl);
  s.files.insert(path);
  return path;
}

void track(const QString& path) {
  Store& s = store();
  QMutexLocker l(&s.mutex);
  hookQuit();
  s.files.insert(path);
}

void remove(const QString& path) {
  {
    Store& s = store();
    QMutexLocker l(&s.mutex);
    s.files.remove(path);
  }
  QFile::remove(path);
}

void release(const QString& path) {
  Store& s = store();
  QMutexLocker l(&s.mutex);
  s.files.remove(path);
}

void removeAll() {
  QSet<QString> all;
  QString d;
  {
    Store& s = store();
    QMutexLocker l(&s.mutex);
    all.swap(s.files);
    d = s.dir;
  }
  for (const QString& p : all) QFile::remove(p);
  // rmdir leaves a folder that still holds a file someone took over.
  if (!d.isEmpty()) QDir().rmdir(d);
}

}  // namespace platform::TempFiles
