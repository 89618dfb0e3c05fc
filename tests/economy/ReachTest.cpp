// Where the wallet is reached from once installed: the level badge of a
// profile. (The settings screen's rows and banner are the settings tests'.)
#include "EconomyFixture.h"
#include "economy/Install.h"
#include "people/ProfileSheet.h"
#include "shell/Screens.h"

namespace {

using econtest::json;

class ReachTest : public econtest::InstalledWalletTest {};

TEST_F(ReachTest, OwnLevelBadgeOpensTheRating) {
  core::Profile p;
  p.pub = "ME1";  // the own key in other letters is still the own profile
  p.nick = "Дима";
  p.lvl = 7;
  vm->profile = p;
  vm->profilePub = QStringLiteral("ME1");
  auto& h = mount(people::ProfileSheet{});
  h.settle();
  ASSERT_TRUE(h.tap("7"));
  h.settle();
  EXPECT_TRUE(h.find("Рейтинг растёт, когда ты тратишь ЦЮ"));
  h.png(shot("profile-rating"));

  p.pub = "other";
  p.lvl = 12;
  vm->profile = p;
  auto& h2 = remount(people::ProfileSheet{});
  h2.settle();
  ASSERT_TRUE(h2.tap("12"));
  h2.settle();
  EXPECT_FALSE(h2.find("Рейтинг растёт, когда ты тратишь ЦЮ")) << "another person's badge opens nothing";
  h2.png(shot("profile-other"));
}

}  // namespace
