// Where the wallet is reached from once installed: the settings screen's
// rows and banner, and the level badge of a profile.
#include "EconomyFixture.h"
#include "economy/Install.h"
#include "shell/Least.h"

namespace {

using econtest::json;

class ReachTest : public econtest::EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    economy::install();
    answer("/api/econ/me", json(R"({"balance":12450,"card":"2200123412345678","log":[]})"));
    answer("/api/mod/rating", json(R"({"lvl":7,"pts":2600,"to":3200,"pct":0.6})"));
    answer("/api/mod/velto", json(R"({"on":true,"packs":[{"id":"m","rub":500,"tsyu":525}]})"));
    answer("/api/mod/me", json(R"({"auth":true,"mod":true,"pub":"me1","name":"Тест","velto":{"on":true}})"));
  }
  void TearDown() override {
    EconomyTest::TearDown();
    shell::screens() = shell::leastScreens();
  }
  void closeCover() {
    ASSERT_TRUE(h->tap(h->findAll([](const ui::Node& n) { return n.name() == "RoundBtn"; }).back()));
    h->settle();
  }
};

TEST_F(ReachTest, SettingsOpensEveryPage) {
  core::Me me = *vm->me();
  me.velto = true;
  vm->me = me;
  auto& h = mount(shell::least::SettingsScreen{});
  h.settle();
  EXPECT_TRUE(h.find("Подписка активна")) << "the banner follows the account";
  h.png(shot("settings"));
  // The banner and the rows are cards of one width, one above the other.
  const auto cards = h.findAll([](const ui::Node& n) { return n.name() == "Shape" && n.size.w > 200; });
  ASSERT_GE(cards.size(), 9u) << "the banner and eight rows";
  for (const auto& c : cards) {
    EXPECT_EQ(c.frame.left(), 14);
    EXPECT_EQ(c.frame.right(), 390 - 14);
  }
  struct Case {
    const char* row;
    const char* shows;
  };
  const Case cases[] = {{"Деньги", "•• 5678"},
                        {"Рейтинг", "Рейтинг растёт, когда ты тратишь ЦЮ"},
                        {"Пополнить ЦЮ за рубли", "Оплатить 500 ₽"},
                        {"Подписка активна", "Velto включён"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(h.tap(QString::fromUtf8(c.row))) << c.row;
    h.settle();
    EXPECT_TRUE(h.find(QString::fromUtf8(c.shows))) << c.row;
    closeCover();
    EXPECT_FALSE(h.find(QString::fromUtf8(c.shows))) << c.row << " closes";
  }
}

TEST_F(ReachTest, OwnLevelBadgeOpensTheRating) {
  core::Profile p;
  p.pub = "ME1";  // the own key in other letters is still the own profile
  p.nick = "Дима";
  p.lvl = 7;
  vm->profile = p;
  vm->profilePub = QStringLiteral("ME1");
  auto& h = mount(shell::least::ProfileSheet{});
  h.settle();
  ASSERT_TRUE(h.tap("7"));
  h.settle();
  EXPECT_TRUE(h.find("Рейтинг растёт, когда ты тратишь ЦЮ"));
  h.png(shot("profile-rating"));

  p.pub = "other";
  p.lvl = 12;
  vm->profile = p;
  auto& h2 = remount(shell::least::ProfileSheet{});
  h2.settle();
  ASSERT_TRUE(h2.tap("12"));
  h2.settle();
  EXPECT_FALSE(h2.find("Рейтинг растёт, когда ты тратишь ЦЮ")) << "another person's badge opens nothing";
  h2.png(shot("profile-other"));
}

}  // namespace
