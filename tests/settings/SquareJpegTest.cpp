// The one square-photo helper every picked photo goes through.
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "SettingsFixture.h"
#include "media/SquareJpeg.h"

namespace {

using media::squareJpeg;
using settingstest::pictureBytes;

QImage decode(const QByteArray& jpeg) {
  QImage out;
  EXPECT_TRUE(out.loadFromData(jpeg, "JPEG"));
  return out;
}

TEST(SquareJpeg, CropsTheCentreScalesDownNeverUpAndRefusesNonPictures) {
  struct Case {
    int w, h, side;
  };
  // Half transparent, so the square must come out opaque.
  const QColor half(200, 30, 30, 128);
  for (const Case& c : {Case{4000, 3000, 512}, Case{300, 200, 200}, Case{1, 1000, 1}, Case{512, 512, 512},
                        Case{300, 800, 300}}) {
    const auto jpeg = squareJpeg(pictureBytes(c.w, c.h, half, "PNG"));
    ASSERT_TRUE(jpeg) << c.w << "x" << c.h;
    const QImage out = decode(*jpeg);
    EXPECT_EQ(out.size(), QSize(c.side, c.side)) << c.w << "x" << c.h;
    EXPECT_FALSE(out.hasAlphaChannel());
  }
  EXPECT_FALSE(squareJpeg("not a picture"));
  EXPECT_FALSE(squareJpeg({}));
  EXPECT_FALSE(squareJpeg(pictureBytes(40, 40, Qt::red, "PNG").left(30))) << "a cut-off file";
}

TEST(SquareJpeg, KeepsTheCentreAndTurnsAPhotoStoredSidewaysUpright) {
  // A wide picture: red left third, green middle, blue right third. The
  // square is the green middle.
  QImage img(900, 300, QImage::Format_RGB32);
  {
    QPainter p(&img);
    p.fillRect(0, 0, 300, 300, Qt::red);
    p.fillRect(300, 0, 300, 300, Qt::green);
    p.fillRect(600, 0, 300, 300, Qt::blue);
  }
  QByteArray png;
  {
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
  }
  const QImage mid = decode(*squareJpeg(png));
  const QColor c = mid.pixelColor(150, 150);
  EXPECT_GT(c.green(), 200);
  EXPECT_LT(c.red(), 60);

  // A portrait photo (300 wide, 600 tall, top half red) stored turned on its
  // side with an orientation mark: upright, the red half is on top.
  QImage portrait(300, 600, QImage::Format_RGB32);
  {
    QPainter p(&portrait);
    p.fillRect(0, 0, 300, 300, Qt::red);
    p.fillRect(0, 300, 300, 300, Qt::blue);
  }
  QImage stored = portrait.transformed(QTransform().rotate(-90));  // what the camera wrote
  QByteArray jpeg;
  {
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, "jpeg");
    w.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(w.write(stored));
  }
  const QImage up = decode(*squareJpeg(jpeg));
  ASSERT_EQ(up.size(), QSize(300, 300));
  // The square is the middle of the upright picture: red above, blue below.
  EXPECT_GT(up.pixelColor(150, 20).red(), 200);
  EXPECT_GT(up.pixelColor(150, 280).blue(), 200);
}

}  // namespace
