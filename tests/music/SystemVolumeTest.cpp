// The output volume through the sound server: read, set, and changes made
// by someone else (another client here) arrive; with no server there is no
// system volume and the bar sets the player's own. CTest runs it both ways.
#include <gtest/gtest.h>

#include "music/MVolume.h"
#include "platform/MusicPipe.h"
#include "support/Loop.h"
#include "support/Sound.h"

using testsupport::waitFor;

TEST(SystemVolume, FollowsTheSoundServerOrFallsBack) {
  QString why;
  auto pipe = platform::MusicPipe::load(&why);
  ASSERT_TRUE(pipe) << why.toStdString();
  auto sys = pipe->makeVolume();
  float own = -1;
  if (!testsupport::soundPromised()) {
    // The tests pin a server address that does not exist.
    EXPECT_FALSE(sys);
    music::MVolume vol(sys.get(), [&](float v) { own = v; });
    EXPECT_FALSE(vol.system());
    vol.set(0.4f);
    EXPECT_FLOAT_EQ(own, 0.4f);
    return;
  }
  ASSERT_TRUE(sys) << "the tests' sound server did not answer";
  ASSERT_TRUE(sys->available());
  music::MVolume vol(sys.get(), [&](float v) { own = v; });
  EXPECT_TRUE(vol.system());
  vol.set(0.5f);
  // Another client reads what the server now holds.
  ASSERT_TRUE(waitFor([&] {
    auto probe = pipe->makeVolume();
    return probe && std::abs(probe->volume() - 0.5f) < 0.01f;
  }, 5000));
  auto other = pipe->makeVolume();
  ASSERT_TRUE(other);
  other->set(0.8f);  // someone else turns it up
  ASSERT_TRUE(waitFor([&] { return std::abs(vol.v() - 0.8f) < 0.01f; }, 5000));
  EXPECT_FLOAT_EQ(own, -1);  // the player's own volume was never touched
}
