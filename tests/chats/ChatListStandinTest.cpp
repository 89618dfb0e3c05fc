// The chat list against the stand-in service: the demo world's chats,
// groups and channels, and a search that finds people and channels on the
// server. Leaves pictures of both for people to look at.
#include "chats/ChatList.h"
#include "shell/Assets.h"
#include "standin/AppFixture.h"
#include "ui/Harness.h"

namespace {

class ChatListStandin : public standin::testing::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    shell::Assets::load();
    // The service stamps its messages with the real time.
    clock->setWallMs(QDateTime::currentMSecsSinceEpoch());
  }
  void TearDown() override {
    h.reset();
    AppTest::TearDown();
  }
  bool until(const std::function<bool()>& done) {
    return spin([&] {
      h->settle();
      return done();
    });
  }
  std::unique_ptr<ui::Harness> h;
};

TEST_F(ChatListStandin, DemoWorldAndServerSearch) {
  signInAndBoot();
  ui::Harness::Options o;
  o.size = {390, 844};
  o.scale = 2;
  o.safeArea = {47, 0, 34, 0};
  o.virtualClock = false;
  o.env.setObject<core::AppVm>(vm.get());
  h = std::make_unique<ui::Harness>(chats::ChatsScreen{}, o);

  ASSERT_TRUE(until([&] { return bool(h->find("Новости Kelvo")); }));
  EXPECT_TRUE(h->find("Общий чат"));
  spin([] { return false; }, 500);  // pictures arrive
  h->settle();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-list-standin.png");

  ASSERT_TRUE(h->tap("Каналы"));
  EXPECT_TRUE(h->find("@kelvo_tips")) << "a channel with only its handle";
  ASSERT_TRUE(h->tap("Группы"));
  EXPECT_TRUE(h->find("Книжный клуб 📚"));
  ASSERT_TRUE(h->tap("Все"));

  const auto fields = h->findAll([](const ui::Node& n) { return n.name() == "TextField"; });
  ASSERT_FALSE(fields.empty());
  ASSERT_TRUE(h->tap(fields[0]));
  h->type("ив");
  ASSERT_TRUE(until([&] { return bool(h->find("КАНАЛЫ")); }));
  EXPECT_TRUE(h->find("@ivan_tea · 870 подписчиков"));
  spin([] { return false; }, 300);
  h->settle();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-list-standin-search.png");
}

}  // namespace
