// Stories against the stand-in service: the strip shows the seeded people
// and channels, a friend's story is watched (seen marks reach the service),
// liked and replied to (the reply arrives in the conversation), the own
// story is published from a file and its viewers listed, and a channel
// story is published by its owner and refused elsewhere.
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "support/FakeMedia.h"
#include "standin/ScreenFixture.h"
#include "chats/ChatList.h"
#include "stories/Install.h"
#include "stories/StoriesBar.h"
#include "stories/StoryComposer.h"
#include "stories/StoryViews.h"

namespace stories {
namespace {

class StoriesStandin : public standin::testing::ScreenTest {
 protected:
  standin::State& st() { return svc->state(); }
  const standin::StItem* item(const QString& id) {
    for (const auto& it : st().st.items)
      if (it.id == id) return &it;
    return nullptr;
  }
  // The first live story of someone else that the demo account has not seen.
  const standin::StItem* unseenOfOthers() {
    for (const auto& it : st().st.items)
      if (it.chid.isEmpty() && it.by != st().mePub && !it.seenBy.contains(st().mePub) && !it.gone) return &it;
    return nullptr;
  }
};

TEST_F(StoriesStandin, AFriendsStoryIsWatchedLikedAndRepliedToAndTheReplyArrivesInTheConversation) {
  signInAndBoot();
  vm->visible = true;
  show(StoriesBar{});
  ASSERT_TRUE(until([&] { return shows("Вы") && h->findId(ui::Key(QStringLiteral("g0"))); }));
  const standin::StItem* first = unseenOfOthers();
  ASSERT_TRUE(first);
  const QString sid = first->id, author = first->by;
  const QString name = st().person(author)->display();
  ASSERT_TRUE(until([&] { return shows(name); }));
  h->tap(name);
  // The viewer runs on the real clock here: a hidden window holds it, so a
  // slow machine cannot step on to the next author before the reply goes.
  vm->visible = false;
  ASSERT_TRUE(until([&] { return item(sid)->seenBy.contains(st().mePub); }));

  ASSERT_TRUE(until([&] { return bool(h->findId(ui::Key(QStringLiteral("like")))); }));
  h->tap(h->findId(ui::Key(QStringLiteral("like"))));
  ASSERT_TRUE(until([&] { return item(sid)->likedBy.contains(st().mePub); }));

  h->tap(h->findAll([](const ui::Node& n) { return n.name() == "TextField"; }).back());
  h->type("Классная история!");
  h->tap(h->findId(ui::Key(QStringLiteral("send"))));
  ASSERT_TRUE(until([&] { return vm->toast() == std::optional<QString>("Ответ отправлен"); }));
  const standin::Conv* c = st().dm(st().mePub, author, false);
  ASSERT_TRUE(c);
  bool arrived = false;
  for (const auto& m : c->msgs) arrived |= m.author == st().mePub && m.text.endsWith(u"Классная история!");
  EXPECT_TRUE(arrived);
  pictures();  // the picture arrives
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/stories/standin-viewer.png");
}

TEST_F(StoriesStandin, TheOwnStoryIsPublishedFromAFileAndItsViewersListed) {
  signInAndBoot();
  QTemporaryDir dir;
  const QString photo = dir.filePath("p.jpg");
  QImage img(600, 800, QImage::Format_RGB32);
  img.fill(Qt::darkMagenta);
  ASSERT_TRUE(img.save(photo, "JPEG"));
  auto picker = std::make_shared<platform::FakePicker>();
  picker->answers << QStringList{photo};
  registry.services.picker = picker;

  int done = 0;
  const std::size_t before = st().st.items.size();
  show(StoryComposer{std::nullopt, [] {}, [&] { ++done; }});
  h->settle();
  h->tap(h->findId(ui::Key(QStringLiteral("pick"))));
  ASSERT_TRUE(until([&] { return shows("Фото выбрано"); }));
  h->tap(h->findAll([](const ui::Node& n) { return n.name() == "TextField"; }).back());
  h->type("Вечер");
  h->tap("Опубликовать");
  ASSERT_TRUE(until([&] { return done == 1; }));
  ASSERT_EQ(st().st.items.size(), before + 1);
  const auto& mine = st().st.items.back();
  EXPECT_EQ(mine.by, st().mePub);
  EXPECT_EQ(mine.cap, "Вечер");
  EXPECT_EQ(mine.t, "photo");

  // Someone watched and liked the seeded own story: the list shows them with a star.
  QString seeded;
  for (const auto& it : st().st.items)
    if (it.by == st().mePub && !it.likedBy.isEmpty()) seeded = it.id;
  ASSERT_FALSE(seeded.isEmpty());
  show(StoryViews{seeded});
  ASSERT_TRUE(until([&] { return !h->findAll([](const ui::Node& n) { return n.name() == "StoryViewRow"; }).empty(); }));
  EXPECT_FALSE(h->findAll([](const ui::Node& n) { return n.name() == "Ico"; }).empty());
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/stories/standin-viewers.png");
}

TEST_F(StoriesStandin, AFileThatDoesNotPlayAsVideoIsToldAndNeverPublished) {
  signInAndBoot();
  QTemporaryDir dir;
  QFile txt(dir.filePath("notes.mp4"));
  ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
  txt.write("Это текст, а не видео.");
  txt.close();
  QFile empty(dir.filePath("empty.mov"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  const std::size_t before = st().st.items.size();
  for (const QString& path : {txt.fileName(), empty.fileName()}) {
    auto picker = std::make_shared<platform::FakePicker>();
    picker->answers << QStringList{path};
    registry.services.picker = picker;
    show(StoryComposer{std::nullopt, [] {}, [] {}});
    h->settle();
    h->tap(h->findId(ui::Key(QStringLiteral("pick"))));
    ASSERT_TRUE(until([&] { return vm->toast() == std::optional<QString>("Не удалось прочитать видео"); }))
        << path.toStdString();
    EXPECT_FALSE(h->find("Опубликовать")) << path.toStdString();
    vm->toast = std::nullopt;
  }
  EXPECT_EQ(st().st.items.size(), before);
}

TEST_F(StoriesStandin, AChannelStoryIsPublishedByItsOwnerAndRefusedElsewhere) {
  signInAndBoot();
  QTemporaryDir dir;
  const QString photo = dir.filePath("p.jpg");
  QImage img(400, 400, QImage::Format_RGB32);
  img.fill(Qt::darkGreen);
  ASSERT_TRUE(img.save(photo, "JPEG"));
  auto picker = std::make_shared<platform::FakePicker>();
  registry.services.picker = picker;

  QString own, other;
  for (const auto& [id, c] : st().chans) {
    if (c.deleted) continue;
    if (c.owner == st().mePub && own.isEmpty()) own = id;
    if (c.owner != st().mePub && !c.admins.contains(st().mePub) && other.isEmpty()) other = id;
  }
  ASSERT_FALSE(own.isEmpty());
  ASSERT_FALSE(other.isEmpty());
  for (const QString& ch : {other, own}) {
    int done = 0;
    picker->answers << QStringList{photo};
    show(StoryComposer{ch, [] {}, [&] { ++done; }});
    h->settle();
    h->tap(h->findId(ui::Key(QStringLiteral("pick"))));
    ASSERT_TRUE(until([&] { return shows("Фото выбрано"); }));
    h->tap("Опубликовать");
    if (ch == other) {
      ASSERT_TRUE(until([&] { return vm->toast() == std::optional<QString>("Публиковать истории в этом канале нельзя"); }));
      EXPECT_TRUE(until([&] { return shows("Опубликовать"); }));
    } else {
      ASSERT_TRUE(until([&] { return done == 1; }));
      EXPECT_EQ(st().st.items.back().chid, own);
    }
  }
}

// The chat list before and after the stories strip is put into the
// registry: without it the folders follow the search field directly (the
// list draws no strip of its own), with it the strip lies between them.
TEST_F(StoriesStandin, TheChatListShowsTheStripAboveItsList) {
  signInAndBoot();
  const QString out = QStringLiteral(KELVO_TEST_OUT) + "/stories";
  show(chats::ChatsScreen{[] {}, [] {}});
  pictures();
  h->png(out + "/chatlist-before.png");
  EXPECT_FALSE(h->findId(ui::Key(QStringLiteral("g0"))));
  ASSERT_TRUE(h->find("Поиск") && h->find("Все"));
  EXPECT_FALSE(h->find("Вы"));
  EXPECT_LT(h->find("Все").frame.top() - h->find("Поиск").frame.bottom(), 40);

  stories::install(registry);
  show(chats::ChatsScreen{[] {}, [] {}});
  ASSERT_TRUE(until([&] { return bool(h->findId(ui::Key(QStringLiteral("g0")))); }));
  pictures();
  h->png(out + "/chatlist-after.png");
  // The strip is as tall as its circles and names, right above the folders.
  ASSERT_TRUE(h->find("Вы") && h->find("Все"));
  EXPECT_LT(h->find("Все").frame.top() - h->find("Вы").frame.bottom(), 40);
}

}  // namespace
}  // namespace stories
