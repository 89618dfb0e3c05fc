// The settings tab: its rows and the subscription banner line up and open
// the wallet's pages once the wallet is installed.
#include "economy/EconomyFixture.h"
#include "economy/Install.h"
#include "settings/SettingsScreen.h"
#include "shell/Screens.h"

namespace {

using econtest::json;

class Settings : public econtest::InstalledWalletTest {
 protected:
  void closeCover() {
    ASSERT_TRUE(h->tap(h->findAll([](const ui::Node& n) { return n.name() == "RoundBtn"; }).back()));
    h->settle();
  }
};

TEST_F(Settings, OpensEveryWalletPage) {
  core::Me me = *vm->me();
  me.velto = true;
  vm->me = me;
  auto& h = mount(settings::SettingsScreen{});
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

}  // namespace
