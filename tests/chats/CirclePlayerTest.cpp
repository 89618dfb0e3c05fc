// Round videos playing in the conversation, against the fake player: muted
// looping circles while on screen, one with sound at a time.
#include "media/CirclePlayer.h"

#include <gtest/gtest.h>

#include "../shell/ShellFixture.h"
#include "chats/Bodies.h"
#include "media/Players.h"
#include "media/VoicePlayer.h"
#include "platform/VideoPlayer.h"
#include "support/FakeMedia.h"
#include "support/Screen.h"
#include "media/VideoPicture.h"
#include "ui/Frame.h"
#include "ui/Harness.h"

using chats::VideoCircle;
using media::CircleHub;
using media::VoiceHub;
using platform::FakeVideoPlayer;

namespace {

core::Msg circleMsg(int id, const char* video) {
  auto r = core::parseRec(QStringLiteral(R"({"id":%1,"kind":"video","by":"Оля","apub":"o1","video":{"id":"%2","dur":12}})")
                              .arg(id)
                              .arg(QString::fromUtf8(video))
                              .toUtf8());
  return core::Msg::parse(r.value_or(core::Rec()));
}

class Circles : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    registry.services.videoPlayer = platform::FakeVideoPlayer::factory();
    putMore = [this](ui::Env& env) { players.putInto(env); };
  }
  // This test's players (the harness goes in TearDown, before them).
  media::Players players{net};
  // The fake playing the stream of `id`.
  FakeVideoPlayer* of(const char* id) {
    FakeVideoPlayer* found = nullptr;
    for (auto* p : FakeVideoPlayer::live())
      if (p->opened.url().path() == QStringLiteral("/api/mod/video/") + id) {
        EXPECT_FALSE(found) << "one player per circle on screen";
        found = p;
      }
    return found;
  }
  void twoCircles() {
    mount(ui::VStack({VideoCircle{circleMsg(1, "c1"), {}, 200}, VideoCircle{circleMsg(2, "c2"), {}, 200}}));
    h->settle();
  }
};

TEST_F(Circles, OnScreenCirclesPlayMutedAndLoop) {
  twoCircles();
  for (const char* id : {"c1", "c2"}) {
    auto* p = of(id);
    ASSERT_TRUE(p) << id;
    EXPECT_TRUE(p->muted_) << id;
    EXPECT_TRUE(p->looping_) << id;
    EXPECT_TRUE(p->playing_) << id;
    EXPECT_TRUE(p->seeks.empty()) << id;
  }
}

