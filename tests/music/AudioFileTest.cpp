// Reading users' audio files: tags, covers, duration and playability of each
// kind over the committed fixtures (scripts/gen-music-fixtures), the limits
// of the upload sheet, and how the title and artist fields are filled.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "music/AudioFile.h"
#include "music/audiofile/AudioRead.h"

namespace {

using music::audiofile::File;
using music::audiofile::Limits;

QString fixture(const QString& name) { return QStringLiteral(KELVO_MUSIC_FIXTURES "/") + name; }

Limits everyKind() {
  Limits l;
  l.exts = {"mp3", "m4a", "flac", "ogg", "wav"};
  return l;
}

TEST(AudioFile, ReadsTagsCoverDurationAndPlayabilityOfEachKind) {
  struct Case {
    const char* file;
    bool tags, cover;
    double dur;
  } cases[] = {
      {"tagged.mp3", true, true, 1.0},      {"tagged.m4a", true, true, 1.0}, {"tagged.flac", true, true, 1.0},
      {"tagged.ogg", true, false, 1.0},     {"tagged.wav", true, false, 1.0},
      {"Artist_Name - Song_Title.mp3", false, false, 1.0}, {"plain.m4a", false, false, 1.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    const File f = music::audiofile::read(fixture(k.file), everyKind());
    ASSERT_EQ(f.status, File::Ok);
    EXPECT_EQ(f.fname, QString::fromUtf8(k.file));
    EXPECT_EQ(f.data.size(), QFileInfo(fixture(k.file)).size());
    EXPECT_TRUE(f.probe.playable);
    EXPECT_NEAR(f.probe.dur, k.dur, 0.2);  // encoders pad a little
    if (k.tags) {
      EXPECT_EQ(f.tags.title, QStringLiteral("Тихий вечер"));
      EXPECT_EQ(f.tags.artist, QStringLiteral("Северный Ветер"));
      EXPECT_EQ(f.tags.album, QStringLiteral("Огни"));
    } else {
      EXPECT_TRUE(f.tags.title.isEmpty());
      EXPECT_TRUE(f.tags.artist.isEmpty());
    }
    EXPECT_EQ(!f.tags.cover.isEmpty(), k.cover);
    if (k.cover) EXPECT_FALSE(QImage::fromData(f.tags.cover).isNull());
  }
  EXPECT_EQ(music::audiofile::read(fixture("tagged.mp3"), everyKind()).tags.year, 2021);
}

TEST(AudioFile, BytesThatAreNoAudioGiveNoDurationAndAreNotPlayable) {
  const File f = music::audiofile::read(fixture("not-audio.mp3"), everyKind());
  EXPECT_EQ(f.status, File::Ok);
  EXPECT_FALSE(f.probe.playable);
  EXPECT_EQ(f.probe.dur, 0);
  EXPECT_TRUE(f.tags.title.isEmpty());
  // Any bytes at all give an answer.
  for (const QByteArray& junk : {QByteArray(), QByteArray("ID3"), QByteArray(4096, '\xff'), QByteArray("\0\0\0\x20""ftypM4A ", 12)}) {
    for (const char* ext : {"mp3", "m4a", "flac", "ogg", "wav", "xyz"}) {
      const auto t = music::audiofile::readTags(junk, QString::fromLatin1(ext));
      EXPECT_TRUE(t.cover.isEmpty());
    }
    EXPECT_FALSE(music::audiofile::probe(junk).playable);
  }
}

// A WAV whose INFO list claims to reach past the file: FFmpeg would take
// each entry's declared size as it stands (gigabytes from a few bytes). The
// same file with an honest list still plays, and so does a streamed WAV
// whose data chunk claims more than is there.
TEST(AudioFile, AListReachingPastTheFileIsRefusedBeforeProbing) {
  QFile in(fixture("tagged.wav"));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray wav = in.readAll();
  ASSERT_TRUE(music::audiofile::probe(wav).playable);
  const qsizetype list = wav.indexOf("LIST");
  ASSERT_GT(list, 0) << "the fixture carries a RIFF INFO list";
  QByteArray claims = wav;
  claims.replace(list + 4, 4, QByteArray("\x66\x00\xff\xff", 4));
  const music::audiofile::Probe p = music::audiofile::probe(claims);
  EXPECT_FALSE(p.playable);
  EXPECT_EQ(p.dur, 0);
  const qsizetype data = wav.indexOf("data", 12);
  ASSERT_GT(data, 0);
  QByteArray streamed = wav;
  streamed.replace(data + 4, 4, QByteArray("\xff\xff\xff\xff", 4));
  EXPECT_TRUE(music::audiofile::probe(streamed).playable);
}

TEST(AudioFile, LimitsOfKindSizeAndLength) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString upper = dir.filePath("Song.MP3");
  ASSERT_TRUE(QFile::copy(fixture("tagged.mp3"), upper));
  const qint64 size = QFileInfo(upper).size();
  const QString sparse = dir.filePath("huge.mp3");
  {
    QFile f(sparse);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(26214401));  // one byte over 25 MiB, never written
  }
  auto with = [](qint64 bytes, double secs) {
    Limits l;
    l.maxBytes = bytes;
    l.maxSecs = secs;
    return l;
  };
  struct Case {
    QString path;
    Limits limits;
    File::Status want;
  } cases[] = {
      {upper, Limits{}, File::Ok},  // the kind goes by the name's ending in any case
      {fixture("tagged.wav"), Limits{}, File::BadType},
      {fixture("tagged.flac"), Limits{}, File::BadType},
      {dir.filePath("missing.mp3"), Limits{}, File::Unreadable},
      {upper, with(size, 600), File::Ok},  // exactly the limit passes
      {upper, with(size - 1, 600), File::TooBig},
      {sparse, Limits{}, File::TooBig},
      {fixture("three-seconds.mp3"), with(26214400, 3.2), File::Ok},
      {fixture("three-seconds.mp3"), with(26214400, 2), File::TooLong},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path.toStdString() + " " + std::to_string(k.limits.maxBytes));
    const File f = music::audiofile::read(k.path, k.limits);
    EXPECT_EQ(f.status, k.want);
    if (k.want != File::Ok) EXPECT_TRUE(f.data.isEmpty());
  }
}

