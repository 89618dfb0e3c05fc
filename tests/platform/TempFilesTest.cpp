// The app's temporary files: one private folder per run, private files with
// unguessable names, and nothing left behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "platform/TempFiles.h"

namespace {

namespace TempFiles = platform::TempFiles;

mode_t modeOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st.st_mode & 07777;
}

class TempFilesTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QByteArray oldTmp = qgetenv("TMPDIR");
  void SetUp() override { qputenv("TMPDIR", tmp.path().toLocal8Bit()); }
  void TearDown() override {
    TempFiles::removeAll();
    if (oldTmp.isEmpty())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", oldTmp);
  }
};

TEST_F(TempFilesTest, OnePrivateFolderWithPrivateFilesOfUniqueNames) {
  const QString d = TempFiles::dir();
  ASSERT_FALSE(d.isEmpty());
  EXPECT_EQ(QFileInfo(d).absolutePath(), QFileInfo(tmp.path()).absoluteFilePath());
  EXPECT_TRUE(QFileInfo(d).fileName().startsWith("kelvo-"));
  EXPECT_EQ(modeOf(d), 0700u);
  EXPECT_EQ(TempFiles::dir(), d) << "one folder for the run";

  QSet<QString> names;
  for (int i = 0; i < 20; ++i) {
    const QString f = TempFiles::create("rec_", "m4a");
    ASSERT_FALSE(f.isEmpty());
    EXPECT_EQ(QFileInfo(f).absolutePath(), d);
    EXPECT_TRUE(QFileInfo(f).fileName().startsWith("rec_"));
    EXPECT_TRUE(f.endsWith(".m4a"));
    EXPECT_EQ(QFileInfo(f).size(), 0);
    EXPECT_EQ(modeOf(f), 0600u);
    names.insert(f);
  }
  EXPECT_EQ(names.size(), 20);
  // The name carries no time or counter a neighbour could guess: two names
  // made back to back differ in more than one place.
  const QString a = TempFiles::create("x", ""), b = TempFiles::create("x", "");
  int differ = 0;
  for (int i = 0; i < std::min(a.size(), b.size()); ++i) differ += a[i] != b[i];
  EXPECT_GT(differ, 1) << a.toStdString() << " " << b.toStdString();

  // Quitting removes the tracked files and the folder with them.
  TempFiles::removeAll();
  EXPECT_FALSE(QFileInfo::exists(d));
  EXPECT_TRUE(QDir(tmp.path()).isEmpty());
}

TEST_F(TempFilesTest, AFolderTamperedWithOrGoneIsNeverReused) {
  const QString d = TempFiles::dir();
  ASSERT_FALSE(d.isEmpty());
  // Opened up to others: a new private folder takes its place.
  ASSERT_EQ(::chmod(QFile::encodeName(d).constData(), 0755), 0);
  const QString d2 = TempFiles::dir();
  EXPECT_NE(d2, d);
  EXPECT_EQ(modeOf(d2), 0700u);
  // Removed while the app runs: made again.
  ASSERT_TRUE(QDir(d2).removeRecursively());
  const QString f = TempFiles::create("circle_", "mp4");
  ASSERT_FALSE(f.isEmpty());
  EXPECT_NE(QFileInfo(f).absolutePath(), d2);
  EXPECT_EQ(modeOf(QFileInfo(f).absolutePath()), 0700u);
  // A file handed to a new owner stays when the app's files are cleared;
  // the folder holding it stays with it.
  TempFiles::release(f);
  TempFiles::removeAll();
  EXPECT_TRUE(QFileInfo::exists(f));
  QFile::remove(f);
  QDir(d).rmdir(d);
}

}  // namespace
