// The decoded-image cache and its decoder.
#include "shell/ImgCache.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QPainter>
#include <thread>

#include "async/Task.h"
#include "support/Loop.h"

using namespace shell;

namespace {

// A picture whose left half is red and right half blue, so that a turn
// shows in where the colours end up.
QImage halves(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.fillRect(0, 0, w / 2, h, Qt::red);
  p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
  return img;
}

QByteArray encode(const QImage& img, const char* format,
                  QImageIOHandler::Transformations t = QImageIOHandler::TransformationNone) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  QImageWriter w(&buf, format);
  if (t != QImageIOHandler::TransformationNone) w.setTransformation(t);
  w.write(img);
  return out;
}

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

}  // namespace

TEST(ImgCache, LimitIsSixtyMebibytesAndCostIsFourBytesAPixel) {
  EXPECT_EQ(ImgCache::c().totalCostLimit(), 62'914'560);
  EXPECT_EQ(ImgCache::cost(QImage(100, 50, QImage::Format_RGB32)), 20'000);
  // A picture at scale 2 of 100 × 50 pixels is 50 × 25 points: the same bytes.
  QImage hi(100, 50, QImage::Format_ARGB32);
  hi.setDevicePixelRatio(2);
  EXPECT_EQ(ImgCache::cost(hi), 20'000);
  EXPECT_EQ(ImgCache::cost(QImage()), 0);
}

TEST(ImgCache, DropsLeastRecentlyUsedPastTheLimitAndRefusesWhatIsTooBig) {
  ImgCache::Cache c(1000);
  const QImage img(10, 10, QImage::Format_RGB32);
  c.setObject("a", img, 400);
  c.setObject("b", img, 400);
  EXPECT_FALSE(c.object("a").isNull());  // a is now the more recent
  c.setObject("c", img, 400);
  EXPECT_TRUE(c.contains("a"));
  EXPECT_FALSE(c.contains("b"));
  EXPECT_TRUE(c.contains("c"));
  EXPECT_LE(c.totalCost(), 1000);

  // A key stored again replaces its entry.
  c.setObject("c", img, 100);
  EXPECT_EQ(c.totalCost(), 500);
  EXPECT_EQ(c.count(), 2);

  // An entry above the whole limit is not kept, and the old one of its key goes.
  c.setObject("a", img, 5000);
  EXPECT_FALSE(c.contains("a"));
  EXPECT_TRUE(c.contains("c"));

  c.removeAllObjects();
  EXPECT_EQ(c.count(), 0);
  EXPECT_EQ(c.totalCost(), 0);
}

TEST(ImgCache, TheSharedCacheStaysWithinItsLimit) {
  ImgCache::c().removeAllObjects();
  // 20 pictures of 4 MiB each: 80 MiB asked, at most 60 MiB kept.
  for (int i = 0; i < 20; ++i) ImgCache::put(QStringLiteral("/p/%1").arg(i), QImage(1024, 1024, QImage::Format_RGB32));
  EXPECT_LE(ImgCache::c().totalCost(), ImgCache::kCostLimit);
  EXPECT_EQ(ImgCache::c().count(), 15);
  EXPECT_TRUE(ImgCache::c().contains("/p/19"));
  EXPECT_FALSE(ImgCache::c().contains("/p/0"));
  ImgCache::c().removeAllObjects();
  EXPECT_EQ(ImgCache::c().count(), 0);
}

TEST(ImgCache, ManyThreadsMayUseItAtOnce) {
  ImgCache::Cache c(64 * 400);
  const QImage img(10, 10, QImage::Format_RGB32);
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&c, &img, t] {
      for (int i = 0; i < 2000; ++i) {
        const QString k = QString::number((i * 7 + t) % 100);
        if (i % 3 == 0)
          c.setObject(k, img, 400);
        else
          (void)c.object(k);
        if (i % 997 == 0) c.removeAllObjects();
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_LE(c.totalCost(), 64 * 400);
}

TEST(ImgCacheDecode, BoundsTheLongerSideAndKeepsSmallerPictures) {
  struct Case {
    const char* name;
    QSize stored;
    const char* format;
    double maxPx;
    QSize want;
  };
  const Case cases[] = {
      {"smaller than the bound", {100, 50}, "png", 240, {100, 50}},
      {"wide jpeg scaled down", {1000, 500}, "jpeg", 240, {240, 120}},
      {"tall png scaled down", {300, 900}, "png", 600, {200, 600}},
      {"exactly the bound", {240, 100}, "png", 240, {240, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage img = ImgCache::decode(encode(halves(c.stored.width(), c.stored.height()), c.format), c.maxPx);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), c.want);
    EXPECT_EQ(img.devicePixelRatio(), 1);
    EXPECT_TRUE(near(img.pixelColor(2, img.height() / 2), Qt::red));
    EXPECT_TRUE(near(img.pixelColor(img.width() - 3, img.height() / 2), Qt::blue));
  }
}

TEST(ImgCacheDecode, PicturesStoredTurnedComeOutUpright) {
  QImageWriter probe(new QBuffer, "jpeg");
  if (!probe.supportsOption(QImageIOHandler::ImageTransformation)) GTEST_SKIP() << "no EXIF orientation writer";
  delete probe.device();
  // Stored 1000 × 500 with the mark "turn a quarter clockwise to show".
  const QByteArray bytes = encode(halves(1000, 500), "jpeg", QImageIOHandler::TransformationRotate90);
  const QImage img = ImgCache::decode(bytes, 240);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.size(), QSize(120, 240));
  // The left (red) half is on top once turned.
  EXPECT_TRUE(near(img.pixelColor(60, 10), Qt::red));
  EXPECT_TRUE(near(img.pixelColor(60, 229), Qt::blue));
}

TEST(ImgCacheDecode, WhatIsNotAPictureGivesNothing) {
  const QByteArray cases[] = {
      QByteArray(),
      QByteArray("<html><body>502 Bad Gateway</body></html>"),
      QByteArray("{\"error\":\"нет такого файла\"}"),
      QByteArray("\x89PNG\r\n\x1a\n", 8),  // a header and nothing after it
  };
  for (const auto& b : cases) EXPECT_TRUE(ImgCache::decode(b, 240).isNull()) << b.toStdString();
}

TEST(ImgCacheDecode, AHugeDeclaredSizeIsRefusedNotAllocated) {
  // A 69-byte PNG that says it is 30000 × 30000 pixels (3.6 GB decoded).
  const QByteArray bomb(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x75\x30\x00\x00\x75\x30\x08"
      "\x02\x00\x00\x00\xe9\x45\x6f\xed\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\x60\xa0\x0c\x00\x00\x00"
      "\x40\x00\x01\xb7\x34\x7c\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      69);
  EXPECT_TRUE(ImgCache::decode(bomb, 240).isNull());
}

TEST(ImgCacheDecode, OffTheMainThreadAndCancellable) {
  const QByteArray bytes = encode(halves(800, 400), "png");

  QImage got;
  auto ok = async::spawn([&]() -> async::Task<void> {
    auto t = ImgCache::decodeAsync(bytes, 200);
    got = co_await t;
  });
  ImgCache::finishDecodes();
  async::drain();
  ASSERT_TRUE(ok.done());
  EXPECT_EQ(got.size(), QSize(200, 100));

  // A cancelled wait ends at once, with nothing, even before the worker is done.
  QImage late(1, 1, QImage::Format_RGB32);
  auto gone = async::spawn([&]() -> async::Task<void> {
    auto t = ImgCache::decodeAsync(bytes, 200);
    late = co_await t;
  });
  gone.cancel();
  async::drain();
  EXPECT_TRUE(gone.done());
  EXPECT_TRUE(late.isNull());
  ImgCache::finishDecodes();  // the worker's result is dropped quietly
  async::drain();
  EXPECT_TRUE(late.isNull());
}

// ---- Bytes kept on disk -----------------------------------------------------

TEST(ImgCacheDisk, KeepsPicturesForTheUserAloneAndGivesBackWhatWasWritten) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString root = tmp.filePath("pictures");
  const QByteArray png = encode(halves(40, 20), "png");
  {
    ImgCache::Disk d(root);
    EXPECT_FALSE(d.read("/api/a.png"));
    d.write("/api/a.png", png);
    ASSERT_TRUE(d.read("/api/a.png"));
    EXPECT_EQ(*d.read("/api/a.png"), png);
    // Another key, another file; a key is not a path on disk.
    EXPECT_FALSE(d.read("/api/b.png"));
    d.write("../../escape", png);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("escape")));
  }
  const QFileInfo file(QDir(root).filePath(ImgCache::Disk::fileName("/api/a.png")));
  ASSERT_TRUE(file.exists());
  EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0);
  EXPECT_EQ(QFileInfo(root).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
  // A later run finds what an earlier one kept.
  ImgCache::Disk again(root);
  ASSERT_TRUE(again.read("/api/a.png"));
  EXPECT_EQ(*again.read("/api/a.png"), png);
  EXPECT_GE(again.bytesHeld(), png.size() * 2);
  again.clear();
  EXPECT_FALSE(again.read("/api/a.png"));
  EXPECT_FALSE(QFileInfo::exists(file.filePath()));
}

