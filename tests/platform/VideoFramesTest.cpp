// Decoded video frames become the images the view layer paints, on the
// processor. Where the display offers GL (the xvfb: entry of this test),
// Qt Multimedia would otherwise convert them on a GL context of its own and
// the first round video in a conversation would load Mesa's whole software
// GL stack (LLVM among it, 50-60 MB resident) into the app.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <cstring>

#include "platform/VideoPlayer.h"

namespace {

// Whether a GL driver is mapped into this process.
QString glDriverMapped() {
  QFile f(QStringLiteral("/proc/self/maps"));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("(no /proc/self/maps)");
  const QByteArray maps = f.readAll();
  for (const char* lib : {"libLLVM", "swrast_dri", "libgallium", "_dri.so"})
    if (maps.contains(lib)) return QString::fromLatin1(lib);
  return {};
}

QVideoFrame frameOf(QVideoFrameFormat::PixelFormat fmt, uchar y, uchar u, uchar v) {
  QVideoFrame f(QVideoFrameFormat(QSize(32, 32), fmt));
  if (!f.map(QVideoFrame::WriteOnly)) return {};
  std::memset(f.bits(0), y, f.mappedBytes(0));
  if (f.planeCount() == 3) {
    std::memset(f.bits(1), u, f.mappedBytes(1));
    std::memset(f.bits(2), v, f.mappedBytes(2));
  } else {
    uchar* uv = f.bits(1);
    for (int i = 0; i + 1 < f.mappedBytes(1); i += 2) {
      uv[i] = u;
      uv[i + 1] = v;
    }
  }
  f.unmap();
  return f;
}

struct FrameCase {
  const char* name;
  QVideoFrameFormat::PixelFormat fmt;
  uchar y, u, v;
  QColor want;
};

TEST(VideoFrames, BecomeImagesOnTheProcessorWithTheirColours) {
  platform::chooseMediaBackend();
  ASSERT_EQ(glDriverMapped(), QString()) << "a GL driver was loaded before any frame";
  // Studio-range BT.601 values of plain colours, in the planar and the
  // interleaved layouts decoders hand out.
  const FrameCase cases[] = {
      {"red, planar", QVideoFrameFormat::Format_YUV420P, 81, 90, 240, QColor(255, 0, 0)},
      {"blue, planar", QVideoFrameFormat::Format_YUV420P, 41, 240, 110, QColor(0, 0, 255)},
      {"red, interleaved", QVideoFrameFormat::Format_NV12, 81, 90, 240, QColor(255, 0, 0)},
      {"white, interleaved", QVideoFrameFormat::Format_NV12, 235, 128, 128, QColor(255, 255, 255)},
  };
  for (const FrameCase& k : cases) {
    SCOPED_TRACE(k.name);
    const QVideoFrame f = frameOf(k.fmt, k.y, k.u, k.v);
    ASSERT_TRUE(f.isValid());
    const QImage img = f.toImage();
    ASSERT_EQ(img.size(), QSize(32, 32));
    const QColor got = img.pixelColor(16, 16);
    EXPECT_NEAR(got.red(), k.want.red(), 2);
    EXPECT_NEAR(got.green(), k.want.green(), 2);
    EXPECT_NEAR(got.blue(), k.want.blue(), 2);
    EXPECT_EQ(got.alpha(), 255);
  }
  EXPECT_EQ(glDriverMapped(), QString()) << "converting frames loaded a GL driver";
}

}  // namespace
