// A round video's picture and sound put together into one movie, on inputs
// made here with the linked FFmpeg libraries: MPEG-4 part 2 pictures (an
// encoder every FFmpeg build has) and AAC sound, each in an MPEG-4 file of
// its own, as the camera and the microphone leave them.
#ifdef KELVO_TEST_MOVIEMUX
#include "MovieMuxInputs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "MovieMux.h"

namespace {

using namespace muxtest;
using qtmedia::MuxResult;

constexpr int kFrames = 50;  // two seconds at 25 frames a second

class MovieMux : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeVideo(picture, kFrames, false));
    in = probe(picture);
    ASSERT_TRUE(in && in->video == 1 && in->frames.size() >= size_t(kFrames) / 2);
  }
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir;
  QString picture = dir.filePath(QStringLiteral("picture.mp4"));
  std::optional<Probe> in;
};

// Sound and picture of different lengths and starts: the movie has both,
// ends with the shorter, and its pictures are the recorded ones byte for
// byte (never encoded again), up to the end.
TEST_F(MovieMux, PutsBothTogetherFromThePicturesStartToTheShorterEnd) {
  const struct {
    const char* name;
    double soundSecs;
    qint64 soundAtMs;
    double secs;        // the movie's length
    double soundStart;  // where its sound begins
    int frames;         // pictures kept; -1 all
  } cases[] = {
      {"as long as the picture", 2.0, 0, 2.0, 0, -1},
      {"longer than the picture", 4.0, 0, 2.0, 0, -1},
      {"shorter than the picture", 1.0, 0, 1.0, 0, 25},
      {"begun after the picture", 2.0, 500, 2.0, 0.5, -1},
      {"begun before the picture", 3.0, -500, 2.0, 0, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const QString sound = path("sound.m4a"), out = path("movie.mp4");
    ASSERT_TRUE(writeSound(sound, k.soundSecs));
    const MuxResult r = qtmedia::muxMovie(picture, sound, out, k.soundAtMs);
    EXPECT_EQ(r.kind, MuxResult::Both) << r.why.toStdString();
    const auto m = probe(out);
    ASSERT_TRUE(m) << "the movie does not open";
    EXPECT_EQ(m->video, 1);
    EXPECT_EQ(m->audio, 1);
    EXPECT_NEAR(m->secs, k.secs, 0.1);
    EXPECT_NEAR(m->soundStart, k.soundStart, 0.05);
    EXPECT_LE(m->soundEnd, k.secs + 0.05);
    EXPECT_GE(m->soundEnd, k.secs - 0.1);
    // A second of sound is encoded a little longer (whole AAC frames).
    EXPECT_NEAR(int(m->frames.size()), k.frames < 0 ? int(in->frames.size()) : k.frames, 2);
    ASSERT_LE(m->frames.size(), in->frames.size());
    for (size_t i = 0; i < m->frames.size(); ++i)
      ASSERT_EQ(m->frames[i], in->frames[i]) << "picture " << i << " changed";
    EXPECT_TRUE(m->decodes) << "the movie does not decode";
  }
}

// Inputs that are not what they should be: the movie keeps its picture
// without sound when the sound is missing or unusable, and there is no
// movie (and no file) when the picture cannot be read. Never a crash.
TEST_F(MovieMux, BadInputsKeepThePictureOrFailWithoutAFile) {
  const QString sound = path("good.m4a"), empty = path("empty.m4a"), text = path("text.m4a");
  const QString cut = path("cut.mp4"), cutAfterIndex = path("cut-indexed.mp4"), indexed = path("indexed.mp4");
  ASSERT_TRUE(writeSound(sound, 2.0));
  ASSERT_TRUE(writeBytes(empty, {}));
  ASSERT_TRUE(writeBytes(text, "not a sound at all\n"));
  // The picture's file cut in the middle: with its index at the end it
  // lost the index; with the index at the front it lost its last pictures.
  ASSERT_TRUE(writeBytes(cut, readBytes(picture).left(readBytes(picture).size() / 2)));
  ASSERT_TRUE(writeVideo(indexed, kFrames, true));
  ASSERT_TRUE(writeBytes(cutAfterIndex, readBytes(indexed).left(readBytes(indexed).size() * 6 / 10)));

  const struct {
    const char* name;
    QString video, audio;
    qint64 soundAtMs;
    MuxResult::Kind kind;
  } cases[] = {
      {"no sound file", picture, path("none.m4a"), 0, MuxResult::Picture},
      {"no sound recorded", picture, QString(), 0, MuxResult::Picture},
      {"a zero-byte sound", picture, empty, 0, MuxResult::Picture},
      {"text as the sound", picture, text, 0, MuxResult::Picture},
      {"a picture as the sound", picture, picture, 0, MuxResult::Picture},
      {"sound after the picture's end", picture, sound, 5'000, MuxResult::Picture},
      {"sound before the picture's start", picture, sound, -5'000, MuxResult::Picture},
      {"no picture file", path("none.mp4"), sound, 0, MuxResult::Failed},
      {"a zero-byte picture", empty, sound, 0, MuxResult::Failed},
      {"sound as the picture", sound, sound, 0, MuxResult::Failed},
      {"a picture cut before its index", cut, sound, 0, MuxResult::Failed},
      {"a picture cut after its index", cutAfterIndex, sound, 0, MuxResult::Both},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const QString out = path("movie.mp4");
    ASSERT_TRUE(writeBytes(out, "left over"));
    const MuxResult r = qtmedia::muxMovie(k.video, k.audio, out, k.soundAtMs);
    EXPECT_EQ(r.kind, k.kind) << r.why.toStdString();
    EXPECT_EQ(r.why.isEmpty(), k.kind == MuxResult::Both) << "a movie short of something that does not say why";
    if (k.kind == MuxResult::Failed) {
      EXPECT_FALSE(QFile::exists(out)) << "a file where there is no movie";
      continue;
    }
    const auto m = probe(out);
    ASSERT_TRUE(m) << "the movie does not open";
    EXPECT_EQ(m->video, 1);
    EXPECT_EQ(m->audio, k.kind == MuxResult::Both ? 1 : 0);
    EXPECT_GT(m->frames.size(), 0u);
    EXPECT_TRUE(m->decodes);
    if (k.video == picture) {
      EXPECT_EQ(m->frames, in->frames) << "the pictures changed";
      EXPECT_NEAR(m->secs, in->secs, 0.1);
    }
  }
}

// Either file cut anywhere (a recorder killed mid-write, a full disk): the
// movie is whole and decodes, or there is none; never a crash.
TEST_F(MovieMux, FilesCutAnywhereGiveAWholeMovieOrNone) {
  const QString indexed = path("indexed.mp4"), sound = path("sound.m4a");
  ASSERT_TRUE(writeVideo(indexed, kFrames, true));
  ASSERT_TRUE(writeSound(sound, 2.0));
  const QString cutVideo = path("cut.mp4"), cutSound = path("cut.m4a"), out = path("movie.mp4");
  for (const QString& whole : {picture, indexed, sound}) {
    const QByteArray bytes = readBytes(whole);
    for (int tenth = 1; tenth < 10; ++tenth) {
      SCOPED_TRACE(QStringLiteral("%1 cut at %2/10").arg(QFileInfo(whole).fileName()).arg(tenth).toStdString());
      const bool isSound = whole == sound;
      ASSERT_TRUE(writeBytes(isSound ? cutSound : cutVideo, bytes.left(bytes.size() * tenth / 10)));
      const MuxResult r = qtmedia::muxMovie(isSound ? picture : cutVideo, isSound ? cutSound : sound, out);
      if (!r.ok()) {
        EXPECT_FALSE(isSound) << "a cut sound lost the picture";
        EXPECT_FALSE(QFile::exists(out));
        continue;
      }
      const auto m = probe(out);
      ASSERT_TRUE(m) << "the movie does not open";
      EXPECT_EQ(m->video, 1);
      EXPECT_EQ(m->audio, r.kind == MuxResult::Both ? 1 : 0);
      EXPECT_TRUE(m->decodes);
    }
  }
}

}  // namespace
#endif
