// Preparing picked photos and videos for upload: sizes, the 48 МБ limit and
// its texts, and the temporary directory left clean on every way out.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <QtEndian>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "media/Pick.h"
#include "media/PhotoRead.h"
#include "media/SquareJpeg.h"
#include "support/BytesRead.h"

namespace {

using media::MediaPrep::VideoInfo;

struct Said {
  QStringList texts;
  std::function<void(const QString&)> fn() {
    return [this](const QString& t) { texts << t; };
  }
};

// One place a picked photo is read, and whether it refused the photo.
struct Refusal {
  const char* name;
  std::function<bool()> refused;
};
// Where a picked photo at `path` is read: chats, posts and stories (which
// say why), own and channel photos, and `other`.
std::vector<Refusal> photoRefusals(const QString& path, Refusal other) {
  return {{"chats, posts, stories",
           [path] {
             Said said;
             return media::MediaPrep::prepare({path}, said.fn()).isEmpty() &&
                    said.texts == QStringList{"Не удалось прочитать фото"};
           }},
          {"own and channel photo", [path] { return !media::squareJpegFile(path); }},
          std::move(other)};
}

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
  // Files left in the temporary directory, the app's own folder in it included.
  QStringList leftovers() const {
    QStringList out;
    for (QDirIterator it(tmp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
      out << it.next();
    return out;
  }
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
  // A small real movie: `secs` long, with or without sound, its index up
  // front when `faststart`.
  QString movie(const QString& name, double secs, bool faststart = false, const QString& size = "64x48") {
    const QString out = src.filePath(name);
    QStringList args{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                     QString("testsrc=size=%1:rate=5:duration=%2").arg(size).arg(secs), "-c:v", "libx264", "-preset",
                     "ultrafast", "-g", "5"};
    if (faststart) args << "-movflags" << "+faststart";
    args << out;
    QProcess p;
    p.start("ffmpeg", args);
    EXPECT_TRUE(p.waitForFinished(120'000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return out;
  }
  // The first `keep` bytes of `from` as a new file (a download or copy cut short).
  QString cut(const QString& from, const QString& name, qint64 keep) {
    QFile in(from);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QFile out(src.filePath(name));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.read(keep));
    return out.fileName();
  }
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
  // A large one, decoded scaled: the scale is taken before it is turned.
  {
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::blue);
    QByteArray bj;
    QBuffer bb(&bj);
    bb.open(QIODevice::WriteOnly);
    QImageWriter bw(&bb, "jpeg");
    bw.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(bw.write(big));
    auto o = media::MediaPrep::photo(bj);
    ASSERT_TRUE(o);
    EXPECT_EQ(QSize(o->w, o->h), QSize(1200, 1600));
    EXPECT_EQ(QImage::fromData(o->data).size(), QSize(1200, 1600));
  }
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

TEST_F(MediaPrepTest, OnlyFilesThatPlayAsVideoOfATakenLengthAreSentAndNothingElseIsCopied) {
  ASSERT_TRUE(haveFfmpeg()) << "the tests make their movies with the ffmpeg program";
  const QString real = movie("real.mp4", 2);
  const QString fast = movie("fast.mp4", 2, true);
  QFile rf(real);
  const qint64 realSize = rf.size();
  // The index up front and the pictures cut away: it opens, and nothing plays.
  const qint64 moovEnd = [&] {
    QFile f(fast);
    f.open(QIODevice::ReadOnly);
    return f.readAll().indexOf("mdat") + 4;
  }();
  QImage img(320, 240, QImage::Format_RGB32);
  img.fill(Qt::red);
  const QString photoAsVideo = src.filePath("photo.mp4"), photo = src.filePath("photo.jpg");
  ASSERT_TRUE(img.save(photoAsVideo, "JPEG"));
  ASSERT_TRUE(img.save(photo, "JPEG"));
  QFile txt(src.filePath("notes.mp4"));
  ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
  txt.write("Это не видео, а заметки.\n");
  txt.close();

  const auto chats = media::MediaPrep::Rules{};  // chats, posts and stories
  const auto shorts = media::MediaPrep::shortVideo();
  struct Case {
    const char* name;
    QString path;
    bool shortFeed;
    const char* said;  // empty: sent
  } cases[] = {
      {"text named .mp4", txt.fileName(), false, "Не удалось прочитать видео"},
      {"text named .mp4, short video", txt.fileName(), true, "Не удалось прочитать видео"},
      {"cut MP4 (no index)", cut(real, "cut.mp4", realSize / 2), false, "Не удалось прочитать видео"},
      {"cut MP4 (index, no pictures)", cut(fast, "cutfast.mp4", moovEnd), false, "Не удалось прочитать видео"},
      {"zero bytes", file("empty.mp4", 0), false, "Не удалось прочитать видео"},
      {"missing", src.filePath("missing.mp4"), false, "Не удалось прочитать видео"},
      {"photo named .mp4", photoAsVideo, false, "Не удалось прочитать видео"},
      {"photo named .mp4, short video", photoAsVideo, true, "Здесь нужно видео, а не фото"},
      {"photo, short video", photo, true, "Здесь нужно видео, а не фото"},
      {"real video", real, false, ""},
      {"real video, short video", real, true, ""},
      {"index up front", fast, true, ""},
  };
  for (const auto& c : cases) {
    Said said;
    const auto out = media::MediaPrep::prepare({c.path}, said.fn(), c.shortFeed ? shorts : chats);
    const bool sent = !c.said[0];
    ASSERT_EQ(out.size(), sent ? 1 : 0) << c.name << ": " << said.texts.join("; ").toStdString();
    EXPECT_EQ(said.texts, sent ? QStringList() : QStringList{QString::fromUtf8(c.said)}) << c.name;
    if (sent) {
      EXPECT_EQ(out[0].mime, "video/mp4");
      EXPECT_EQ(QSize(out[0].w, out[0].h), QSize(64, 48)) << c.name;
      EXPECT_EQ(out[0].dur, 2) << c.name;
    }
    EXPECT_EQ(leftovers(), QStringList()) << c.name;
  }
}

TEST_F(MediaPrepTest, AShortVideoTooLongOrTooShortIsRefusedBeforeItIsReencoded) {
  ASSERT_TRUE(haveFfmpeg()) << "the tests make their movies with the ffmpeg program";
  struct Case {
    double secs;
    const char* said;  // empty: sent
  } cases[] = {{61, "Ролик длиннее минуты"},
               {60.4, ""},  // sent as 60 whole seconds, which the feed takes
               {0.4, "Не удалось определить длину ролика"},
               {600, "Ролик длиннее минуты"}};
  for (const auto& c : cases) {
    const QString in = movie(QString("m%1.mp4").arg(c.secs), c.secs, false, "32x24");
    Said said;
    const auto out = media::MediaPrep::prepare({in}, said.fn(), media::MediaPrep::shortVideo());
    EXPECT_EQ(out.size(), c.said[0] ? 0 : 1) << c.secs;
    EXPECT_EQ(said.texts, c.said[0] ? QStringList{QString::fromUtf8(c.said)} : QStringList()) << c.secs;
    // Elsewhere the length is not bounded.
    if (c.said[0] && c.secs > 1) {
      Said any;
      EXPECT_EQ(media::MediaPrep::prepare({in}, any.fn()).size(), 1) << c.secs;
    }
    EXPECT_EQ(leftovers(), QStringList()) << c.secs;
  }
}

// A movie cut in half with its index up front still says it runs ten
// seconds and opens as a video; what decodes of it is five. It is sent with
// the length of what was decoded, in chats and in the short-video feed.
TEST_F(MediaPrepTest, ACutMovieIsSentWithTheLengthOfWhatDecodes) {
  ASSERT_TRUE(haveFfmpeg()) << "the tests make their movies with the ffmpeg program";
  const QString whole = movie("ten.mp4", 10, true);
  const QString half = cut(whole, "half.mp4", QFileInfo(whole).size() / 2);
  ASSERT_EQ(media::MediaPrep::probeVideo(half).dur, 10) << "the index no longer lies: the case is gone";
  for (const auto& rules : {media::MediaPrep::Rules{}, media::MediaPrep::shortVideo()}) {
    SCOPED_TRACE(rules.videoOnly ? "short video" : "chat");
    Said said;
    const auto out = media::MediaPrep::prepare({half}, said.fn(), rules);
    ASSERT_EQ(out.size(), 1) << said.texts.join("; ").toStdString();
    EXPECT_NEAR(out[0].dur, 5, 1);
    EXPECT_EQ(leftovers(), QStringList());
  }
}

TEST_F(MediaPrepTest, APlayableVideoGoesAsPickedWhenItCannotBeReencodedWithin48MB) {
  ASSERT_TRUE(haveFfmpeg()) << "the tests make their movies with the ffmpeg program";
  // Zeros after a movie's last box do not stop it playing.
  const QString real = movie("real.mp4", 2);
  auto padded = [&](const QString& name, qint64 size) {
    const QString p = src.filePath(name);
    EXPECT_TRUE(QFile::copy(real, p));
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(size);
    return p;
  };
  // Without the ffmpeg program nothing can be re-encoded.
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", src.path().toLocal8Bit());
  struct Case {
    qint64 size;
    const char* said;
  } cases[] = {{50'331'648, ""}, {50'331'649, "Видео больше 48 МБ — выбери короче"}};
  for (const auto& c : cases) {
    Said said;
    auto out = media::MediaPrep::video(padded(QString("p%1.mp4").arg(c.size), c.size), said.fn());
    EXPECT_EQ(bool(out), !c.said[0]) << c.size;
    if (out) EXPECT_EQ(out->data.size(), c.size);
    EXPECT_EQ(said.texts, c.said[0] ? QStringList{QString::fromUtf8(c.said)} : QStringList()) << c.size;
    EXPECT_EQ(leftovers(), QStringList()) << c.size;
  }
  // What does not play is never the fallback, small as it is.
  Said said;
  EXPECT_FALSE(media::MediaPrep::video(file("x.mov", 100), said.fn()));
  EXPECT_EQ(said.texts, QStringList{"Не удалось прочитать видео"});
  qputenv("PATH", path);
}

TEST_F(MediaPrepTest, CopiesOfPickedVideosArePrivate) {
  ASSERT_TRUE(haveFfmpeg()) << "the tests make their movies with the ffmpeg program";
  const QString real = movie("real.mp4", 1);
  // Seen while the step runs: the re-encoder is a script that looks at what
  // it was given and fails, so the picked file goes as it is.
  const QString seen = src.filePath("seen.txt");
  QFile sh(src.filePath("ffmpeg"));
  ASSERT_TRUE(sh.open(QIODevice::WriteOnly));
  sh.write(QString("#!/bin/sh\nfor a; do case \"$a\" in /*) stat -c '%a %n' \"$a\" \"$(dirname \"$a\")\" >> '%1';; esac; done\nexit 1\n")
               .arg(seen)
               .toUtf8());
  sh.close();
  sh.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", src.path().toLocal8Bit() + ":" + path);
  Said said;
  EXPECT_TRUE(media::MediaPrep::video(real, said.fn()));
  qputenv("PATH", path);
  QFile f(seen);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4) << lines.join(" | ").toStdString();  // the copy, the export, and their folder twice
  for (const QString& l : lines) {
    const QString mode = l.section(' ', 0, 0), at = l.section(' ', 1);
    EXPECT_TRUE(at.startsWith(tmp.path() + "/kelvo-")) << l.toStdString();
    EXPECT_TRUE(mode == "600" || mode == "700") << l.toStdString();
  }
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
  ASSERT_TRUE(haveFfmpeg()) << "the tests make their movies with the ffmpeg program";
  QImage img(300, 200, QImage::Format_RGB32);
  img.fill(Qt::green);
  const QString good = src.filePath("a.png");
  ASSERT_TRUE(img.save(good));
  Said said;
  const auto out =
      media::MediaPrep::prepare({good, file("b.jpg", 10), movie("c.mov", 1), file("d.mov", 100)}, said.fn());
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[0].mime, "image/jpeg");
  EXPECT_EQ(out[1].mime, "video/mp4");
  EXPECT_EQ(said.texts, (QStringList{"Не удалось прочитать фото", "Не удалось прочитать видео"}));
  EXPECT_TRUE(media::MediaPrep::prepare({}, said.fn()).isEmpty());
  EXPECT_EQ(leftovers(), QStringList());
}

using testsupport::bytesRead;

quint32 crc32(const QByteArray& b) {
  quint32 c = 0xFFFFFFFFu;
  for (char ch : b) {
    c ^= quint8(ch);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

TEST_F(MediaPrepTest, LargeRealPhotosAreTakenAtTheSizeSentAndBombsAreNot) {
  struct Case {
    const char* name;
    int w, h;
    const char* format;
    QSize want;
  } cases[] = {{"8000×8000 JPEG", 8000, 8000, "JPEG", {1600, 1600}},
               {"8000×8000 PNG", 8000, 8000, "PNG", {1600, 1600}},
               {"6000×8000 JPEG", 6000, 8000, "JPEG", {1200, 1600}}};
  for (const auto& c : cases) {
    const QString path = src.filePath(QString("big.%1").arg(QString(c.format).toLower()));
    {
      QImage img(c.w, c.h, QImage::Format_RGB888);
      ASSERT_FALSE(img.isNull()) << c.name;
      img.fill(QColor(30, 120, 200));
      ASSERT_TRUE(QImageWriter(path, c.format).write(img)) << c.name;
    }
    Said said;
    const auto out = media::MediaPrep::prepare({path}, said.fn());
    ASSERT_EQ(out.size(), 1) << c.name << ": " << said.texts.join("; ").toStdString();
    EXPECT_EQ(QSize(out[0].w, out[0].h), c.want) << c.name;
    const QImage sent = QImage::fromData(out[0].data);
    EXPECT_EQ(sent.size(), c.want) << c.name;
    EXPECT_LE(std::abs(qBlue(sent.pixel(sent.width() / 2, sent.height() / 2)) - 200), 8) << c.name;
    // The square photos come from the same reading.
    const auto sq = media::squareJpegFile(path);
    ASSERT_TRUE(sq) << c.name;
    EXPECT_EQ(QImage::fromData(*sq).size(), QSize(512, 512)) << c.name;
  }
  // An image bomb: a small PNG that says it is 30000 × 30000 (3.6 ГБ decoded).
  QImage small(8, 8, QImage::Format_RGB32);
  small.fill(Qt::red);
  QByteArray png;
  {
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    ASSERT_TRUE(small.save(&b, "PNG"));
  }
  ASSERT_EQ(png.mid(12, 4), "IHDR");
  QByteArray ihdr = png.mid(12, 17);
  qToBigEndian<quint32>(30000, ihdr.data() + 4);
  qToBigEndian<quint32>(30000, ihdr.data() + 8);
  png.replace(12, 17, ihdr);
  QByteArray crc(4, 0);
  qToBigEndian<quint32>(crc32(ihdr), crc.data());
  png.replace(29, 4, crc);
  QFile bomb(src.filePath("bomb.png"));
  ASSERT_TRUE(bomb.open(QIODevice::WriteOnly));
  bomb.write(png);
  bomb.close();
  ASSERT_EQ(QImageReader(bomb.fileName()).size(), QSize(30000, 30000));
  Said said;
  EXPECT_TRUE(media::MediaPrep::prepare({bomb.fileName()}, said.fn()).isEmpty());
  EXPECT_EQ(said.texts, QStringList{"Не удалось прочитать фото"});
  EXPECT_FALSE(media::squareJpegFile(bomb.fileName()));
}

// A picture is judged by the size its header gives before a row of it is
// decoded. This one is a real 30000 × 30000 PNG of 2.6 MB (black compresses
// that well; kept packed once more): asked for at the size it is sent at,
// Qt decodes it row by row into the small picture, within its allocation
// limit, for seconds of processor time, and it went out as a black photo.
TEST_F(MediaPrepTest, APictureTooLargeToDecodeIsRefusedByItsHeader) {
  QFile packed(QStringLiteral(KELVO_MEDIA_FIXTURES "/black-30000.png.qz"));
  ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
  const QByteArray png = qUncompress(packed.readAll());
  ASSERT_GT(png.size(), 2'000'000);
  const QString path = src.filePath("black.png");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png);
  }
  ASSERT_EQ(QImageReader(path).size(), QSize(30000, 30000));
  const Refusal others{"bot and wallet photos", [&] { return media::decodePhoto(png, {.longSide = 1600}).isNull(); }};
  for (const auto& c : photoRefusals(path, others)) EXPECT_TRUE(c.refused()) << c.name;
}

TEST_F(MediaPrepTest, APickedFileOverThePhotoCapIsRefusedWithoutBeingRead) {
  // 1 ГБ named as a photo, holes but for a JPEG start.
  QFile f(src.filePath("huge.jpg"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\xFF\xD8\xFF\xE0");
  ASSERT_TRUE(f.resize(1LL << 30));
  f.close();
  const QString path = f.fileName();
  for (const auto& c : photoRefusals(path, {"bot photo", [&] { return !media::readPicked(path); }})) {
    const qint64 before = bytesRead();
    ASSERT_GE(before, 0);
    EXPECT_TRUE(c.refused()) << c.name;
    EXPECT_LT(bytesRead() - before, 1 << 20) << c.name << ": the file was read";
  }
  // Just within the cap it is read (and then found no picture).
  ASSERT_TRUE(QFile::resize(path, media::kMaxPickedPhoto));
  EXPECT_EQ(media::readPicked(path).value_or(QByteArray()).size(), media::kMaxPickedPhoto);
}

}  // namespace
