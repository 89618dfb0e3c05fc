// The channel screen over a scripted service: what it shows before and
// after loading, the menu for each role, the composer's rules and what it
// sends, the header's stories and subscribing, and sheets opened after
// another one closed.
#include <QJsonArray>
#include <QJsonDocument>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "channels/ChannelScreen.h"
#include "channels/CommentsSheet.h"
#include "media/Pick.h"
#include "shell/ShellFixture.h"
#include "stories/Install.h"
#include "support/Rid.h"
#include "support/FakeMedia.h"
#include "ui/Frame.h"

namespace channels {
namespace {

class ChannelScreenTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    signedIn();
    fake->onRequest([this](const core::HttpRequest& r) { return answer(r); });
  }
  void TearDown() override {
    // A toast clears itself on the harness's clock, which goes with the harness.
    if (h) h->advance(3000);
    ShellTest::TearDown();
  }
  core::HttpResponse answer(const core::HttpRequest& r) {
    const QString path = r.url.path();
    QJsonObject out;
    if (path == u"/api/mod/ch/c1" && r.method == "GET" && QUrlQuery(r.url).hasQueryItem("before")) {
      out = {{"posts", older}, {"more", false}};
    } else if (path == u"/api/mod/ch/c1" && r.method == "GET" && unchanged && r.url.query() == u"rev=3") {
      out = {{"ch", doc}, {"same", true}};
    } else if (path == u"/api/mod/ch/c1" && r.method == "GET") {
      out = {{"ch", doc}, {"posts", posts}, {"rev", 3}, {"more", more}};
    } else if (path == u"/api/mod/ch/c1/post") {
      out = {{"id", 77}};
    } else if (path == u"/api/mod/ch/c1/act") {
      out = actAnswer;
    } else if (path == u"/api/mod/ch/c1/cm/7") {
      out = {{"off", false}, {"items", comments}, {"rev", 1}};
    } else if (path == u"/api/mod/st") {
      out = stories;
    }
    return core::HttpResponse{.status = 200, .body = QJsonDocument(out).toJson(QJsonDocument::Compact)};
  }
  void open() {
    QDir().mkpath(KELVO_TEST_OUT);
    mount(ChannelScreen{"c1", [this] { closed = true; }});
    h->settle();
    h->advance(50);
  }
  std::vector<QJsonObject> sent(const QString& path) {
    std::vector<QJsonObject> out;
    for (const auto& r : fake->requests())
      if (r.url.path() == path && r.method == "POST") out.push_back(QJsonDocument::fromJson(r.body).object());
    return out;
  }
  ui::Found id(const char* key) { return h->findId(ui::Key(QString::fromLatin1(key))); }
  QString composer() {
    auto all = named("TextField");
    return all.empty() ? QString() : all.back().node->elem->text();
  }

  QJsonObject doc{{"id", "c1"}, {"name", "Канал"}, {"handle", "kanal"}, {"subs", 1}, {"can", true},
                  {"mine", true}, {"pay", true}, {"bal", 10}, {"earned", 20}};
  QJsonArray posts;
  QJsonArray older;  // the page before the loaded posts
  QJsonArray comments;  // of post 7
  bool more = false;
  bool unchanged = false;  // a poll with the last mark hears "same"
  QJsonObject actAnswer{{"ok", true}};
  QJsonObject stories;
  bool closed = false;
};

