// The real camera layer on a machine without a camera: it starts, says the
// camera failed (the recorder screen then shows the camera as unavailable),
// and refuses what needs a camera, without crashing.
#include <gtest/gtest.h>

#include <QCameraDevice>
#include <QMediaDevices>

#include "platform/Camera.h"
#include "support/FakeMedia.h"

namespace {

TEST(RealCamera, WithoutACameraItFailsQuietly) {
  auto cam = platform::Camera::real();
  if (!QMediaDevices::videoInputs().isEmpty()) GTEST_SKIP() << "this machine has a camera";
  EXPECT_TRUE(cam->permitted());
  cam->start();
  EXPECT_TRUE(cam->running());
  EXPECT_FALSE(cam->cameraOk());
  EXPECT_TRUE(cam->front());
  EXPECT_FALSE(cam->useFront(false));
  EXPECT_TRUE(cam->front());
  EXPECT_FALSE(cam->hasTorch());
  cam->setTorch(true);
  EXPECT_FALSE(cam->torchOn());
  EXPECT_TRUE(cam->frame().isNull());
  cam->stop();
  EXPECT_FALSE(cam->running());
  EXPECT_FALSE(cam->recording());
}

}  // namespace
