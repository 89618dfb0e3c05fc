#pragma once
// How many bytes this process has read so far (the kernel's count of read
// calls): shows that a file was refused without being read.
#include <QByteArray>
#include <QFile>

namespace testsupport {

inline qint64 bytesRead() {
  QFile io("/proc/self/io");
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : io.readAll().split('\n'))
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  return -1;
}

}  // namespace testsupport