TEST_F(ChannelScreenTest, NothingOfTheChannelShowsBeforeItLoadsThenTheEmptyTextForEachRole) {
  fake->setDelayMs(1000);
  mount(ChannelScreen{"c1", [] {}});
  h->settle();
  EXPECT_FALSE(h->find("Канал"));
  EXPECT_FALSE(id("dots"));
  EXPECT_FALSE(h->find("Напиши первый пост"));
  h->advance(1100);
  EXPECT_TRUE(h->find("Напиши первый пост"));
  EXPECT_TRUE(h->find("@kanal · 1 подписчиков"));  // the word does not follow the number
  EXPECT_TRUE(h->find("Доход канала: 10 ЦЮ (всего 20)"));

  doc["can"] = false;
  doc["mine"] = false;
  fake->setDelayMs(0);
  open();
  EXPECT_TRUE(h->find("В канале пока нет постов"));
  EXPECT_FALSE(h->find("Доход канала: 10 ЦЮ (всего 20)"));
  EXPECT_EQ(h->findAll("Подписаться").size(), 2u);  // capsule and bar
}

TEST_F(ChannelScreenTest, TheMenuShowsTheEntriesOfTheUsersRole) {
  struct Case {
    QJsonObject flags;
    QStringList shown, hidden;
  };
  const Case cases[] = {
      {{{"see_subs", true}, {"can", true}},
       {"Подписчики", "Добавить историю", "Отмена"},
       {"Изменить канал", "Покинуть админство", "Отписаться", "Удалить канал"}},
      {{}, {"Отмена"}, {"Подписчики", "Добавить историю", "Отписаться"}},
      {{{"mine", true}, {"can", true}, {"ver", true}, {"pinned", true}},
       {"Изменить канал", "Открепить от профиля", "Продвигать канал", "Удалить канал"},
       {"Заявка на галочку", "Закрепить в профиле", "Отписаться"}},
      {{{"mine", true}, {"can", true}},
       {"Закрепить в профиле", "Заявка на галочку"},
       {"Покинуть админство"}},
      {{{"coadm", true}, {"sub", true}, {"can", true}}, {"Покинуть админство"}, {"Отписаться", "Изменить канал"}},
      {{{"sub", true}}, {"Отписаться"}, {"Покинуть админство"}},
  };
  for (const auto& c : cases) {
    doc = QJsonObject{{"id", "c1"}, {"name", "Канал"}, {"subs", 1}};
    for (auto it = c.flags.begin(); it != c.flags.end(); ++it) doc.insert(it.key(), it.value());
    open();
    ASSERT_TRUE(h->tap(id("dots")));
    h->settle();
    for (const auto& s : c.shown) EXPECT_TRUE(h->find(s)) << qPrintable(s) << " " << QJsonDocument(c.flags).toJson().constData();
    for (const auto& s : c.hidden)
      if (s != u"Отписаться" || !c.flags.value("sub").toBool())  // the bar also reads "Отписаться"
        EXPECT_FALSE(h->find(s)) << qPrintable(s) << " " << QJsonDocument(c.flags).toJson().constData();
  }
}

TEST_F(ChannelScreenTest, PinningTellsWhichWayItWent) {
  doc["mine"] = true;
  open();
  actAnswer = {{"ch", QJsonObject{{"id", "c1"}, {"name", "Канал"}, {"subs", 1}, {"mine", true}, {"pinned", true}}}};
  ASSERT_TRUE(h->tap(id("dots")));
  ASSERT_TRUE(h->tap("Закрепить в профиле"));
  h->advance(50);
  EXPECT_EQ(vm->toast(), QStringLiteral("Канал закреплён в профиле"));
  actAnswer = {{"ok", true}};  // no document: the other text, the held one stays
  ASSERT_TRUE(h->tap(id("dots")));
  ASSERT_TRUE(h->tap("Открепить от профиля"));
  h->advance(50);
  EXPECT_EQ(vm->toast(), QStringLiteral("Канал откреплён"));
}

