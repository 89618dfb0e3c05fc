/*
 * Writes settings through one IniSettings and reads them back through a second one on the same
 * path, so the values must have gone through the file. Lists, numbers, flags and removal are
 * covered, and the default path is checked against XDG_CONFIG_HOME.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/Settings.h"

using platform::IniSettings;

TEST(IniSettings, ListsRoundTripThroughTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("kelvo/kelvo.ini");
  const QList<QStringList> cases = {
      {},
      {"g:"},
      {"d:abc", "p:1,2", "c:\"q\"", "d:Ключ с пробелом"},
      {""},
  };
  for (int i = 0; i < cases.size(); ++i) {
    const QString key = QString("k%1").arg(i);
    {
      IniSettings s(path);
      s.setStrings(key, cases[i]);
    }
    IniSettings again(path);
    QStringList want = cases[i];
    want.removeAll(QString());  // an empty text is no chat key
    QStringList got = again.strings(key);
    got.removeAll(QString());
    EXPECT_EQ(got, want) << i;
  }
}

TEST(IniSettings, ScalarsRoundTripAndRemoveWorks) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.ini");
  {
    IniSettings s(path);
    // 2 to the power of 40 does not fit in 32 bits, so a narrowed value would show.
    s.setValue("seen_g", qint64(1) << 40);
    s.setValue("intro_done", true);
    s.setValue("gone", 1);
    s.remove("gone");
  }
  IniSettings s(path);
  EXPECT_EQ(s.value("seen_g").toLongLong(), qint64(1) << 40);
  // The flag is compared as text, since that is how an ini file holds it.
  EXPECT_EQ(s.value("intro_done").toString(), "true");
  EXPECT_FALSE(s.contains("gone"));
  EXPECT_TRUE(QFile::exists(path));
}

TEST(IniSettings, DefaultPathFollowsXdgConfigHome) {
  QTemporaryDir dir;
  const QByteArray old = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  EXPECT_EQ(platform::defaultSettingsPath(), dir.path() + "/kelvo/kelvo.ini");
  // The variable is put back for later tests; one that was set but empty ends up unset.
  if (old.isEmpty())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", old);
}
