// The full-screen picture and video viewers, against the fake player.
#include "media/Viewers.h"

#include <gtest/gtest.h>

#include "../shell/ShellFixture.h"
#include "platform/VideoPlayer.h"
#include "shell/ImgCache.h"
#include "support/Images.h"
#include "ui/Ui.h"
#include "support/FakeMedia.h"
#include <QPainter>

using media::ImageViewer;
using media::VideoViewer;
using media::ViewerItem;
using platform::FakeVideoPlayer;

namespace {

// Only a `video:` at the very start makes an item a video, and target() is the path with that
// prefix cut off. The same text further in stays part of a picture's path, and a bare `video:` is
// still a video, with an empty target.
TEST(ViewerItem, MarksVideosOnlyByTheLeadingPrefix) {
  struct Case {
    const char* path;
    bool video;
    const char* target;
  } cases[] = {
      {"video:/api/mod/att/a1", true, "/api/mod/att/a1"},
      {"/api/mod/att/a1", false, "/api/mod/att/a1"},
      {"/api/mod/att/video:a1", false, "/api/mod/att/video:a1"},
      {"video:", true, ""},
  };
  for (const auto& c : cases) {
    ViewerItem it{QString::fromUtf8(c.path)};
    EXPECT_EQ(it.video(), c.video) << c.path;
    EXPECT_EQ(it.target(), QString::fromUtf8(c.target)) << c.path;
  }
}

// Times come in milliseconds and part seconds are dropped, so 59'999 reads 0:59. Hours appear only
// when there are some: 3'725'000 is 3725 s, or 1 h 2 min 5 s. A negative time reads as zero.
TEST(ViewerItem, PlayTimes) {
  EXPECT_EQ(media::playTime(0), "0:00");
  EXPECT_EQ(media::playTime(59'999), "0:59");
  EXPECT_EQ(media::playTime(61'000), "1:01");
  EXPECT_EQ(media::playTime(3'725'000), "1:02:05");
  EXPECT_EQ(media::playTime(-5), "0:00");
}

// The pan may reach half of what the zoom adds on each axis. At scale 2 a 400 by 800 box gives 400
// × (2 − 1) / 2 = 200 across and 400 down; at scale 1 nothing is left to pan. The sign is kept,
// and a pan within the limits passes unchanged.
TEST(ViewerItem, PanKeepsTheZoomedPictureOverTheMiddle) {
  const ui::Size box{400, 800};
  EXPECT_EQ(ImageViewer::clampPan({50, 50}, 1, box), QPointF(0, 0));
  EXPECT_EQ(ImageViewer::clampPan({1000, -1000}, 2, box), QPointF(200, -400));
  EXPECT_EQ(ImageViewer::clampPan({30, -40}, 2, box), QPointF(30, -40));
}

class Viewers : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Must be in place before a test mounts a viewer, so that the viewer gets a fake for its
    // player.
    registry.services.videoPlayer = platform::FakeVideoPlayer::factory();
  }
  // The last of the live fakes, or null when there is none, which callers check before use.
  FakeVideoPlayer* player() { return FakeVideoPlayer::live().empty() ? nullptr : FakeVideoPlayer::live().back(); }
  // A viewer of `path` whose player has loaded `ms` of video.
  FakeVideoPlayer* playing(const QString& path, qint64 ms) {
    mount(VideoViewer{path, [] {}});
    h->settle();
    auto* p = player();
    if (!p) return nullptr;
    p->load(ms);
    h->settle();
    return p;
  }
  int closes = 0;
};

// The pinch factor multiplies the scale it began from, and the product is held to 1 to 5: 1 × 8
// stops at 5, 5 × 0.1 = 0.5 stops at 1, and 2 × 1.5 stays 3.
TEST(ViewerItem, PinchZoomsBetweenOneAndFive) {
  struct Case {
    double base, k, shown;
  } cases[] = {{1, 8, 5}, {5, 0.1, 1}, {1, 2.5, 2.5}, {2, 1.5, 3}, {1, 0.5, 1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ImageViewer::zoom(c.base, c.k), c.shown) << c.base << " x " << c.k;
}

TEST_F(Viewers, CloseButtonCloses) {
  mount(ImageViewer{"/api/mod/att/p1", [this] { ++closes; }});
  h->settle();
  h->tap(QPointF(390 - 12 - 21, 47 + 12 + 21));
  EXPECT_EQ(closes, 1);
}

TEST_F(Viewers, VideoStreamsWithTheUsersHeadersAndSound) {
  // Set before the mount, because the request checked below is the one the viewer opens as it
  // appears.
  net.setToken(QStringLiteral("tok"));
  mount(VideoViewer{"/api/mod/att/v1", [this] { ++closes; }});
  h->settle();
  ASSERT_TRUE(player());
  EXPECT_EQ(player()->opened.url().path(), "/api/mod/att/v1");
  EXPECT_EQ(player()->opened.rawHeader("Authorization"), "Bearer tok");
  EXPECT_FALSE(player()->muted_);
  EXPECT_TRUE(player()->playing_);
  // Asked before load() is called: the loading text must be absent even then.
  EXPECT_TRUE(shows("Загрузка…") == false);
  player()->load(10'000, {640, 360});
  player()->pos = 3'000;
  player()->seek(3'000);
  h->settle();
  EXPECT_TRUE(shows("0:03"));
  EXPECT_TRUE(shows("0:10"));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-video-viewer.png");
}

TEST_F(Viewers, SpaceAndTheButtonTogglePlayback) {
  auto* p = playing("/api/mod/att/v1", 10'000);
  ASSERT_TRUE(p);
  // The video plays as soon as it is mounted, so the first press pauses and the second resumes.
  h->key(Qt::Key_Space);
  h->settle();
  EXPECT_FALSE(p->playing_);
  h->key(Qt::Key_Space);
  h->settle();
  EXPECT_TRUE(p->playing_);
}

TEST_F(Viewers, SeekBarSeeksWhereClicked) {
  auto* p = playing("/api/mod/att/v1", 10'000);
  ASSERT_TRUE(p);
  // The bar lies between the two times.
  auto left = h->find("0:00");
  auto right = h->find("0:10");
  ASSERT_TRUE(left && right);
  // Leaves a gap of 12 between each time and the bar. Halfway between the ends of a 10'000 ms
  // video is 5'000, with 300 ms allowed either way.
  const double x0 = left.frame.right() + 12, x1 = right.frame.left() - 12;
  h->tap(QPointF(x0 + (x1 - x0) * 0.5, right.frame.center().y()));
  h->settle();
  ASSERT_FALSE(p->seeks.empty());
  EXPECT_NEAR(p->seeks.back(), 5'000, 300);
}

// Only the viewer's own player ends it: an attachment video rests at its
// end, a round note starts again, and another player's end changes nothing.
TEST_F(Viewers, EndsOnlyByItsOwnPlayer) {
  struct Case {
    const char* path;
    bool loops;
  } cases[] = {{"/api/mod/att/v1", false}, {"/api/mod/video/c1", true}};
  for (const auto& c : cases) {
    // Made before the viewer mounts, since player() takes the last live fake and must find the
    // viewer's own.
    FakeVideoPlayer other;
    other.play();
    auto* p = playing(QString::fromUtf8(c.path), 4'000);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->looping_, c.loops) << c.path;
    other.reachEnd();
    h->settle();
    EXPECT_TRUE(p->playing_) << c.path;
    p->reachEnd();
    h->settle();
    EXPECT_EQ(p->playing_, c.loops) << c.path;
    // Takes this case's viewer down while `other` still exists, and before the next case mounts
    // its own.
    h.reset();
  }
}

TEST_F(Viewers, ClosingStopsTheSoundAtOnce) {
  mount(VideoViewer{"/api/mod/att/v1", [] {}});
  h->settle();
  auto* p = player();
  ASSERT_TRUE(p);
  p->load(4'000);
  h.reset();
  // Either the player went with the viewer or it was paused: it is read only
  // while it is still among the live fakes.
  const auto& live = FakeVideoPlayer::live();
  // Compares addresses only, so a player that is already gone is not touched.
  const bool alive = std::find(live.begin(), live.end(), p) != live.end();
  EXPECT_TRUE(!alive || !p->playing_);
}

}  // namespace
