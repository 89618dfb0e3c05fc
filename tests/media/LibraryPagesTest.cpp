// Letting go of libraries' clean pages: what goes is only what the files
// give back, and everything loaded keeps working afterwards.
#include "media/LibraryPages.h"

#include <dlfcn.h>
#include <link.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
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

// A loaded object's file as the loader names it, and the file its mappings
// show (the name the loader followed may be a link).
struct Loaded {
  QString name;
  std::string mapped;
};
Loaded loadedFileOf(void* symbol) {
  Dl_info info{};
  EXPECT_NE(dladdr(symbol, &info), 0);
  const QFileInfo f(QString::fromLocal8Bit(info.dli_fname));
  return {f.fileName(), QFileInfo(f.canonicalFilePath()).fileName().toStdString()};
}

// The file names of the loaded objects, in load order.
int collectName(dl_phdr_info* info, size_t, void* data) {
  static_cast<QStringList*>(data)->push_back(QFileInfo(QString::fromLocal8Bit(info->dlpi_name)).fileName());
  return 0;
}
QStringList loadOrder() {
  QStringList names;
  dl_iterate_phdr(&collectName, &names);
  return names;
}

TEST(LibraryPages, NothingGoesWhenNoLoadedObjectHasTheName) {
  EXPECT_EQ(media::dropCleanPagesFrom(QStringLiteral("libnothing-by-this-name.so")), 0);
  EXPECT_EQ(media::dropCleanPagesFrom(QString()), 0);
}

// Qt Core and Qt Gui, in the order they were loaded: the code of the
// objects from the named one on goes (up to the one named to stop at), the
// rest stays, and everything works as before afterwards.
TEST(LibraryPages, TheCodeOfTheObjectsFromTheNamedOneGoesAndAllOfItStillWorks) {
  Loaded a = loadedFileOf(reinterpret_cast<void*>(&qVersion));
  Loaded b = loadedFileOf(reinterpret_cast<void*>(&QGuiApplication::platformName));
  ASSERT_FALSE(a.mapped.empty());
  ASSERT_FALSE(b.mapped.empty());
  const QStringList order = loadOrder();
  ASSERT_TRUE(order.contains(a.name) && order.contains(b.name)) << order.join(u' ').toStdString();
  if (order.indexOf(b.name) < order.indexOf(a.name)) std::swap(a, b);

  struct Case {
    const char* name;
    QString until;
    bool laterGoes;
  };
  const Case cases[] = {
      {"to the end", {}, true},
      {"up to the later one", b.name, false},
  };
  const QString expected = qtWork();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(qtWork(), expected);  // both libraries' code in use again
    const long earlier = residentKib(a.mapped, "r-xp"), later = residentKib(b.mapped, "r-xp");
    ASSERT_GT(earlier, 64) << "code in use should be partly resident";
    ASSERT_GT(later, 64) << "code in use should be partly resident";

    const qint64 given = media::dropCleanPagesFrom(a.name, c.until);
    EXPECT_GE(given, earlier * 1024);
    EXPECT_LT(residentKib(a.mapped, "r-xp"), earlier / 2);
    if (c.laterGoes)
      EXPECT_LT(residentKib(b.mapped, "r-xp"), later / 2);
    else
      EXPECT_GE(residentKib(b.mapped, "r-xp"), later);

    // Code, constants and relocated data all come back as they were.
    EXPECT_EQ(qtWork(), expected);
  }
}

}  // namespace