TEST_F(ChannelScreenTest, SendRulesAndTheBodyOfAFreePostWithoutText) {
  QTemporaryDir dir;
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(Qt::red);
  QStringList files;
  for (int i = 0; i < 3; ++i) {
    files << dir.filePath(QString::number(i) + ".png");
    ASSERT_TRUE(img.scaled(40 + i, 30).save(files.last()));
  }
  registry.services.picker = platform::FakePicker::from([&](int, std::function<void(QStringList)> done) { done(files); });
  open();
  // White space and line breaks only: nothing to send.
  ASSERT_TRUE(h->tap("Новый пост"));
  h->type(" \n ");
  h->settle();
  EXPECT_FALSE(id("send").enabled);
  h->tap(id("send"));
  h->advance(50);
  EXPECT_TRUE(sent("/api/mod/ch/c1/post").empty());

  // Three pictures; the middle one removed; then a fourth and fifth pick keep four.
  ASSERT_TRUE(h->tap(id("clip")));
  h->advance(1);  // the pictures are prepared off the main thread
  ASSERT_EQ(h->findAll("Фото · убрать").size(), 3u);
  ASSERT_TRUE(h->tap(h->findAll("Фото · убрать")[1]));
  ASSERT_EQ(h->findAll("Фото · убрать").size(), 2u);
  ASSERT_TRUE(h->tap(id("clip")));
  h->advance(1);
  EXPECT_EQ(h->findAll("Фото · убрать").size(), 4u);
  EXPECT_TRUE(id("send").enabled);

  ASSERT_TRUE(h->tap(id("send")));
  h->advance(50);
  const auto bodies = sent("/api/mod/ch/c1/post");
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(QJsonDocument(testsupport::withoutRid(bodies[0])).toJson(QJsonDocument::Compact).toStdString(),
            QJsonDocument(QJsonObject{{"text", ""}, {"media", 4}, {"price", 0}, {"teaser", ""}}).toJson(QJsonDocument::Compact).toStdString());
  h->advance(3000);
  // Uploads went to the post the service named, in order, with sizes.
  QStringList ups;
  for (const auto& r : fake->requests())
    if (r.url.path() == u"/api/mod/att") ups << QUrlQuery(r.url).queryItemValue("n") + ":" + QUrlQuery(r.url).queryItemValue("w");
  EXPECT_EQ(ups, (QStringList{"0:40", "1:42", "2:40", "3:41"}));
  for (const auto& r : fake->requests())
    if (r.url.path() == u"/api/mod/att") EXPECT_EQ(QUrlQuery(r.url).queryItemValue("post"), "77");
  EXPECT_TRUE(h->findAll("Фото · убрать").empty());
}

TEST_F(ChannelScreenTest, APriceAndTeaserGoWithTheNextPostAndTheChipClearsBoth) {
  open();
  ASSERT_TRUE(h->tap(id("lock")));
  h->settle();
  ASSERT_TRUE(h->tap("Готово"));
  h->settle();
  ASSERT_TRUE(h->find("Платный пост · 50 ЦЮ · убрать"));
  ASSERT_TRUE(h->tap("Платный пост · 50 ЦЮ · убрать"));
  EXPECT_FALSE(h->find("Платный пост · 50 ЦЮ · убрать"));

  ASSERT_TRUE(h->tap(id("lock")));
  h->settle();
  ASSERT_TRUE(h->tap(named("TextField").back()));
  h->type("Анонс");
  ASSERT_TRUE(h->tap("Готово"));
  h->settle();
  ASSERT_TRUE(h->tap("Новый пост"));
  h->type("  Текст поста  ");
  ASSERT_TRUE(h->tap(id("send")));
  h->advance(50);
  const auto bodies = sent("/api/mod/ch/c1/post");
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(QJsonDocument(testsupport::withoutRid(bodies[0])).toJson(QJsonDocument::Compact).toStdString(),
            QJsonDocument(QJsonObject{{"text", "Текст поста"}, {"media", 0}, {"price", 50}, {"teaser", "Анонс"}})
                .toJson(QJsonDocument::Compact)
                .toStdString());
  EXPECT_FALSE(h->find("Платный пост · 50 ЦЮ · убрать"));
  EXPECT_EQ(composer(), "");

  // Without paid features there is no lock.
  doc["pay"] = false;
  open();
  EXPECT_FALSE(id("lock"));
}

