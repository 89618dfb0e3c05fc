// What the cache holds of a picture for a caller that needs it at once: the
// decode when it is there, else the largest copy a view made at its size.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "shell/ImgCache.h"
#include "shell/RemoteImage.h"

using namespace shell;

namespace {

QImage filled(int side) {
  QImage img(side, side, QImage::Format_RGB32);
  img.fill(Qt::darkCyan);
  return img;
}

TEST(RemoteImageHeld, TheDecodeElseTheLargestCopyOfThatPathAlone) {
  const QString path = "/api/mod/music/cover/t1?v=2";
  struct Case {
    const char* name;
    std::function<void()> fill;
    int side;  // of what comes back; 0: nothing
  };
  const Case cases[] = {
      {"nothing held", [] {}, 0},
      {"the decode beside copies", [&] {
         ImgCache::put(path, filled(300));
         ImgCache::put(RemoteImage::copyKey(path, {96, 96}), filled(96));
       }, 300},
      {"copies only: the largest", [&] {
         ImgCache::put(RemoteImage::copyKey(path, {40, 40}), filled(40));
         ImgCache::put(RemoteImage::copyKey(path, {112, 112}), filled(112));
         ImgCache::put(RemoteImage::copyKey(path, {96, 96}), filled(96));
       }, 112},
      {"another path's pictures", [&] {
         ImgCache::put(path + "1", filled(200));
         ImgCache::put(RemoteImage::copyKey(path + "1", {150, 150}), filled(150));
         ImgCache::put(path + "@cut", filled(180));
       }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImgCache::c().removeAllObjects();
    c.fill();
    const QImage got = RemoteImage::held(path);
    EXPECT_EQ(got.isNull() ? 0 : got.width(), c.side);
  }
  ImgCache::c().removeAllObjects();
}

}  // namespace