TEST(AudioFile, TheModuleReadsWhatTheLibraryReads) {
  qputenv("KELVO_AUDIOFILE", KELVO_AUDIOFILE_MODULE);
  const music::AudioFile f = music::readAudioFile(fixture("tagged.m4a"));
  EXPECT_EQ(f.status, music::AudioFile::Ok);
  EXPECT_EQ(f.tags.title, QStringLiteral("Тихий вечер"));
  qputenv("KELVO_AUDIOFILE", "/nonexistent/libkelvo_audiofile.so");
  EXPECT_EQ(music::readAudioFile(fixture("tagged.m4a")).status, music::AudioFile::Unreadable);
  qputenv("KELVO_AUDIOFILE", KELVO_AUDIOFILE_MODULE);
}

TEST(AudioFile, FillsEmptyFieldsFromTagsOrTheName) {
  const QString a100(100, u'я');
  struct Case {
    QString title, artist;  // before
    QString fname, tagTitle, tagArtist;
    QString wantTitle, wantArtist;
  } cases[] = {
      {"", "", "Artist_Name - Song_Title.mp3", "", "", "Song Title", "Artist Name"},
      {"", "", "A - B - C.m4a", "", "", "B - C", "A"},
      {"", "", "A \u2013 B.mp3", "", "", "B", "A"},
      {"", "", "A-B.mp3", "", "", "A-B", ""},
      {"", "", "A \u2014 B - C.mp3", "", "", "C", "A \u2014 B"},
      {"", "", "X - Y.mp3", "Тег", "", "Тег", ""},      // a tag title: the name is not used
      {"", "", "X - Y.mp3", "", "Тег-артист", "Y", "X"},  // the name's artist before the tag's
      {"", "", "Песня.mp3", "", "Тег-артист", "Песня", "Тег-артист"},
      {"", "", "x.mp3", a100, "", a100.left(80), ""},
      {"Моё", "", "X - Y.mp3", "Тег", "Тег-артист", "Моё", "Тег-артист"},  // typed text stays
      {"", "Сцена", "X - Y.mp3", "", "Тег-артист", "Y", "Сцена"},           // the stage name stays
      {"", "", "  Пробел  .mp3", "", "", "  Пробел  ", ""},                 // no separator: untrimmed
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fname.toStdString());
    QString title = k.title, artist = k.artist;
    music::fillFromFile(title, artist, k.fname, k.tagTitle, k.tagArtist);
    EXPECT_EQ(title, k.wantTitle);
    EXPECT_EQ(artist, k.wantArtist);
  }
}

}  // namespace