TEST_F(ChannelScreenTest, StoriesOpenByTheLoadedIdOrSayTheyAreGone) {
  doc["st"] = 1;
  doc["stu"] = 0;
  stories = {{"items", QJsonArray{QJsonObject{{"key", "c:other"}}}}};
  stories::install(registry);  // the viewer comes from the stories part
  open();
  ASSERT_TRUE(id("ring"));
  ASSERT_TRUE(h->tap(id("ring")));
  h->advance(50);
  EXPECT_EQ(vm->toast(), QStringLiteral("История уже исчезла"));
  EXPECT_TRUE(h->findAll([](const ui::Node& n) { return n.name().endsWith(QLatin1String("StoryViewer")); }).empty());

  stories = {{"items", QJsonArray{QJsonObject{{"key", "c:c1"}, {"name", "Канал"}}, QJsonObject{{"key", 5}}}}};
  ASSERT_TRUE(h->tap(id("ring")));
  h->advance(50);
  EXPECT_FALSE(h->findAll([](const ui::Node& n) { return n.name().endsWith(QLatin1String("StoryViewer")); }).empty());
}

TEST_F(ChannelScreenTest, LeavingTheInformationSheetForAnotherOpensItAfterAPause) {
  doc["see_subs"] = true;
  open();
  ASSERT_TRUE(h->tap("Канал"));
  h->settle();
  ASSERT_TRUE(h->find("Поделиться"));
  ASSERT_TRUE(h->tap("Подписчики"));
  h->advance(400);
  EXPECT_FALSE(h->find("Поиск по имени или номеру"));
  h->advance(100);
  EXPECT_TRUE(h->find("Поиск по имени или номеру"));
}

