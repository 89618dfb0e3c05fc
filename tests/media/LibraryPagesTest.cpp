// Letting go of libraries' clean pages: what goes is only what the files
// give back, and everything loaded keeps working afterwards.
#include "media/LibraryPages.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QString>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Resident KiB of the mappings of the file named `name` with permissions
// `perms` (as /proc/self/smaps writes them).
long residentKib(const std::string& name, const std::string& perms) {
  std::ifstream f("/proc/self/smaps");
  std::string line;
  bool in = false;
  long kib = 0;
  while (std::getline(f, line)) {
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    if (first.find('-') != std::string::npos && first.back() != ':') {
      std::string offset, dev, inode, path;
      words >> offset >> dev >> inode >> path;
      const auto slash = path.rfind('/');
      in = second == perms && slash != std::string::npos && path.substr(slash + 1) == name;
    } else if (in && first == "Rss:") {
      kib += std::stol(second);
    }
  }
  return kib;
}

// Work through Qt Core and Gui, their code, constant tables and relocated
// pointers (virtual calls, strings, a painter), with a result to compare.
QString qtWork() {
  QImage img(64, 32, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(200, 40, 90, 180));
    p.drawEllipse(QRectF(3.5, 2.25, 50, 27));
  }
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  buf.write(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
  const QRegularExpression re(QStringLiteral("(\\d+)-(\\w+)"));
  const auto m = re.match(QStringLiteral("abc 42-ёжик"));
  return QStringLiteral("%1 %2 %3 %4").arg(qHash(buf.data())).arg(m.captured(1), m.captured(2)).arg(QString::number(3.25, 'g', 4));
}

// Qt Core's file as the loader names it, and the file its mappings show
// (the name the loader followed may be a link).
struct CoreFile {
  QString loaded;
  std::string mapped;
};
CoreFile qtCoreFile() {
  Dl_info info{};
  EXPECT_NE(dladdr(reinterpret_cast<void*>(&qVersion), &info), 0);
  const QFileInfo f(QString::fromLocal8Bit(info.dli_fname));
  return {f.fileName(), QFileInfo(f.canonicalFilePath()).fileName().toStdString()};
}

TEST(LibraryPages, NothingGoesWhenNoLoadedObjectHasTheName) {
  EXPECT_EQ(media::dropCleanPagesFrom(QStringLiteral("libnothing-by-this-name.so")), 0);
  EXPECT_EQ(media::dropCleanPagesFrom(QString()), 0);
}

TEST(LibraryPages, TheCodeOfTheNamedObjectAndThoseAfterItGoesAndAllOfItStillWorks) {
  const auto [name, core] = qtCoreFile();
  ASSERT_FALSE(core.empty());
  const QString before = qtWork();
  const long codeBefore = residentKib(core, "r-xp");
  ASSERT_GT(codeBefore, 64) << "Qt Core's code should be partly resident after using it";

  // Qt Core and everything loaded after it (Qt Gui, the C++ library, the C
  // library, ...) give up their clean pages.
  const qint64 given = media::dropCleanPagesFrom(name);
  EXPECT_GE(given, codeBefore * 1024);
  EXPECT_LT(residentKib(core, "r-xp"), codeBefore / 2);

  // Code, constants and relocated data all come back as they were.
  EXPECT_EQ(qtWork(), before);
  EXPECT_EQ(qtWork(), before);
}

}  // namespace