// What comes back from disk is a picture or nothing: a file cut short, or
// changed into something else, is removed and the picture asked for again.
TEST(ImgCacheDisk, AFileThatIsNoLongerAPictureIsDropped) {
  QTemporaryDir tmp;
  const QString root = tmp.filePath("pictures");
  const QByteArray png = encode(halves(40, 20), "png");
  struct Case {
    const char* what;
    QByteArray onDisk;
  };
  const Case cases[] = {{"empty", {}},
                        {"junk", QByteArray("<html>not found</html>")},
                        {"a bare picture, as written by no one but us", png},
                        {"cut short", {}},
                        {"a byte changed", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImgCache::Disk d(root);
    d.write("/p", png);
    const QString path = QDir(root).filePath(ImgCache::Disk::fileName("/p"));
    QByteArray onDisk = c.onDisk;
    if (onDisk.isEmpty() && std::string_view(c.what) != "empty") {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      onDisk = f.readAll();
      if (std::string_view(c.what) == "cut short") onDisk.chop(10);
      else onDisk[onDisk.size() - 20] = char(onDisk[onDisk.size() - 20] ^ 0x5a);
    }
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(onDisk);
    }
    EXPECT_FALSE(d.read("/p"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(d.bytesHeld(), 0);
  }
}

// Over its cap the folder lets the files used longest ago go (a read counts
// as a use); bytes larger than a file may be are not kept at all.
TEST(ImgCacheDisk, StaysUnderItsCapLettingGoOfWhatWasUsedLongestAgo) {
  QTemporaryDir tmp;
  const QByteArray png = encode(halves(64, 64), "png");
  // (each file holds a mark and a digest before the bytes)
  const qint64 each = png.size() + 64;
  ImgCache::Disk d(tmp.filePath("pictures"), each * 4);
  for (int i = 0; i < 4; ++i) d.write(QStringLiteral("/p%1").arg(i), png);
  EXPECT_TRUE(d.read("/p0"));  // used again: now the newest
  d.write("/p4", png);
  EXPECT_LE(d.bytesHeld(), each * 4);
  EXPECT_TRUE(d.read("/p0"));
  EXPECT_TRUE(d.read("/p4"));
  EXPECT_FALSE(d.read("/p1"));
  EXPECT_FALSE(d.read("/p2"));

  QByteArray huge = png;
  huge.append(QByteArray(ImgCache::Disk::kMaxFileBytes, 'x'));
  ImgCache::Disk big(tmp.filePath("big"));
  big.write("/huge", huge);
  EXPECT_FALSE(big.read("/huge"));
  EXPECT_EQ(big.bytesHeld(), 0);
}

// Without a folder named nothing is kept; the app's store is read off the
// main thread, and with it the decoded pictures keep less.
TEST(ImgCacheDisk, TheProcessStoreKeepsNothingUntilAFolderIsNamed) {
  const QByteArray png = encode(halves(16, 16), "png");
  auto read = [](const QString& key) {
    std::optional<QByteArray> got;
    bool over = false;
    auto t = async::spawn([&]() -> async::Task<void> {
      auto k = ImgCache::keptBytes(key);
      got = co_await k;
      over = true;
    });
    EXPECT_TRUE(testsupport::waitFor([&] { return over; }));
    return got;
  };
  EXPECT_FALSE(ImgCache::disk().enabled());
  ImgCache::keepBytes("/n", png);
  EXPECT_FALSE(read("/n"));

  QTemporaryDir tmp;
  ImgCache::useDisk(tmp.filePath("pictures"));
  EXPECT_EQ(ImgCache::c().totalCostLimit(), ImgCache::kDiskCostLimit);
  ImgCache::disk().write("/n", png);
  const auto kept = read("/n");
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, png);
  ImgCache::useDisk({});
  EXPECT_EQ(ImgCache::c().totalCostLimit(), ImgCache::kCostLimit);
  EXPECT_FALSE(read("/n"));
}