TEST_F(ChannelScreenTest, PostTextsOfEveryLengthStayInsideTheScreen) {
  const QStringList texts = {"",
                             "а",
                             "Коротко",
                             QString(300, u'щ'),
                             "🎄🎄🎄",
                             QString("Длинный пост ").repeated(307).left(4000),
                             "Ссылка https://kelvo.example/a и javascript:alert(1) и ftp://x.example/f"};
  for (int i = 0; i < texts.size(); ++i)
    posts.append(QJsonObject{{"id", i + 1}, {"text", texts[i]}, {"ts", 1'700'000'000 + i}});
  doc["name"] = QString(20'000, u'Ж');  // a title without a break, as long as its owner likes
  doc["ver"] = true;
  open();
  h->advance(300);
  const auto cards = h->findAll([](const ui::Node& n) { return n.name().endsWith(QLatin1String("PostCard")); });
  EXPECT_FALSE(cards.empty());
  for (const auto& f : cards) {
    EXPECT_GE(f.frame.left(), 13.9);
    EXPECT_LE(f.frame.right(), 390 - 13.9);
  }
  const auto name = h->find(QString(20'000, u'Ж'));
  ASSERT_TRUE(name);
  EXPECT_LE(name.frame.right(), 390);
  EXPECT_LT(name.frame.height(), 30);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-sweep.png");

  // Only web and mail links open.
  ASSERT_TRUE(h->scrollTo("Ссылка https://kelvo.example/a и javascript:alert(1) и ftp://x.example/f", QPointF(200, 400), -300));
  opened.clear();
  const auto link = h->find("Ссылка https://kelvo.example/a и javascript:alert(1) и ftp://x.example/f");
  ASSERT_TRUE(link);
  h->tap(QPointF(link.frame.left() + 120, link.frame.top() + 8));
  h->tap(QPointF(link.frame.right() - 40, link.frame.bottom() - 8));
  for (const auto& u : opened) EXPECT_TRUE(u.scheme() == u"https" || u.scheme() == u"http" || u.scheme() == u"mailto");
}

TEST_F(ChannelScreenTest, ShowingEarlierPostsKeepsTheReadingPlace) {
  for (int i = 1; i <= 10; ++i) {
    older.append(QJsonObject{{"id", i}, {"text", "Старый пост " + QString::number(i)}, {"ts", 1'700'000'000 + i}});
    posts.append(QJsonObject{{"id", 10 + i}, {"text", "Пост " + QString::number(10 + i)}, {"ts", 1'700'001'000 + i}});
  }
  more = true;
  unchanged = true;
  open();
  h->advance(300);
  // Read back up to the oldest loaded post, at the top of the list.
  for (int i = 0; i < 20; ++i) h->scroll(QPointF(200, 400), 300);
  h->advance(1000);
  const auto first = h->find("Пост 11");
  ASSERT_TRUE(first && first.visible);

  ASSERT_TRUE(h->tap("Показать ранее"));
  h->advance(300);
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-earlier.png");
  EXPECT_TRUE(std::any_of(fake->requests().begin(), fake->requests().end(),
                          [](const core::HttpRequest& r) { return r.url.query() == u"before=11"; }));
  const auto kept = h->find("Пост 11");
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept.visible) << "the post read last is still in view";
  EXPECT_GE(kept.frame.top(), 0);
  EXPECT_LT(kept.frame.top(), first.frame.top() + 1);
  const auto oldest = h->find("Старый пост 1");
  EXPECT_FALSE(oldest && oldest.visible) << "the older page waits above, out of sight";

  // The older posts are there to scroll back to.
  EXPECT_TRUE(h->scrollTo("Старый пост 1", QPointF(200, 400), 300));
}

TEST_F(ChannelScreenTest, TheHeaderGivesTheNameTheRoomBesideTheCapsule) {
  doc = QJsonObject{{"id", "c1"}, {"name", "Советы Kelvo"}, {"handle", "sovety"}, {"subs", 12840}};
  open();
  const auto name = h->find("Советы Kelvo");
  ASSERT_TRUE(name);
  const auto capsule = h->findAll("Подписаться");
  ASSERT_FALSE(capsule.empty());
  // The name may be cut, but only where the row's one gap to the capsule begins.
  EXPECT_LE(name.frame.right(), capsule.front().frame.left() - 10 + 0.01);
  // (Less than one letter may stay free where the cut falls.)
  EXPECT_GT(name.frame.right(), capsule.front().frame.left() - 10 - 17) << "no room left empty beside a cut name";
  EXPECT_TRUE(name.text.startsWith(u"Советы")) << name.text.toStdString();
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-header-capsule.png");
}

TEST_F(ChannelScreenTest, LeavingWhileAPollIsSlowAndASessionThatEndsAreQuiet) {
  fake->setDelayMs(3000);
  open();
  h->advance(500);
  mount(ui::Text("другой экран"));  // the channel went away while its poll waits
  h->advance(4000);
  EXPECT_FALSE(vm->toast());

  fake->setDelayMs(0);
  fake->onRequest([](const core::HttpRequest&) { return core::HttpResponse{.status = 401, .body = "{}"}; });
  open();
  h->advance(100);
  EXPECT_FALSE(vm->authed());
  EXPECT_FALSE(id("dots"));
}

TEST_F(ChannelScreenTest, EscClosesTheScreen) {
  open();
  h->key(Qt::Key_Escape);
  EXPECT_TRUE(closed);
}

// Opening costs what the rows in view cost, however long the list: a
// channel of 300 posts (a thread of 300 comments) opens at its newest with
// about as many views built as one of 12 (a fifth more at most). Rows taken for a wrong height
// before any was measured would build many more and throw them away.
TEST_F(ChannelScreenTest, OpeningALongListBuildsOnlyTheRowsNearItsEnd) {
  struct Case {
    const char* what;
    std::function<void(int)> fill;
    std::function<void()> show;
    QString newest;
  };
  auto postsOf = [this](int n) {
    posts = QJsonArray();
    for (int i = 1; i <= n; ++i)
      posts.append(QJsonObject{{"id", i}, {"text", "Пост " + QString::number(i)}, {"ts", 1'700'001'000 + i}});
  };
  auto commentsOf = [this](int n) {
    comments = QJsonArray();
    for (int i = 1; i <= n; ++i)
      comments.append(QJsonObject{{"id", i}, {"ts", 1'700'001'000 + i}, {"by", "Читатель"}, {"apub", "p1"},
                                  {"text", "Комментарий " + QString::number(i)}});
  };
  const Case cases[] = {
      {"channel", postsOf, [this] { mount(ChannelScreen{"c1", [] {}}); }, "Пост %1"},
      {"comments", commentsOf, [this] { mount(CommentsSheet{core::Rec(QJsonObject{{"id", "c1"}}), 7, false, [] {}}); },
       "Комментарий %1"},
  };
  // The screen is laid out once before its answer comes, as in the window.
  fake->setDelayMs(100);
  for (const auto& k : cases) {
    int builds[2] = {};
    const int sizes[2] = {12, 300};
    for (int j = 0; j < 2; ++j) {
      k.fill(sizes[j]);
      k.show();
      h->settle();
      h->advance(200);
      const auto newest = h->find(k.newest.arg(sizes[j]));
      ASSERT_TRUE(newest && newest.visible) << k.what << " " << sizes[j];
      builds[j] = h->tree().builds;
    }
    EXPECT_LE(builds[1], builds[0] * 6 / 5) << k.what << ": 12 rows " << builds[0] << ", 300 rows " << builds[1];
  }
}

// Commenters named with Arabic letters, an override and 500 emoji, or with
// an override that turns "exe.jpg" around: each name keeps to one line over
// its bubble.
TEST_F(ChannelScreenTest, AHostileCommenterNameKeepsToOneLine) {
  QString flood = QStringLiteral("محمد") + QChar(0x202E);
  for (int i = 0; i < 500; ++i) flood += QString::fromUcs4(U"😀", 1);
  const QString spoof = QString(QChar(0x202E)) + QStringLiteral("live gpj.exe");
  int id = 0;
  for (const QString& by : {QStringLiteral("Читатель"), flood, spoof})
    comments.append(QJsonObject{{"id", ++id}, {"ts", 1'700'001'000 + id}, {"by", by}, {"apub", "p" + QString::number(id)},
                                {"text", "Комментарий " + QString::number(id)}});
  mount(CommentsSheet{core::Rec(QJsonObject{{"id", "c1"}}), 7, false, [] {}});
  h->settle();
  h->advance(200);
  const auto plain = h->find("Читатель");
  ASSERT_TRUE(plain);
  for (const QString& by : {flood, spoof}) {
    const auto f = h->find(by);
    ASSERT_TRUE(f) << by.left(8).toStdString();
    EXPECT_LT(f.frame.height(), 1.5 * plain.frame.height());
    EXPECT_LE(f.frame.right(), 390.5);
  }
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-comments-hostile.png");
}

// The frame that takes a long thread's first answer builds only the comments
// that show (the user waits for it); those above them come a frame later,
// ready for a scroll.
TEST_F(ChannelScreenTest, AThreadsFirstAnswerBuildsOnlyTheCommentsThatShow) {
  for (int i = 1; i <= 300; ++i)
    comments.append(QJsonObject{{"id", i}, {"ts", 1'700'001'000 + i}, {"by", "Читатель"}, {"apub", "p1"},
                                {"text", "Комментарий " + QString::number(i)}});
  fake->setDelayMs(100);
  mount(CommentsSheet{core::Rec(QJsonObject{{"id", "c1"}}), 7, false, [] {}});
  h->settle();
  auto counts = [&] {
    std::pair<int, int> builtShown;
    for (int i = 1; i <= 300; ++i)
      if (const auto f = h->find("Комментарий " + QString::number(i))) {
        ++builtShown.first;
        builtShown.second += f.visible;
      }
    return builtShown;
  };
  EXPECT_EQ(counts().first, 0);
  h->advance(100);  // the answer
  const auto [built, shown] = counts();
  ASSERT_GE(shown, 5);
  EXPECT_TRUE(h->find("Комментарий 300").visible);
  EXPECT_LE(built, shown + 1);  // one may lie at the edge, under the sheet's own bar
  h->advance(50);
  EXPECT_GT(counts().first, shown + 3);
  EXPECT_TRUE(h->find("Комментарий 300").visible);
}

// A comment's row holds all it paints, the outline of its writer's avatar
// too: after a poll that brings a new comment and moves the thread up, the
// rows that showed before are copied from their kept images, and the frame
// is what painting every row afresh makes.
TEST_F(ChannelScreenTest, APollThatMovesTheThreadCopiesTheCommentsThatShowedBefore) {
  auto add = [this](int i) {
    comments.append(QJsonObject{{"id", i}, {"ts", 1'700'001'000 + i}, {"by", "Читатель"}, {"apub", "p1"},
                                {"text", "Комментарий " + QString::number(i)}});
  };
  for (int i = 1; i <= 12; ++i) add(i);
  mount(CommentsSheet{core::Rec(QJsonObject{{"id", "c1"}}), 7, false, [] {}});
  h->settle();
  h->advance(200);
  ASSERT_TRUE(h->find("Комментарий 12"));
  h->image();
  h->image();  // rows painted the same again go into images
  add(13);
  h->advance(4100);  // the next poll
  const auto newest = h->find("Комментарий 13");
  ASSERT_TRUE(newest && newest.visible);
  int stayed = 0;
  for (int i = 1; i <= 12; ++i)
    if (const auto f = h->find("Комментарий " + QString::number(i)); f && f.visible) ++stayed;
  ASSERT_GE(stayed, 4);
  ui::rowStats() = ui::RowStats{.bytes = ui::rowStats().bytes};
  const QImage got = h->image();
  EXPECT_GE(ui::rowStats().copied, stayed - 1) << "comments painted again although only their place changed";
  ui::forgetKeptRows();
  EXPECT_EQ(got, h->image()) << "the copied rows look as painted afresh";
}

// A poll that brings the posts again keeps every card whose post is as it
// was (its body does not run again) and builds again only the changed one.
TEST_F(ChannelScreenTest, APollRebuildsOnlyThePostsThatChanged) {
  for (int i = 1; i <= 5; ++i)
    posts.append(QJsonObject{{"id", i}, {"text", "Пост " + QString::number(i)}, {"ts", 1'700'001'000 + i}});
  open();
  ASSERT_TRUE(h->find("Пост 5"));
  auto card = [this](const char* key) -> ui::Node* {
    const auto row = h->findId(ui::Key(QString::fromLatin1(key)));
    return row ? row.node->kid(0) : nullptr;
  };
  ui::Node* kept = card("p4");
  ui::Node* changed = card("p5");
  ASSERT_TRUE(kept && changed);
  const unsigned keptGen = kept->gen, changedGen = changed->gen;

  QJsonObject p5 = posts[4].toObject();
  p5["text"] = "Пост 5, исправленный";
  posts[4] = p5;
  h->advance(4100);  // the next poll: the whole list again, one post changed
  ASSERT_TRUE(h->find("Пост 5, исправленный"));
  EXPECT_FALSE(h->find("Пост 5"));
  EXPECT_EQ(card("p4"), kept);
  EXPECT_EQ(kept->gen, keptGen) << "an unchanged post's card is kept";
  EXPECT_EQ(card("p5"), changed);
  EXPECT_GT(changed->gen, changedGen) << "the changed post's card is built again";
  h->png(QStringLiteral(KELVO_TEST_OUT) + "/channel-poll-changed-post.png");
}

}  // namespace
}  // namespace channels
