/*
 * Drives MVolume against a fake system volume in both directions: taps and sets must reach the
 * fake, and outside changes must reach the bar through onChanged or refresh(). Without an
 * available system volume, the callback receives the level instead.
 */
#include <gtest/gtest.h>

#include "music/MVolume.h"

using namespace music;

namespace {

class FakeVolume final : public platform::SystemVolume {
 public:
  bool up = true;
  float level = 0.7f;
  int sets = 0;
  bool available() const override { return up; }
  float volume() const override { return level; }
  void set(float v) override {
    ++sets;
    level = v;
  }
  // Leaves sets alone, so that counter holds just the writes MVolume makes.
  void fromOutside(float v) {
    level = v;
    if (onChanged) onChanged(v);
  }
};

}  // namespace

TEST(MVolume, MuteRemembersTheLastAudibleLevel) {
  FakeVolume sys;
  MVolume vol(&sys, nullptr);
  EXPECT_FLOAT_EQ(vol.v(), 0.7f);
  vol.muteTap();
  EXPECT_EQ(vol.v(), 0);
  EXPECT_EQ(sys.level, 0);
  vol.set(0.7f);
  vol.muteTap();
  vol.muteTap();
  EXPECT_FLOAT_EQ(sys.level, 0.7f);
  // Exactly 0.01 counts as silent: the button unmutes.
  vol.set(0.01f);
  vol.muteTap();
  EXPECT_FLOAT_EQ(vol.v(), 0.01f);  // 0.01 was the last audible level
}

// No audible level has been seen yet, so there is nothing to restore and 0.6 is used.
TEST(MVolume, StartingSilentUnmutesToSixTenths) {
  FakeVolume sys;
  sys.level = 0;
  MVolume vol(&sys, nullptr);
  vol.muteTap();
  EXPECT_FLOAT_EQ(sys.level, 0.6f);
}

TEST(MVolume, ChangesFromOutsideMoveTheBarButSilenceKeepsPrev) {
  FakeVolume sys;
  MVolume vol(&sys, nullptr);
  sys.fromOutside(0.4f);
  EXPECT_FLOAT_EQ(vol.v(), 0.4f);
  sys.fromOutside(0);
  EXPECT_EQ(vol.v(), 0);
  EXPECT_FLOAT_EQ(vol.prev(), 0.4f);
  sys.level = 0.9f;  // changed while the bar was hidden, unannounced
  vol.refresh();
  EXPECT_FLOAT_EQ(vol.v(), 0.9f);
}

TEST(MVolume, WithoutASoundServerThePlayersOwnVolumeIsSet) {
  float own = -1;
  FakeVolume sys;
  sys.up = false;
  MVolume vol(&sys, [&](float v) { own = v; });
  // The unavailable fake's 0.7 is ignored and the level starts at full.
  EXPECT_EQ(vol.v(), 1);
  vol.set(0.3f);
  EXPECT_FLOAT_EQ(own, 0.3f);
  EXPECT_EQ(sys.sets, 0);
  MVolume none(nullptr, [&](float v) { own = v; });
  none.set(2);
  EXPECT_EQ(own, 1);
}

TEST(MVolume, SliderEnds) {
  EXPECT_EQ(MVolume::sliderValue(-30, 200), 0);
  EXPECT_EQ(MVolume::sliderValue(260, 200), 1);
  EXPECT_FLOAT_EQ(MVolume::sliderValue(50, 200), 0.25f);
  // Dividing by this width would give 1; the expected 0.5 shows x passing through undivided.
  EXPECT_FLOAT_EQ(MVolume::sliderValue(0.5, 0.5), 0.5f);  // no width: the raw x
}
