// Qt Multimedia and the libraries it brings (the sound server's client,
// codecs) are not loaded with the app: they come with the media library the
// first time a device is made, loaded beside the main thread for the first
// player. This program links what the app links.
#include <gtest/gtest.h>

#include <QFile>

#include "platform/VideoPlayer.h"
#include "support/Loop.h"

namespace {

bool mapped(const char* lib) {
  QFile f(QStringLiteral("/proc/self/maps"));
  return f.open(QIODevice::ReadOnly) && f.readAll().contains(lib);
}

TEST(StartupLibraries, QtMultimediaComesWithTheFirstDevice) {
  ASSERT_TRUE(QFile::exists(QStringLiteral("/proc/self/maps")));
  for (const char* lib : {"libQt6Multimedia", "libpulse", "libkelvo_qtmedia"}) EXPECT_FALSE(mapped(lib)) << lib;
  auto player = platform::VideoPlayer::real();
  EXPECT_TRUE(testsupport::waitFor([] { return mapped("libkelvo_qtmedia") && mapped("libQt6Multimedia"); }));
}

}  // namespace
