// A voice recording against a scripted microphone: the peak string, the
// length, the too-short rules, and the file gone on every way out.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include "async/Clock.h"
#include "async/Testing.h"
#include "media/VoiceRec.h"
#include "platform/TempFiles.h"
#include "platform/VoiceInput.h"
#include "support/FakeMedia.h"

namespace {

using media::VoiceRecorder;

TEST(VoicePeaks, PackIsEmptyOrFortyBase36Digits) {
  struct Case {
    QList<float> levels;
    QString want;
  } cases[] = {
      {{}, ""},
      {{0.5f, 1.0f}, QString(20, 'i') + QString(20, 'z')},
      {QList<float>(7, 0.0f), QString(40, '0')},
      {{2.0f, -1.0f}, QString(20, 'z') + QString(20, '0')},
  };
  for (const auto& c : cases) EXPECT_EQ(VoiceRecorder::pack(c.levels), c.want);
  // Ten levels: each fills four characters in order.
  QList<float> ten;
  for (int i = 0; i < 10; ++i) ten << i / 9.0f;
  const QString p = VoiceRecorder::pack(ten);
  ASSERT_EQ(p.size(), 40);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(p[i], p[i / 4 * 4]) << i;
  EXPECT_EQ(p.back(), 'z');
  // A hundred levels: every character is a digit or a lower-case letter.
  QList<float> many;
  for (int i = 0; i < 100; ++i) many << float(i % 13) / 12;
  for (QChar ch : VoiceRecorder::pack(many)) EXPECT_TRUE(ch.isDigit() || (ch >= 'a' && ch <= 'z')) << int(ch.unicode());
}

TEST(VoicePeaks, LevelsAndWholeSeconds) {
  EXPECT_EQ(VoiceRecorder::level(-80), 0.0f);
  EXPECT_EQ(VoiceRecorder::level(-120), 0.0f);
  EXPECT_NEAR(VoiceRecorder::level(-40), 0.032f, 1e-4);
  EXPECT_NEAR(VoiceRecorder::level(-20), 0.32f, 1e-4);
  EXPECT_EQ(VoiceRecorder::level(-10), 1.0f);
  EXPECT_EQ(VoiceRecorder::wholeSeconds(1.4), 1);
  EXPECT_EQ(VoiceRecorder::wholeSeconds(1.5), 2);
  EXPECT_EQ(VoiceRecorder::wholeSeconds(119.6), 120);
  EXPECT_EQ(VoiceRecorder::wholeSeconds(0.2), 1);
}

class VoiceRecTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QByteArray oldTmp = qgetenv("TMPDIR");
  async::ScopedVirtualClock clock;
  // This test's devices: a fake microphone.
  platform::Services services;
  std::shared_ptr<platform::FakeVoiceInput> next = std::make_shared<platform::FakeVoiceInput>();
  void SetUp() override {
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    services.voiceInput = [this] {
      auto f = std::make_unique<platform::FakeVoiceInput>();
      f->ok = next->ok;
      f->bytes = next->bytes;
      f->db = next->db;
      return f;
    };
  }
  void TearDown() override {
    if (oldTmp.isEmpty())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", oldTmp);
  }
  // What the app left in the temporary directory, inside its own folder or not.
  QStringList files() const {
    QStringList out;
    for (QDirIterator it(tmp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
      out << QFileInfo(it.next()).fileName();
    return out;
  }
};

TEST_F(VoiceRecTest, EndingsAndTheFileOnEveryWayOut) {
  struct Case {
    const char* name;
    qint64 ms;
    qsizetype bytes;
    bool result;
  } cases[] = {{"0.9 s", 900, 4000, false}, {"799 bytes", 1200, 799, false}, {"800 bytes", 1200, 800, true}};
  for (const auto& c : cases) {
    next->bytes = c.bytes;
    {
      VoiceRecorder r;
      ASSERT_TRUE(r.start(services));
      ASSERT_EQ(files().size(), 1);
      EXPECT_TRUE(files().first().startsWith("rec_") && files().first().endsWith(".m4a"));
      // Inside the app's own folder, which only the user may enter or read.
      const QString at = QDir(platform::TempFiles::dir()).filePath(files().first());
      EXPECT_TRUE(at.startsWith(tmp.path() + "/kelvo-")) << at.toStdString();
      EXPECT_EQ(QFileInfo(at).permissions() & 0x0077, 0) << "group and others have no access to the file";
      EXPECT_EQ(QFileInfo(platform::TempFiles::dir()).permissions() & 0x0077, 0);
      clock->advance(c.ms);
      auto rec = r.finish();
      EXPECT_EQ(bool(rec), c.result) << c.name;
      if (rec) EXPECT_EQ(rec->bytes.size(), c.bytes);
      EXPECT_TRUE(files().isEmpty()) << c.name << ": finish always removes the file";
    }
    {
      VoiceRecorder r;
      ASSERT_TRUE(r.start(services));
      clock->advance(c.ms);
      auto d = r.pause();
      EXPECT_EQ(bool(d), c.result) << c.name;
      EXPECT_EQ(files().size(), c.result ? 1 : 0) << c.name << ": a kept draft keeps its file";
      if (d) QFile::remove(d->path);
    }
  }
  // Cancel, and a recorder dropped mid-recording (the screen went away).
  {
    VoiceRecorder r;
    ASSERT_TRUE(r.start(services));
    r.cancel();
    EXPECT_TRUE(files().isEmpty());
  }
  {
    VoiceRecorder r;
    ASSERT_TRUE(r.start(services));
  }
  EXPECT_TRUE(files().isEmpty());
  // Quitting mid-recording: the tracked file goes.
  auto* r = new VoiceRecorder;
  ASSERT_TRUE(r->start(services));
  platform::TempFiles::removeAll();
  EXPECT_TRUE(files().isEmpty());
  delete r;
  // No microphone: nothing starts, nothing stays.
  next->ok = false;
  VoiceRecorder none;
  EXPECT_FALSE(none.start(services));
  EXPECT_FALSE(none.finish());
  EXPECT_TRUE(files().isEmpty());
}

TEST_F(VoiceRecTest, SampledLevelsMakeThePeakStringAndClockTheLength) {
  next->db = -20;
  VoiceRecorder r;
  ASSERT_TRUE(r.start(services));
  for (int i = 0; i < 25; ++i) {
    clock->advance(100);
    r.sample();
  }
  auto rec = r.finish();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->dur, 3);  // 2.5 s, halves up
  EXPECT_EQ(rec->peaks, QString(40, 'b'));  // 0.32 × 35 = 11.2 → 11
}

}  // namespace