TEST_F(Circles, OneCircleHasTheSoundAtATime) {
  twoCircles();
  auto *a = of("c1"), *b = of("c2");
  ASSERT_TRUE(a && b);
  a->load(12'000);
  b->load(12'000);
  a->pos = 4'000;
  players.circle.sound = QStringLiteral("c1");
  h->settle();
  EXPECT_FALSE(a->muted_);
  ASSERT_EQ(a->seeks.size(), 1u);
  EXPECT_EQ(a->seeks.back(), 0);
  EXPECT_TRUE(b->muted_);

  a->pos = 6'000;
  players.circle.sound = QStringLiteral("c2");
  h->settle();
  EXPECT_TRUE(a->muted_);
  EXPECT_EQ(a->seeks.size(), 1u) << "losing the sound goes on from where it is";
  EXPECT_EQ(a->pos, 6'000);
  EXPECT_TRUE(a->playing_);
  EXPECT_FALSE(b->muted_);
  EXPECT_EQ(b->seeks, std::vector<qint64>{0});

  players.circle.sound = QString();
  h->settle();
  EXPECT_TRUE(a->muted_);
  EXPECT_TRUE(b->muted_);
}

TEST_F(Circles, GainingTheSoundStopsAVoiceNote) {
  // The voice player counts a note as playing from the moment it is asked
  // for; toggling that same note stops it, any other would start loading.
  players.voice.playingId = QStringLiteral("v9");
  twoCircles();
  EXPECT_EQ(players.voice.playingId(), "v9") << "muted circles leave the note alone";
  players.circle.sound = QStringLiteral("c2");
  h->settle();
  EXPECT_EQ(players.voice.playingId(), "") << "the note stopped and none started";
}

TEST_F(Circles, ProgressRingFollowsThePlayer) {
  mount(VideoCircle{circleMsg(1, "c1"), {}, 200});
  h->settle();
  auto* p = of("c1");
  ASSERT_TRUE(p);
  p->load(10'000);
  players.circle.sound = QStringLiteral("c1");
  h->settle();
  p->pos = 5'000;
  Q_EMIT p->changed();
  h->settle();
  EXPECT_NE(h->dumpTree().indexOf("Circle~trim"), -1) << "the ring shows while the circle has the sound";
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-round-video-playing.png");
}

// A video frame cut to its circle leaves the pixels the circle clip around
// it leaves with a layer of its own, at every scale and sub-pixel place, and
// spares that layer; with no frame yet it paints nothing and costs nothing.
TEST(CirclePictures, CutToTheirCircleAsTheClipWouldWithoutALayer) {
  QImage frame(64, 48, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) frame.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
  for (bool shown : {true, false})
    for (double scale : {1.0, 1.5, 2.0, 3.0})
      for (double d : {0.0, 0.3, 0.5}) {
        auto circle = [&](bool cut) {
          const QImage f = shown ? frame : QImage();
          return ui::View(media::FramePicture(QStringLiteral("frame%1").arg(shown), [f] { return f; }, true,
                                              cut ? std::optional(ui::Circle()) : std::nullopt))
              .frame(120, 120)
              .clipShape(ui::Circle())
              .padding(ui::Insets{10 + d, 10 + d / 2, 0, 0})
              .frame({.width = 160, .height = 160, .alignment = ui::align::topLeading})
              .background(ui::Rectangle().fill(ui::LinearGradient{{{0, QColor(0x20, 0x10, 0x40)}, {1, QColor(0xF0, 0x80, 0x30)}}}));
        };
        const ui::Harness::Options o = testsupport::window({{160, 160}, scale});
        const QImage layered = ui::Harness(circle(false), o).image();
        const quint64 before = ui::clipLayersMade();
        const QImage cut = ui::Harness(circle(true), o).image();
        EXPECT_EQ(ui::clipLayersMade(), before) << shown << " at " << scale << " +" << d;
        EXPECT_TRUE(cut == layered) << shown << " at " << scale << " +" << d;
      }
}

// A playing circle shows each frame of its video once: cutting them must not
// fill the memory kept for pictures that show again (and push those out),
// while a still frame painted again is kept and looks the same.
TEST(CirclePictures, FramesShownOnceAreNotKeptAStillOneIs) {
  auto circle = [](int serial) {
    QImage f(64, 64, QImage::Format_ARGB32_Premultiplied);
    f.fill(QColor::fromHsv(serial * 17 % 360, 200, 220));
    return ui::View(media::FramePicture(QStringLiteral("playing/%1").arg(serial), [f] { return f; }, true, ui::Circle()))
        .frame(120, 120)
        .clipShape(ui::Circle());
  };
  const ui::Harness::Options o = testsupport::window({{120, 120}, 2});
  // The first frames keep what every frame shares (the circle's mask).
  for (int serial = 0; serial < 2; ++serial) ui::Harness(circle(serial), o).image();
  const qint64 before = ui::keptLayerBytes();
  for (int serial = 2; serial < 26; ++serial) ui::Harness(circle(serial), o).image();
  EXPECT_EQ(ui::keptLayerBytes(), before) << "frames painted once were kept";

  const QImage first = ui::Harness(circle(1000), o).image();
  const QImage second = ui::Harness(circle(1000), o).image();
  EXPECT_GT(ui::keptLayerBytes(), before) << "a frame painted again is kept";
  EXPECT_TRUE(ui::Harness(circle(1000), o).image() == first);
  EXPECT_TRUE(second == first);
}

}  // namespace
