// The channel screen against the stand-in service: a reader follows a
// channel, pages back and sees new posts arrive by polling; an owner
// publishes a post with a picture and a price, edits and deletes posts; a
// deep link opens a channel by its address; refusals and failures leave
// what the user typed in place. Leaves pictures for people to look at.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "channels/ChannelScreen.h"
#include "channels/ChannelsScreen.h"
#include "channels/Install.h"
#include "chats/ChatList.h"
#include "core/Tabs.h"
#include "media/Pick.h"
#include "standin/ScreenFixture.h"
#include "stories/Install.h"
#include "support/FakeMedia.h"

namespace channels {
namespace {

using standin::ChData;
using standin::ChPost;

class ChannelStandin : public standin::testing::ScreenTest {
 protected:
  void TearDown() override {
    h.reset();
    ScreenTest::TearDown();
  }
  void mount(ui::View v) { show(std::move(v)); }
  void screen(const QString& key) {
    mount(ChannelScreen{key, [this] { closed = true; }});
  }
  std::vector<ui::Found> inputs() {
    return h->findAll([](const ui::Node& n) { return n.name() == "TextField"; });
  }
  std::vector<ui::Found> ids(const char* id) {
    std::vector<ui::Found> out;
    if (auto f = h->findId(ui::Key(QString::fromLatin1(id)))) out.push_back(f);
    return out;
  }
  bool closed = false;
};

TEST_F(ChannelStandin, ReaderSubscribesPagesBackAndSeesNewPostsByPolling) {
  signInAndBoot();
  screen("chNews01");
  ASSERT_TRUE(until([&] { return shows("Новости Kelvo"); }));
  EXPECT_TRUE(h->find("@kelvo_news · 48211 подписчиков"));
  // The newest post is in view once the list has loaded.
  ASSERT_TRUE(until([&] { return shows("Новогодние подарки уже в магазине 🎄"); }));
  EXPECT_TRUE(shows("Отписаться"));  // already a reader
  EXPECT_FALSE(h->find("Подписаться"));
  pictures();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-reader.png");

  // A new post arrives by the next poll, below the one in view.
  ASSERT_TRUE(svc->channelPostAs("chNews01", "Срочно: новая версия вышла").ok());
  ASSERT_TRUE(until([&] { return h->scrollTo("Срочно: новая версия вышла", QPointF(200, 400), -300, 3); }));

  // A paid post stays locked for a reader.
  ASSERT_TRUE(h->scrollTo("Открыть за 25 ЦЮ", QPointF(200, 400), 200));
  EXPECT_TRUE(h->find("Что скрывают новогодние подарки?"));


  // Older posts come in front; the first post of the channel is reachable.
  ASSERT_TRUE(h->scrollTo("Показать ранее", QPointF(200, 400), 400));
  h->scroll(QPointF(200, 400), 2000);  // to the very top
  h->settle();
  ASSERT_TRUE(h->tap("Показать ранее"));
  // The older page goes in above the post in view; scrolling up reaches it.
  const QString old = "Обновление 2.81: быстрее лента и новые реакции";
  ASSERT_TRUE(until([&] { return h->scrollTo(old, QPointF(200, 400), 300, 40); }));

  // Unsubscribe from the bar, then subscribe from the header's capsule.
  ASSERT_TRUE(h->tap("Отписаться"));
  ASSERT_TRUE(until([&] { return bool(h->find("Подписаться")); }));
  EXPECT_EQ(h->findAll("Подписаться").size(), 2u);  // capsule and bar
  pictures();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-reader-not-subscribed.png");
  EXPECT_FALSE(svc->state().chan("chNews01")->readers.contains(svc->state().mePub));
  ASSERT_TRUE(h->tap(h->findAll("Подписаться")[0]));
  ASSERT_TRUE(until([&] { return vm->toast() == QStringLiteral("Вы подписались"); }));
  EXPECT_TRUE(until([&] { return h->findAll("Подписаться").empty() && bool(h->find("Отписаться")); }));
}

TEST_F(ChannelStandin, OwnerPublishesAPostWithAPictureAndAPrice) {
  signInAndBoot();
  QTemporaryDir dir;
  const QString pic = dir.filePath("kofe.png");
  QImage img(320, 240, QImage::Format_RGB32);
  img.fill(QColor(120, 80, 40));
  ASSERT_TRUE(img.save(pic));
  registry.services.picker = platform::FakePicker::from([pic](int max, std::function<void(QStringList)> done) {
    EXPECT_EQ(max, 4);
    done({pic, pic + ".missing"});
  });

  screen("chCoffee10");
  ASSERT_TRUE(until([&] { return shows("Кофейные заметки"); }));
  ASSERT_TRUE(until([&] { return bool(h->find("Доход канала: 1 240 ЦЮ (всего 5 630)")); }));
  EXPECT_TRUE(h->find("Платный пост · 150 ЦЮ · открыли 2 · +279 ЦЮ"));
  EXPECT_FALSE(h->find("Подписаться"));

  // One picture kept, the unreadable file reported.
  const auto clip = ids("clip");
  ASSERT_FALSE(clip.empty());
  ASSERT_TRUE(h->tap(clip[0]));
  // Prepared off the main thread.
  EXPECT_TRUE(until([&] { return bool(h->find("Фото · убрать")); }));
  EXPECT_TRUE(until([&] { return vm->toast() == std::optional<QString>("Не удалось прочитать фото"); }));

  // The price sheet offers 50 for a new paid post.
  const auto lock = ids("lock");
  ASSERT_FALSE(lock.empty());
  ASSERT_TRUE(h->tap(lock.back()));
  ASSERT_TRUE(until([&] { return shows("Платный пост"); }));
  EXPECT_TRUE(h->find("Читатели увидят только анонс, а текст и вложения откроются после оплаты. Комиссия платформы 7%, "
                      "остальное идёт на счёт канала."));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-price-sheet.png");
  ASSERT_TRUE(h->tap("Анонс для всех, по желанию"));
  h->type("Свежая обжарка");
  ASSERT_TRUE(h->tap("Готово"));
  ASSERT_TRUE(until([&] { return bool(h->find("Платный пост · 50 ЦЮ · убрать")); }));

  ASSERT_TRUE(h->tap("Новый пост"));
  h->type("Кения, светлая обжарка");
  pictures();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-owner.png");

  const auto send = ids("send");
  ASSERT_FALSE(send.empty());
  ASSERT_TRUE(h->tap(send[0]));
  ASSERT_TRUE(until([&] { return h->findAll("Кения, светлая обжарка").size() == 1 && !h->find("Фото · убрать"); }));
  ASSERT_TRUE(until([&] {
    const ChData* c = svc->state().chan("chCoffee10");
    return c->posts.last().text == u"Кения, светлая обжарка" && c->posts.last().atts.size() == 1;
  }));
  const ChPost& made = svc->state().chan("chCoffee10")->posts.last();
  EXPECT_EQ(made.price, 50);
  EXPECT_EQ(made.teaser, "Свежая обжарка");
  EXPECT_FALSE(h->find("Платный пост · 50 ЦЮ · убрать"));
  ASSERT_TRUE(until([&] { return bool(h->find("Платный пост · 50 ЦЮ · открыли 0 · +0 ЦЮ")); }));
}

TEST_F(ChannelStandin, OwnerEditsAndDeletesPosts) {
  signInAndBoot();
  screen("chCoffee10");
  ASSERT_TRUE(until([&] { return bool(h->find("Как я обжариваю зерно дома")); }));
  ASSERT_TRUE(h->tap(below("Как я обжариваю зерно дома", "edit")));
  ASSERT_TRUE(until([&] { return shows("Изменить пост"); }));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-edit-sheet.png");
  ASSERT_TRUE(h->tap(inputs().back()));
  h->key(Qt::Key_A, Qt::ControlModifier);
  h->type("  Обжарка дома: шаг за шагом  ");
  ASSERT_TRUE(h->tap("Сохранить"));
  ASSERT_TRUE(until([&] { return bool(h->find("Обжарка дома: шаг за шагом")); }));

  ASSERT_TRUE(h->tap(below("Обжарка дома: шаг за шагом", "trash")));
  ASSERT_TRUE(until([&] { return shows("Удалить этот пост?"); }));
  const auto buttons = h->findAll("Удалить");
  ASSERT_FALSE(buttons.empty());
  ASSERT_TRUE(h->tap(buttons.back()));
  ASSERT_TRUE(until([&] { return !h->find("Обжарка дома: шаг за шагом"); }));
  EXPECT_EQ(svc->state().chan("chCoffee10")->posts.size(), 2);
}

TEST_F(ChannelStandin, MenuOfAnAdministratorAndLeavingTheTeam) {
  signInAndBoot();
  screen("chSpbPh02");
  ASSERT_TRUE(until([&] { return shows("Фото Петербурга"); }));
  const auto dots = ids("dots");
  ASSERT_FALSE(dots.empty());
  ASSERT_TRUE(h->tap(dots.back()));
  ASSERT_TRUE(until([&] { return shows("Покинуть админство"); }));
  pictures();  // the sheet slides in
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-menu-admin.png");
  EXPECT_TRUE(h->find("Подписчики"));
  EXPECT_TRUE(h->find("Добавить историю"));
  EXPECT_FALSE(h->find("Удалить канал"));
  EXPECT_FALSE(h->find("Отписаться"));
  ASSERT_TRUE(h->tap("Покинуть админство"));
  ASSERT_TRUE(until([&] { return vm->toast() == QStringLiteral("Вы больше не админ канала"); }));
  // No longer on the team: the composer gives way to the subscribe bar.
  EXPECT_TRUE(until([&] { return bool(h->find("Отписаться")) && !h->find("Новый пост"); }));
}

TEST_F(ChannelStandin, DeepLinkByAddressOpensTheChannelAndItsStories) {
  stories::install(registry);  // the viewer comes from the stories part
  signInAndBoot();
  mount(ChannelsScreen{});
  h->settle();
  for (const char* bad : {"#ch=", "#ch=.", "#ch=..", "#ch=%2E%2E"}) {
    vm->openHash(QString::fromLatin1(bad));
    h->settle();
    EXPECT_FALSE(vm->openChannel()) << bad;
    EXPECT_TRUE(h->findAll([](const ui::Node& n) { return n.name().endsWith(QLatin1String("ChannelScreen")); }).empty())
        << bad;
  }
  // From the chat list: the channel's id.
  chats::ChatsScreen::openChannel(*vm, "chCoffee10");
  ASSERT_TRUE(until([&] { return shows("Доход канала: 1 240 ЦЮ (всего 5 630)"); }));
  EXPECT_EQ(vm->tab(), core::tabs::channels);
  ASSERT_TRUE(h->dismiss());
  h->settle();
  EXPECT_FALSE(h->find("Доход канала: 1 240 ЦЮ (всего 5 630)"));

  vm->openHash(QStringLiteral("https://kelvo.example/#ch=kelvo_news"));
  ASSERT_TRUE(until([&] { return !ids("ring").empty(); }));
  EXPECT_FALSE(vm->openChannel());
  svc->clearLog();
  // The stories ring: the channel was opened by its address, its stories
  // are found under its id.
  const auto ring = ids("ring");
  ASSERT_FALSE(ring.empty());
  ASSERT_TRUE(h->tap(ring[0]));
  ASSERT_TRUE(until([&] {
    return !h->findAll([](const ui::Node& n) { return n.name().endsWith(QLatin1String("StoryViewer")); }).empty();
  }));
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-stories-least.png");
  EXPECT_NE(vm->toast(), QStringLiteral("История уже исчезла"));
  EXPECT_FALSE(svc->logged("/api/mod/st").empty());
}

TEST_F(ChannelStandin, FailuresKeepWhatWasTypedAndRefusalsAreShown) {
  signInAndBoot();
  screen("chTrips03");
  ASSERT_TRUE(until([&] { return shows("Походы и путешествия"); }));
  EXPECT_TRUE(h->find("Напиши первый пост"));
  EXPECT_FALSE(ids("lock").size());

  standin::Fault f;
  f.path = "/api/mod/ch/chTrips03/post";
  f.status = 500;
  f.error = "Сервер занят";
  f.times = 1;
  svc->addFault(f);
  ASSERT_TRUE(h->tap("Новый пост"));
  h->type("Маршрут по Карелии");
  const auto send = ids("send");
  ASSERT_TRUE(h->tap(send[0]));
  ASSERT_TRUE(until([&] { return vm->toast().has_value(); }));
  EXPECT_EQ(inputs().back().node->elem->text(), "Маршрут по Карелии");
  // Sent again once the service is back.
  ASSERT_TRUE(h->tap(send[0]));
  ASSERT_TRUE(until([&] { return svc->state().chan("chTrips03")->posts.size() == 1; }));

  // A lost answer to a poll changes nothing and the next poll catches up.
  standin::Fault lost;
  lost.path = "/api/mod/ch/chTrips03$";
  lost.drop = true;
  lost.times = 2;
  svc->addFault(lost);
  ASSERT_TRUE(svc->channelPostAs("chTrips03", "Пост после обрыва").ok());
  ASSERT_TRUE(until([&] { return bool(h->find("Пост после обрыва")); }, 15000));

  // The owner's deletion of the channel, refused by the server, leaves it open.
  standin::Fault refuse;
  refuse.path = "/act";
  refuse.status = 403;
  refuse.error = "Нельзя удалить канал";
  refuse.times = 1;
  svc->addFault(refuse);
  const auto dots = ids("dots");
  ASSERT_TRUE(h->tap(dots.back()));
  ASSERT_TRUE(until([&] { return shows("Удалить канал"); }));
  EXPECT_TRUE(h->find("Заявка на галочку"));
  ASSERT_TRUE(h->tap("Удалить канал"));
  ASSERT_TRUE(until([&] { return shows("Удалить канал «Походы и путешествия» вместе со всеми постами?"); }));
  ASSERT_TRUE(h->tap(h->findAll("Удалить").back()));
  ASSERT_TRUE(until([&] { return vm->toast() == QStringLiteral("Нельзя удалить канал"); }));
  EXPECT_FALSE(closed);
}

}  // namespace
}  // namespace channels
