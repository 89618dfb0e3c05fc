// The chat list against the stand-in service: the demo world's chats,
// groups and channels, and a search that finds people and channels on the
// server. Leaves pictures of both for people to look at.
#include "chats/ChatList.h"
#include "standin/ScreenFixture.h"

namespace {

class ChatListStandin : public standin::testing::ScreenTest {};

TEST_F(ChatListStandin, DemoWorldAndServerSearch) {
  signInAndBoot();
  show(chats::ChatsScreen{});

  ASSERT_TRUE(until([&] { return bool(h->find("Новости Kelvo")); }));
  EXPECT_TRUE(h->find("Общий чат"));
  pictures();  // pictures arrive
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
  pictures();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/chats-list-standin-search.png");
}

}  // namespace
