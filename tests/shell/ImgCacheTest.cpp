// The decoded-image cache and its decoder.
#include "shell/ImgCache.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <thread>

#include "async/Task.h"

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
