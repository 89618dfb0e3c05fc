// Preparing picked photos and videos for upload: sizes, the 48 МБ limit and
// its texts, and the temporary directory left clean on every way out.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "media/Pick.h"

namespace {

using media::MediaPrep::VideoInfo;

struct Said {
  QStringList texts;
  std::function<void(const QString&)> fn() {
    return [this](const QString& t) { texts << t; };
  }
};

// Every test works in a private temporary directory so that leftovers show.
class MediaPrepTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp, src;
  QByteArray oldTmp = qgetenv("TMPDIR");
  void SetUp() override { qputenv("TMPDIR", tmp.path().toLocal8Bit()); }
  void TearDown() override {
    if (oldTmp.isEmpty())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", oldTmp);
  }
  QStringList leftovers() const { return QDir(tmp.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }
  QString file(const QString& name, qint64 size, char fill = 'x') {
    QFile f(src.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.resize(size);  // sparse: quick even at 48 МБ
    if (size > 0) {
      f.seek(0);
      f.write(QByteArray(int(std::min<qint64>(size, 64)), fill));
    }
    return f.fileName();
  }
  static bool haveFfmpeg() { return !QStandardPaths::findExecutable("ffmpeg").isEmpty(); }
  // A short synthetic clip made by ffmpeg itself, turned a quarter by its
  // display matrix when `quarter` (set on a copy: ffmpeg 5 writes it only there).
  QString clip(const QString& name, int w, int h, double secs, bool quarter) {
    const QString out = src.filePath(quarter ? "flat-" + name : name);
    QStringList args{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                     QString("testsrc=size=%1x%2:rate=10:duration=%3").arg(w).arg(h).arg(secs), "-f", "lavfi", "-i",
                     QString("sine=frequency=440:duration=%1").arg(secs)};
    args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-c:a" << "aac" << "-shortest" << out;
    QProcess p;
    p.start("ffmpeg", args);
    EXPECT_TRUE(p.waitForFinished(60'000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    if (!quarter) return out;
    p.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", out, "-c", "copy", "-metadata:s:v:0", "rotate=90",
                       src.filePath(name)});
    EXPECT_TRUE(p.waitForFinished(60'000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return src.filePath(name);
  }
};

TEST_F(MediaPrepTest, PhotoSizesAndOrientation) {
  struct Case {
    int w, h, ow, oh;
  } cases[] = {{4000, 3000, 1600, 1200}, {1000, 800, 1000, 800}, {10000, 2, 1600, 1}, {1, 1, 1, 1}};
  for (const auto& c : cases) {
    QImage img(c.w, c.h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    auto out = media::MediaPrep::photo(png);
    ASSERT_TRUE(out) << c.w << "x" << c.h;
    EXPECT_EQ(out->w, c.ow);
    EXPECT_EQ(out->h, c.oh);
    EXPECT_EQ(out->mime, "image/jpeg");
    EXPECT_EQ(QImage::fromData(out->data).size(), QSize(c.ow, c.oh));
  }
  // A quarter-turn orientation tag: the prepared photo is upright.
  QImage img(400, 200, QImage::Format_RGB32);
  img.fill(Qt::blue);
  QByteArray jpg;
  QBuffer b(&jpg);
  b.open(QIODevice::WriteOnly);
  QImageWriter wr(&b, "jpeg");
  wr.setTransformation(QImageIOHandler::TransformationRotate90);
  ASSERT_TRUE(wr.write(img));
  auto out = media::MediaPrep::photo(jpg);
  ASSERT_TRUE(out);
  EXPECT_EQ(QSize(out->w, out->h), QSize(200, 400));
  EXPECT_FALSE(media::MediaPrep::photo("not a picture"));
}

TEST_F(MediaPrepTest, ProbeReadsDisplayedSizeAndRoundedLength) {
  struct Case {
    const char* json;
    VideoInfo want;
  } cases[] = {
      {R"({"streams":[{"codec_type":"video","width":1920,"height":1080,"side_data_list":[{"rotation":-90}]}],"format":{"duration":"2.5"}})",
       {1080, 1920, 3}},
      {R"({"streams":[{"codec_type":"video","width":1920,"height":1080,"tags":{"rotate":"270"}}],"format":{"duration":"2.4"}})",
       {1080, 1920, 2}},
      {R"({"streams":[{"codec_type":"video","width":1920,"height":1080,"tags":{"rotate":"180"}}],"format":{"duration":"10"}})",
       {1920, 1080, 10}},
      {R"({"streams":[{"codec_type":"audio"},{"codec_type":"video","width":640,"height":480}],"format":{}})", {640, 480, 0}},
      {R"({"streams":[{"codec_type":"audio"}],"format":{"duration":"N/A"}})", {0, 0, 0}},
      {"garbage", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const VideoInfo v = media::MediaPrep::parseProbe(c.json);
    EXPECT_EQ(v.w, c.want.w) << c.json;
    EXPECT_EQ(v.h, c.want.h) << c.json;
    EXPECT_EQ(v.dur, c.want.dur) << c.json;
  }
}

TEST_F(MediaPrepTest, ExportSizeStaysWithin1280By720EitherWayUp) {
  struct Case {
    int w, h;
    QSize want;
  } cases[] = {{1920, 1080, {1280, 720}}, {1080, 1920, {720, 1280}}, {640, 480, {640, 480}},
               {4000, 1000, {1280, 320}}, {0, 0, {}},                {321, 241, {322, 242}}};
  for (const auto& c : cases) EXPECT_EQ(media::MediaPrep::exportSize(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST_F(MediaPrepTest, UnreadableVideoFallbackAndLimit) {
  // Not movies at all: the re-encode fails and the file itself is the
  // fallback, within 48 МБ (exactly the limit passes).
  struct Case {
    qint64 size;
    bool sent;
    const char* said;
  } cases[] = {{50'331'648, true, ""},
               {50'331'649, false, "Видео больше 48 МБ — выбери короче"},
               {0, false, "Не удалось прочитать видео"}};
  for (const auto& c : cases) {
    Said said;
    auto out = media::MediaPrep::video(file("x.mov", c.size), said.fn());
    EXPECT_EQ(bool(out), c.sent) << c.size;
    if (out) {
      EXPECT_EQ(out->mime, "video/mp4");
      EXPECT_EQ(out->data.size(), c.size);
    }
    EXPECT_EQ(said.texts, c.said[0] ? QStringList{QString::fromUtf8(c.said)} : QStringList()) << c.size;
    EXPECT_EQ(leftovers(), QStringList()) << c.size;
  }
  Said said;
  EXPECT_FALSE(media::MediaPrep::video(src.filePath("missing.mp4"), said.fn()));
  EXPECT_EQ(said.texts, QStringList{"Не удалось прочитать видео"});
  EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(MediaPrepTest, ReencodesARotatedClipAndCleansUp) {
  if (!haveFfmpeg()) GTEST_SKIP() << "no ffmpeg program on this machine";
  const QString in = clip("tall.mp4", 1920, 1080, 2.5, true);
  Said said;
  const QList<core::Outgoing> out = media::MediaPrep::prepare({in}, said.fn());
  ASSERT_EQ(out.size(), 1) << said.texts.join("; ").toStdString();
  EXPECT_EQ(out[0].mime, "video/mp4");
  EXPECT_EQ(QSize(out[0].w, out[0].h), QSize(1080, 1920)) << "the source as displayed";
  EXPECT_EQ(out[0].dur, 3);
  EXPECT_TRUE(out[0].data.contains("moov"));
  // Fast start: the index comes before the media data.
  EXPECT_LT(out[0].data.indexOf("moov"), out[0].data.indexOf("mdat"));
  EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(MediaPrepTest, MixedSelectionKeepsOrderAndTellsEachFailureOnce) {
  QImage img(300, 200, QImage::Format_RGB32);
  img.fill(Qt::green);
  const QString good = src.filePath("a.png");
  ASSERT_TRUE(img.save(good));
  Said said;
  const auto out = media::MediaPrep::prepare({good, file("b.jpg", 10), file("c.mov", 100)}, said.fn());
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[0].mime, "image/jpeg");
  EXPECT_EQ(out[1].mime, "video/mp4");
  EXPECT_EQ(said.texts, QStringList{"Не удалось прочитать фото"});
  EXPECT_TRUE(media::MediaPrep::prepare({}, said.fn()).isEmpty());
  EXPECT_EQ(leftovers(), QStringList());
}

}  // namespace
